/*
 * Turns each log call into a message, remembers the first error, and passes the text to a writer
 * thread and the message to the listeners. Dispatch is the common path: it formats on the logging
 * thread, queues the line, then calls the listeners on that same thread. Writer alone touches the
 * file and standard error, so logging threads do not wait for output unless they call Flush, or a
 * function that flushes.
 */
#include "engine/log.h"

#include <cxxabi.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <fstream>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <typeinfo>
#include <vector>

#include "engine/stack_trace.h"
#include "engine/thrown_at.h"

namespace quillmar {
namespace {

// Shared with the snapshots of CallListeners, so an entry outlives its removal from the list while
// a thread still holds it.
struct ListenerEntry {
  LogListenerId id = 0;
  LogListener call;
  std::shared_mutex in_use;  // shared while called, exclusive while removed
  bool removed = false;      // guarded by in_use
};

// Formats lines on the logging thread, writes them on its own thread.
class Writer {
 public:
  ~Writer() { Stop(); }

  // `line` goes to the file, `terminal_line` to standard error.
  void Enqueue(std::string line, std::string terminal_line) {
    std::lock_guard lock(mutex_);
    // Started by the first line, and again by the first line after a Stop; the lock keeps two
    // threads from both starting it.
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    queue_.push_back({std::move(line), std::move(terminal_line)});
    ++enqueued_;
    wake_.notify_one();
  }

  bool Open(const std::filesystem::path& path) {
    // A directory that cannot be created shows up as a failure to open the file just below.
    std::error_code ignored;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ignored);
    auto file = std::make_shared<std::ofstream>(path, std::ios::app);
    if (!*file) return false;
    // Lines queued before the call still go to the previous file. Flush takes the mutex itself, so
    // it must run before the lock.
    Flush();
    std::lock_guard lock(mutex_);
    file_ = std::move(file);
    return true;
  }

  void Close() {
    Flush();
    std::lock_guard lock(mutex_);
    file_.reset();
  }

  void SetEcho(bool echo) {
    std::lock_guard lock(mutex_);
    echo_ = echo;
  }

  void Flush() {
    std::unique_lock lock(mutex_);
    // Waits for the lines queued so far, not for later ones: with 10 queued and 7 written it waits
    // for 10, even if another thread raises the count to 12 meanwhile.
    const uint64_t target = enqueued_;
    done_.wait(lock, [&] { return written_ >= target; });
  }

  void Stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      wake_.notify_one();
    }
    // Joined without the lock, which Run needs to write what is left in the queue.
    if (thread_.joinable()) thread_.join();
    std::lock_guard lock(mutex_);
    stopping_ = false;
    file_.reset();
  }

 private:
  void Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      // An empty queue after the wait means stopping, so the thread ends only when nothing is left
      // to write.
      if (queue_.empty()) return;
      std::deque<Line> batch;
      batch.swap(queue_);
      std::shared_ptr<std::ofstream> file = file_;  // outlives a Close meanwhile
      const bool echo = echo_;
      // Output runs unlocked, so other threads can queue lines during a slow write.
      lock.unlock();
      for (const Line& line : batch) {
        if (echo) std::fputs(line.terminal.c_str(), stderr);
        if (file) *file << line.file;
      }
      if (file) file->flush();
      lock.lock();
      // Counted after the file is flushed, so that Flush does not return while its lines are still
      // in the stream's buffer.
      written_ += batch.size();
      done_.notify_all();
    }
  }

  struct Line {
    std::string file, terminal;
  };

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::deque<Line> queue_;
  uint64_t enqueued_ = 0;
  uint64_t written_ = 0;
  bool stopping_ = false;
  bool echo_ = true;
  std::shared_ptr<std::ofstream> file_;
  std::thread thread_;
};

struct LogState {
  std::mutex listeners_mutex;
  std::vector<std::shared_ptr<ListenerEntry>> listeners;
  LogListenerId next_id = 1;

  std::mutex first_error_mutex;
  std::optional<LogMessage> first_error;

  Writer writer;
};

LogState& State() {
  static LogState state;
  return state;
}

// A message logged from inside a listener is written but not passed to listeners, which would
// otherwise call each other without end.
thread_local bool inside_listener = false;

std::string TimeStamp() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  // The part below a second: 1234567 ms since the epoch gives 567.
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", parts.tm_year + 1900,
                parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                static_cast<int>(millis));
  return text;
}

