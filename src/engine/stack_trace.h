#pragma once

#include <string>

namespace quillmar {

// The calling thread's stack, one frame per line, innermost first, skipping
// `skip` frames of the caller; empty where the platform gives none.
std::string CurrentStackTrace(int skip);

}  // namespace quillmar
