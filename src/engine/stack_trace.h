#pragma once

#include <string>
#include <vector>

namespace quillmar {

// The return addresses of a thread's stack, innermost first.
using StackFrames = std::vector<void*>;

// The calling thread's stack, skipping `skip` frames of the caller. Cheap:
// nothing is looked up until the frames are described.
StackFrames CaptureStack(int skip);

// One frame per line, innermost first: "function (file:line)" where the
// program carries line tables, "function (module+0xoffset)" where it has
// only symbols, "module+0xoffset" where it has neither.
std::string DescribeStack(const StackFrames& frames);

// The calling thread's stack described, skipping `skip` frames of the
// caller; empty where the platform gives none.
std::string CurrentStackTrace(int skip);

}  // namespace quillmar
