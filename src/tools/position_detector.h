#pragma once

// The cell and cube rotation a hand points at, snapped from its position
// and rotation in the World's frame. Once active, it keeps its cell while
// the hand stays within 0.6 of it on every axis and its rotation while the
// hand has turned less than about 52 degrees away from it, so a hand
// resting on a boundary does not flicker between two cells or rotations.

#include "grid/int3.h"
#include "grid/math.h"
#include "grid/rotation_int.h"

namespace quillmar {

class PositionDetector {
 public:
  static constexpr float kTowardsAnchor = 0.15f;  // cells: the pull of an anchor
  static constexpr float kKeepCell = 0.6f;        // cells from the old cell, on each axis
  static constexpr float kKeepRotation = 0.9f;    // |dot| with the old rotation's quaternion

  bool Active = false;
  Int3 Position;
  RotationInt Rotation = RotationInt::identity;

  void Reset() { Active = false; }

  // `pos` in the World's frame. With an active `reduce_towards`, pos is
  // first pulled 0.15 towards that detector's cell on every axis, so the
  // hand must go a little further to leave it.
  void UpdatePosition(Vec3 pos, Quat rot, const PositionDetector* reduce_towards);
};

}  // namespace quillmar
