#pragma once

#include <cstdint>
#include <string>

#include "sim/geometry.h"

namespace quillmar::cli {

// One line of quillmar trace (without the newline): the geometry of a cycle
// as a JSON object. Cycle 0 also carries the run's settings and the output
// numbers.
std::string TraceLine(int64_t cycle, const Geometry& geometry);

// The line of a cycle that could not be computed.
std::string TraceErrorLine(int64_t cycle, const std::string& message);

}  // namespace quillmar::cli
