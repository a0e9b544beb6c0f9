#pragma once

// Runs a call into a tool or a command, logging what it throws with its
// trace: a faulty tool must not leave the framework's bookkeeping half done.

#include <exception>
#include <utility>

#include "engine/log.h"

namespace quillmar {

// True when `call` returned normally.
template <class Call>
bool GuardedCall(Call&& call) {
  try {
    std::forward<Call>(call)();
    return true;
  } catch (const std::exception& error) {
    Log::Exception(error);
  } catch (...) {
    Log::Write(LogType::Exception, "unknown exception in a tool");
  }
  return false;
}

}  // namespace quillmar
