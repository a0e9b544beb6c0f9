#include "levels/log.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

namespace quillmar {
namespace {

void WriteToStderr(LogLevel level, std::string_view message) {
  const char* prefix = level == LogLevel::Error ? "error: " : level == LogLevel::Warning ? "warning: " : "";
  std::fprintf(stderr, "%s%.*s\n", prefix, static_cast<int>(message.size()), message.data());
}

struct SinkSlot {
  std::mutex mutex;
  std::shared_ptr<const LogSink> sink;
};

// Never destroyed: a request thread may still log while the program exits.
SinkSlot& Slot() {
  static SinkSlot* slot = new SinkSlot;
  return *slot;
}

void Log(LogLevel level, std::string_view message) {
  std::shared_ptr<const LogSink> sink;
  {
    // Copied out so that the sink runs without this lock held: it may take
    // the engine log's own lock.
    std::lock_guard lock(Slot().mutex);
    sink = Slot().sink;
  }
  if (sink) {
    (*sink)(level, message);
  } else {
    WriteToStderr(level, message);
  }
}

}  // namespace

void SetLevelsLogSink(LogSink sink) {
  std::shared_ptr<const LogSink> next;
  if (sink) next = std::make_shared<const LogSink>(std::move(sink));
  std::lock_guard lock(Slot().mutex);
  Slot().sink = std::move(next);
}

void LogInfo(std::string_view message) { Log(LogLevel::Info, message); }
void LogWarning(std::string_view message) { Log(LogLevel::Warning, message); }
void LogError(std::string_view message) { Log(LogLevel::Error, message); }

}  // namespace quillmar
