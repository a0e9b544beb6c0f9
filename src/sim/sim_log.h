#pragma once

#include <functional>
#include <string>

namespace quillmar::sim_log {

// Where the simulation's background threads report errors. The game routes
// this into its log; the default writes to stderr. Callable from any thread.
using Sink = std::function<void(const std::string& message)>;

// Replaces the sink (an empty function restores the default).
void SetErrorSink(Sink sink);
void Error(const std::string& message);

}  // namespace quillmar::sim_log
