/*
 * Turns each request or server event into one line stamped in UTC and hands it to the sink. The
 * line is built before the mutex is taken, so lines from two threads may reach the sink slightly
 * out of timestamp order.
 */
#include "server/request_log.h"

#include <cstdio>
#include <ctime>

namespace quillmar::server {
namespace {

constexpr size_t kMaxPathShown = 120;

std::string Timestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

}  // namespace

std::string RequestLog::PrintablePath(std::string_view path) {
  std::string shown;
  for (char c : path.substr(0, kMaxPathShown)) {
    const auto byte = static_cast<unsigned char>(c);
    // Blanks are escaped too, so that a path stays one field of the line: "/a b" is shown as
    // "/a%20b".
    if (byte < 0x20 || byte == 0x7f || byte == ' ' || byte >= 0x80) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
      shown += escaped;
    } else {
      shown += c;
    }
  }
  // The cut counts bytes before escaping, so the text shown can reach 3 * 120 + 3 = 363
  // characters.
  if (path.size() > kMaxPathShown) shown += "...";
  return shown;
}

void RequestLog::Write(std::string_view method, std::string_view path, int status,
                       std::chrono::microseconds duration, bool refused) {
  char milliseconds[32];
  std::snprintf(milliseconds, sizeof milliseconds, "%.1f ms", static_cast<double>(duration.count()) / 1000.0);
  std::string line = Timestamp() + " " + PrintablePath(method) + " " + PrintablePath(path) + " " +
                     std::to_string(status) + " " + milliseconds;
  if (refused) line += " refused";
  std::lock_guard lock(mutex_);
  sink_(line);
}

void RequestLog::Note(std::string_view text) {
  const std::string line = Timestamp() + " " + std::string(text);
  std::lock_guard lock(mutex_);
  sink_(line);
}

}  // namespace quillmar::server
