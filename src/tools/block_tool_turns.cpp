// How the block tool turns what it holds: the hand's rotation, tilted and
// turned by the thumbstick in quarter turns about the axes that matter for
// the kind's symmetry.

#include <cmath>

#include "sim/blocks.h"
#include "tools/block_tool.h"

namespace quillmar {

UnitVector3Int T_Block::GetSymmetryAxis(int32_t tag) {
  switch (tag) {
    case ConveyorBlock::TAG:
    case RotatorBlock::TAG:
    case MillerBlock::TAG:
      return UnitVector3Int::zero;
    case WelderBlock::TAG:
    case InputConveyorBlock::TAG:
    case OutputNumberBlock::TAG:
      return UnitVector3Int::up;
    default:
      return UnitVector3Int::forward;
  }
}

Vec2 T_Block::GetJoystickPosition(const Controller& ctrl) {
  Vec2 stick = ctrl.touchpadPosition();
  if (std::abs(stick.x) < std::abs(stick.y)) {
    stick.x *= 0.2f;
  } else {
    stick.y *= 0.2f;
  }
  return stick;
}

Quat T_Block::TransformRotation(Quat rot, Vec2 tp, UnitVector3Int axis) {
  const Quat a = glm::angleAxis(glm::radians(90.0f * tp.y), Vec3(1, 0, 0));
  // Sideways the stick turns a block whose axis points forward about the
  // hand's y and rolls one whose axis points up about its z; an axis-free
  // block takes whichever keeps its up nearer to vertical.
  bool about_y = UnitVector3Int::Dot(axis, UnitVector3Int::forward) != 0;
  if (!about_y && UnitVector3Int::Dot(axis, UnitVector3Int::up) == 0) {
    const Vec3 up = rot * a * Vec3(0, 1, 0);
    about_y = up.x * up.x + up.z * up.z < up.y * up.y;
  }
  const Quat b = about_y ? glm::angleAxis(glm::radians(90.0f * tp.x), Vec3(0, 1, 0))
                         : glm::angleAxis(glm::radians(-90.0f * tp.x), Vec3(0, 0, 1));
  return rot * a * b;
}

Quat T_Block::GetRotWithJoystick(const Controller& ctrl) const {
  return TransformRotation(GetRot(ctrl), GetJoystickPosition(ctrl), GetSymmetryAxis());
}

// The kinds a stored block list names (extensions are made by their
// pushers, never stored).
bool T_Block::NamesBlockKind(int32_t tag) {
  if (tag == EMPTY_BLOCK_TAG) return true;
  if (tag >= -256 && tag <= -1) return true;       // walls
  if (tag >= 127 - 63 && tag <= 127) return true;  // products
  switch (tag) {
    case PlatformBlock::TAG:
    case ConveyorBlock::TAG:
    case WelderBlock::TAG:
    case SensorBlock::TAG:
    case ConduitBlock::TAG:
    case PusherBlock::TAG:
    case BlockerBlock::TAG:
    case EvisceratorBlock::TAG:
    case InputConveyorBlock::TAG:
    case OutputNumberBlock::TAG:
    case RotatorBlock::TAG:
    case ArrowBlock::TAG:
    case ArrowStopBlock::TAG:
    case MillerBlock::TAG:
      return true;
    default:
      return false;
  }
}

}  // namespace quillmar
