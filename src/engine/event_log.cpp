/*
 * Writes each event as one JSON line to a single process-wide file. Open installs the file and
 * registers one log listener, which feeds errors, assertions and exceptions back through Write as
 * "error" events; Close removes the listener, then closes the file. Write stamps each line with
 * the frame and time last stored by SetFrame, and holds the mutex just for the file access.
 */
#include "engine/event_log.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "engine/log.h"

namespace quillmar {
namespace {

struct EventLogState {
  std::mutex mutex;  // guards file
  std::FILE* file = nullptr;
  // Main thread only (Open and Close).
  LogListenerId error_listener = 0;
  std::atomic<int64_t> frame{0};
  std::atomic<double> time{0};
};

// Never destroyed: a background thread may log while the program exits.
EventLogState& State() {
  static EventLogState* state = new EventLogState;
  return *state;
}

}  // namespace

bool EventLog::Open(const std::filesystem::path& path, std::string* error) {
  EventLogState& state = State();
  // Opened before the current file is touched, so a failed Open leaves a log that is already
  // running in place.
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) {
    if (error) *error = "cannot write the events file " + path.string() + ": " + std::strerror(errno);
    return false;
  }
  {
    std::lock_guard lock(state.mutex);
    if (state.file != nullptr) std::fclose(state.file);
    state.file = file;
  }
  // Every error of the program, from whichever thread logs it.
  if (state.error_listener == 0) {
    state.error_listener = Log::AddListener([](const LogMessage& message) {
      if (message.type == LogType::Log || message.type == LogType::Warning) return;
      EventLog::Write("error", {{"type", LogTypeName(message.type)}, {"text", message.text}});
    });
  }
  return true;
}

void EventLog::Close() {
  EventLogState& state = State();
  // Must come before the lock: RemoveListener waits for running listener calls, and such a call
  // may itself be waiting for this mutex in Write.
  if (state.error_listener != 0) Log::RemoveListener(state.error_listener);
  state.error_listener = 0;
  std::lock_guard lock(state.mutex);
  if (state.file != nullptr) std::fclose(state.file);
  state.file = nullptr;
}

bool EventLog::is_open() {
  EventLogState& state = State();
  std::lock_guard lock(state.mutex);
  return state.file != nullptr;
}

void EventLog::Write(std::string_view event, Fields fields) {
  EventLogState& state = State();
  Json line = Json::object();
  line["frame"] = state.frame.load(std::memory_order_relaxed);
  // Milliseconds are enough, and keep the lines short.
  line["time"] = std::round(state.time.load(std::memory_order_relaxed) * 1000) / 1000;
  line["event"] = std::string(event);
  if (fields.is_object()) {
    for (auto& [key, value] : fields.items()) line[key] = std::move(value);
  }
  // Text from anywhere (a log message, a file name) may not be UTF-8.
  const std::string text = line.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
  bool failed = false;
  {
    std::lock_guard lock(state.mutex);
    // Checked under the lock that covers the write, so Close cannot take the file away in between.
    if (state.file == nullptr) return;
    failed = std::fputs(text.c_str(), state.file) < 0 || std::fflush(state.file) != 0;
    if (failed) {
      std::fclose(state.file);
      state.file = nullptr;
    }
  }
  // Sent after the lock is released, since Log::Warning runs listeners on this thread and one that
  // calls Write or is_open would lock the mutex again.
  if (failed) Log::Warning("the events file cannot be written any more; no further events are kept");
}

void EventLog::SetFrame(int64_t frame, double time) {
  EventLogState& state = State();
  state.frame.store(frame, std::memory_order_relaxed);
  state.time.store(time, std::memory_order_relaxed);
}

}  // namespace quillmar
