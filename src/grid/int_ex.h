#pragma once

#include <cstdint>

#include "grid/int3.h"

namespace quillmar {

// Integer helpers of the grid maths.
struct IntEx {
  // -i for negative i; the most negative integer comes back unchanged.
  static constexpr int32_t AbsoluteValue(int32_t i) { return i < 0 ? wrapping::Neg(i) : i; }
  static constexpr int32_t Sign(int32_t i) { return (i > 0) - (i < 0); }
};

}  // namespace quillmar
