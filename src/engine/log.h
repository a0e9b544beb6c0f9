#pragma once

// The engine log: one per process, written to from any thread.
//
// Every message goes to the listeners (called at once, on the thread that
// logs), to standard error and, once a file is opened, to the log file. The
// file is written by a background thread, so logging never waits on the disk.

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quillmar {

enum class LogType { Log, Warning, Error, Assertion, Exception };

// "Log", "Warning", "Error", "Assertion" or "Exception".
std::string_view LogTypeName(LogType type);

struct LogMessage {
  LogType type = LogType::Log;
  std::string text;         // for exceptions: "<what>" of the exception
  std::string stack_trace;  // one frame per line; empty for plain log messages
};

using LogListener = std::function<void(const LogMessage&)>;
using LogListenerId = uint64_t;

class Log {
 public:
  static void Info(std::string_view text);
  static void Warning(std::string_view text);
  static void Error(std::string_view text);
  static void Assertion(std::string_view text);
  // Logs "<exception type name>: <what()>" with the trace of where it was
  // thrown when the error carries one (the engine's own error types, see
  // thrown_at.h), else of where it is logged.
  static void Exception(const std::exception& error);
  static void Write(LogType type, std::string_view text);

  // A listener must be quick and safe to call from any thread. Messages
  // logged from inside a listener reach the file but no listener.
  static LogListenerId AddListener(LogListener listener);
  // After this returns the listener is not running and is never called again.
  // Must not be called from inside a listener.
  static void RemoveListener(LogListenerId id);

  // The first error, assertion or exception logged since start or since
  // ClearFirstError, as the game shows it.
  static std::optional<LogMessage> FirstError();
  static void ClearFirstError();

  // Appends to `path` from now on (creating its folder); false, with a
  // warning, when it cannot be opened.
  static bool OpenFile(const std::filesystem::path& path);
  // Waits until everything logged so far is in the file.
  static void Flush();
  static void CloseFile();

  // Whether messages are also printed to standard error (on by default).
  static void SetEcho(bool echo);

  // Tests: closes the file, drops listeners and the first error.
  static void ResetForTests();

 private:
  static void WriteSkipping(int log_frames, LogType type, std::string_view text);
};

// "log.txt", the name of the log file in the data directory.
inline constexpr std::string_view kLogFileName = "log.txt";

}  // namespace quillmar
