#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace quillmar::server {

// One line per request: method, path, status, duration in milliseconds.
// Bodies, queries and identities never reach it; a path is cut short and
// its control characters escaped, since anyone can send one.
class RequestLog {
 public:
  using Sink = std::function<void(std::string_view line)>;
  // Lines go to the sink, one call at a time.
  explicit RequestLog(Sink sink) : sink_(std::move(sink)) {}

  void Write(std::string_view method, std::string_view path, int status, std::chrono::microseconds duration,
             bool refused);
  // A line about the server itself (start, stop, a fault).
  void Note(std::string_view text);

  static std::string PrintablePath(std::string_view path);

 private:
  std::mutex mutex_;
  Sink sink_;
};

}  // namespace quillmar::server
