#pragma once

#include <functional>
#include <string_view>

namespace quillmar {

enum class LogLevel { Info, Warning, Error };

// Where the levels code reports what happened. The game routes this into the
// engine log (which keeps the first error for the screen panel); until it
// does, messages go to stderr. The sink may be called from request threads.
using LogSink = std::function<void(LogLevel level, std::string_view message)>;

// Replaces the sink; an empty function restores the stderr default.
void SetLevelsLogSink(LogSink sink);

void LogInfo(std::string_view message);
// Expected trouble that the player is not told about (no network, a server
// that misbehaves).
void LogWarning(std::string_view message);
// A fault worth showing: a file that cannot be written, a rejected level.
void LogError(std::string_view message);

}  // namespace quillmar
