#include "sim/sim_log.h"

#include <cstdio>
#include <mutex>

namespace quillmar::sim_log {
namespace {

std::mutex& SinkMutex() {
  static std::mutex mutex;
  return mutex;
}

Sink& CurrentSink() {
  static Sink sink;
  return sink;
}

}  // namespace

void SetErrorSink(Sink sink) {
  std::lock_guard lock(SinkMutex());
  CurrentSink() = std::move(sink);
}

void Error(const std::string& message) {
  Sink sink;
  {
    std::lock_guard lock(SinkMutex());
    sink = CurrentSink();
  }
  // Called outside the lock, so a sink may log in turn.
  if (sink) {
    sink(message);
  } else {
    std::fprintf(stderr, "error: %s\n", message.c_str());
  }
}

}  // namespace quillmar::sim_log
