#pragma once

#include "grid/int3.h"
#include "grid/math.h"

namespace quillmar {

// The centre of a cell in the float coordinates of sounds and meshes.
inline Vec3 CellCentre(Int3 cell) {
  return Vec3(static_cast<float>(cell.x), static_cast<float>(cell.y), static_cast<float>(cell.z));
}

}  // namespace quillmar
