#pragma once

// How far apart two pictures of one view are: the pixels whose colours
// differ by more than a rounding or a dither would.

#include <cstdlib>

#include "engine/render/image.h"

namespace quillmar::testing {

inline int DifferentPixels(const Image& a, const Image& b, int tolerance = 30) {
  int n = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const Pixel p = a.At(x, y), q = b.At(x, y);
      n += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > tolerance;
    }
  }
  return n;
}

}  // namespace quillmar::testing