// The line of the file, and the trace under it when `with_trace`.
std::string FormatLine(const LogMessage& message, bool with_trace) {
  std::string line = TimeStamp();
  line += " [";
  line += LogTypeName(message.type);
  line += "] ";
  line += message.text;
  line += '\n';
  if (with_trace && !message.stack_trace.empty()) {
    std::size_t start = 0;
    while (start < message.stack_trace.size()) {
      // Without a further newline `end` is npos, and the oversized length makes substr take the
      // rest. For "a\nb" the first pass takes "a" and sets `start` to 2, the second takes "b" and
      // stops.
      const std::size_t end = message.stack_trace.find('\n', start);
      line += "    at ";
      line += message.stack_trace.substr(start, end - start);
      line += '\n';
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }
  return line;
}

void CallListeners(LogState& state, const LogMessage& message) {
  if (inside_listener) return;
  std::vector<std::shared_ptr<ListenerEntry>> snapshot;
  {
    std::lock_guard lock(state.listeners_mutex);
    // Copied so that no list lock is held during the calls; a listener may thus add another one.
    snapshot = state.listeners;
  }
  inside_listener = true;
  for (const auto& entry : snapshot) {
    // Several threads may be in the same listener at once; the shared lock only holds off
    // RemoveListener. The snapshot can contain an entry removed since, hence the check that
    // follows.
    std::shared_lock use(entry->in_use);
    if (entry->removed) continue;
    try {
      entry->call(message);
    } catch (...) {
      // A failing listener must not take the logging thread down with it.
    }
  }
  inside_listener = false;
}

void Dispatch(LogMessage message) {
  LogState& state = State();
  if (message.type == LogType::Error || message.type == LogType::Assertion ||
      message.type == LogType::Exception) {
    std::lock_guard lock(state.first_error_mutex);
    // Later errors do not replace it until ClearFirstError.
    if (!state.first_error) state.first_error = message;
  }
  // A warning is one line on the terminal (the player reads it); its trace
  // is kept in the file, for whoever looks into it.
  std::string line = FormatLine(message, /*with_trace=*/true);
  std::string terminal_line =
      message.type == LogType::Warning ? FormatLine(message, /*with_trace=*/false) : line;
  state.writer.Enqueue(std::move(line), std::move(terminal_line));
  CallListeners(state, message);
}

std::string DemangledTypeName(const std::type_info& type) {
  int status = 0;
  // The demangler allocates with malloc, so the name is released with free. If it fails, the raw
  // type name is used.
  std::unique_ptr<char, void (*)(void*)> name(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

}  // namespace

std::string_view LogTypeName(LogType type) {
  switch (type) {
    case LogType::Log: return "Log";
    case LogType::Warning: return "Warning";
    case LogType::Error: return "Error";
    case LogType::Assertion: return "Assertion";
    case LogType::Exception: return "Exception";
  }
  return "Log";
}

// The trace of a message begins at the caller of the log: `log_frames` is
// how many frames of the log's own functions lie above it, this one
// included. They are compiled without inlining or sibling calls into each
// other, so the count holds in every build.
[[gnu::noinline]] void Log::WriteSkipping(int log_frames, LogType type, std::string_view text) {
  LogMessage message{type, std::string(text), {}};
  if (type != LogType::Log) message.stack_trace = CurrentStackTrace(log_frames);
  Dispatch(std::move(message));
}

// The 2 stands for this function and WriteSkipping. A wrapper of the log that called this one
// would add a frame and need 3.
[[gnu::noinline]] void Log::Write(LogType type, std::string_view text) { WriteSkipping(2, type, text); }
[[gnu::noinline]] void Log::Info(std::string_view text) { WriteSkipping(2, LogType::Log, text); }
[[gnu::noinline]] void Log::Warning(std::string_view text) { WriteSkipping(2, LogType::Warning, text); }
[[gnu::noinline]] void Log::Error(std::string_view text) { WriteSkipping(2, LogType::Error, text); }
[[gnu::noinline]] void Log::Assertion(std::string_view text) { WriteSkipping(2, LogType::Assertion, text); }

// An error of the engine's own types carries the stack of its throw, which
// says more than the place that caught it.
[[gnu::noinline]] void Log::Exception(const std::exception& error) {
  const std::string text = DemangledTypeName(typeid(error)) + ": " + error.what();
  // Null when the error's dynamic type has no ThrownAt base; the trace then starts at the caller
  // of Exception.
  const auto* thrown = dynamic_cast<const ThrownAt*>(&error);
  if (thrown == nullptr || thrown->thrown_at().empty()) {
    WriteSkipping(2, LogType::Exception, text);
    return;
  }
  Dispatch(LogMessage{LogType::Exception, text, DescribeStack(thrown->thrown_at())});
}

LogListenerId Log::AddListener(LogListener listener) {
  LogState& state = State();
  auto entry = std::make_shared<ListenerEntry>();
  entry->call = std::move(listener);
  std::lock_guard lock(state.listeners_mutex);
  // Ids start at 1, so 0 can mean "no listener", as in EventLog.
  entry->id = state.next_id++;
  state.listeners.push_back(entry);
  return entry->id;
}

// Once this returns, the listener is not running and will not be called again. It must not be
// called from inside the listener it removes, as it waits for that call to end. An unknown id does
// nothing.
void Log::RemoveListener(LogListenerId id) {
  LogState& state = State();
  std::shared_ptr<ListenerEntry> removed;
  {
    std::lock_guard lock(state.listeners_mutex);
    for (auto it = state.listeners.begin(); it != state.listeners.end(); ++it) {
      if ((*it)->id == id) {
        removed = *it;
        state.listeners.erase(it);
        break;
      }
    }
  }
  if (!removed) return;
  // Taken after the list lock is released, so other threads can go on logging while this one
  // waits.
  std::unique_lock wait_for_calls(removed->in_use);
  removed->removed = true;
}

std::optional<LogMessage> Log::FirstError() {
  LogState& state = State();
  std::lock_guard lock(state.first_error_mutex);
  return state.first_error;
}

void Log::ClearFirstError() {
  LogState& state = State();
  std::lock_guard lock(state.first_error_mutex);
  state.first_error.reset();
}

bool Log::OpenFile(const std::filesystem::path& path) {
  // On failure the previous file, if there is one, stays in use and receives the warning.
  if (State().writer.Open(path)) return true;
  Warning("Cannot open the log file " + path.string());
  return false;
}

void Log::Flush() { State().writer.Flush(); }
void Log::CloseFile() { State().writer.Close(); }
void Log::SetEcho(bool echo) { State().writer.SetEcho(echo); }

// The echo setting and the id counter are kept, so an id from before the reset matches no later
// listener.
void Log::ResetForTests() {
  LogState& state = State();
  state.writer.Close();
  {
    std::lock_guard lock(state.listeners_mutex);
    state.listeners.clear();
  }
  ClearFirstError();
}

}  // namespace quillmar
