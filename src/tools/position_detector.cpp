/*
 * Snaps a hand's pose to a cell and a cube rotation, with hysteresis. UpdatePosition rounds the
 * pose, then puts the previous cell or rotation back while the hand is still close to it, each
 * judged separately. Reset makes the next update take the rounded values as they are.
 */
#include "tools/position_detector.h"

#include <cmath>

#include "tools/tool_base.h"

namespace quillmar {
namespace {

// With an anchor at 4, a coordinate of 4.6 becomes 4.45 and still rounds to 4.
float Towards(float coordinate, int32_t anchor) {
  return coordinate + (coordinate < static_cast<float>(anchor) ? PositionDetector::kTowardsAnchor
                                                               : -PositionDetector::kTowardsAnchor);
}

bool Near(Vec3 pos, Int3 cell) {
  return std::abs(pos.x - static_cast<float>(cell.x)) < PositionDetector::kKeepCell &&
         std::abs(pos.y - static_cast<float>(cell.y)) < PositionDetector::kKeepCell &&
         std::abs(pos.z - static_cast<float>(cell.z)) < PositionDetector::kKeepCell;
}

}  // namespace

void PositionDetector::UpdatePosition(Vec3 pos, Quat rot, const PositionDetector* reduce_towards) {
  // 1.
  if (reduce_towards != nullptr && reduce_towards->Active) {
    const Int3 anchor = reduce_towards->Position;
    pos = Vec3(Towards(pos.x, anchor.x), Towards(pos.y, anchor.y), Towards(pos.z, anchor.z));
  }
  // 2.
  Int3 cell = ToolBase::CellAt(pos);
  RotationInt rotation = RotationInt::RoundToInt(rot);
  // 3.
  if (Active) {
    // With the old cell at 2, a hand at 2.55 rounds to 3 but is less than 0.6 away, so 2 stays.
    if (Near(pos, Position)) cell = Position;
    // The absolute value is needed because a quaternion and its negative are the same rotation.
    if (std::abs(glm::dot(rot, static_cast<Quat>(Rotation))) > kKeepRotation) rotation = Rotation;
  }
  // 4.
  Position = cell;
  Rotation = rotation;
  Active = true;
}

}  // namespace quillmar
