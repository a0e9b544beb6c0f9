// How a hand's position and rotation snap to a cell and a cube rotation,
// and how the thumbstick turns what the block tool holds.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tools/block_tool.h"
#include "tools/position_detector.h"

namespace quillmar {
namespace {

// glm takes radians and needs an axis of length 1, which kX, kY and kZ are.
Quat Degrees(Vec3 axis, float degrees) {
  return glm::angleAxis(glm::radians(degrees), axis);
}
const Vec3 kX(1, 0, 0), kY(0, 1, 0), kZ(0, 0, 1);

// One update of a detector. Without old_cell the detector gets no earlier state to hold on to, and
// old_rotation is not used.
struct SnapCase {
  const char* what;
  std::optional<Int3> old_cell;  // an active detector's cell and rotation before
  RotationInt old_rotation;
  Vec3 pos;
  Quat rot;
  std::optional<Int3> anchor;  // an active detector to pull towards
  Int3 cell;
  RotationInt rotation;
};

TEST(PositionDetectorTest, SnapsToTheNearestCellAndRotationAndHoldsOnToThem) {
  const RotationInt id = RotationInt::identity;
  // A positive quarter turn about y takes forward to right and right to back, the two directions
  // given here.
  const RotationInt quarter_right =
      RotationInt(UnitVector3Int::right, UnitVector3Int::back);  // 90 degrees about y
  // Each limit is tried from both sides. At 0.59 cell 1 is nearer but 0 holds; at 0.61 it lets go.
  // At 50 degrees the quarter turn is nearer but the old rotation holds; at 53 it lets go. With an
  // anchor, 0.64 - 0.15 = 0.49 rounds to 0, while 0.66 - 0.15 = 0.51 rounds to 1. A quaternion and
  // its negative are the same rotation, so the hold must not depend on the sign.
  const SnapCase cases[] = {
      {"nearest cell", {}, id, {0.4f, 0.6f, -0.4f}, kIdentityQuat, {}, {0, 1, 0}, id},
      {"halves go to the even cell",
       {},
       id,
       {1.5f, 2.5f, -1.5f},
       kIdentityQuat,
       {},
       {2, 2, -2},
       id},
      {"nearest rotation", {}, id, {0, 0, 0}, Degrees(kY, 80), {}, {0, 0, 0}, quarter_right},
      {"the old cell holds within 0.6 on every axis",
       Int3(0, 0, 0),
       id,
       {0.59f, -0.59f, 0.3f},
       kIdentityQuat,
       {},
       {0, 0, 0},
       id},
      {"and lets go at 0.6", Int3(0, 0, 0), id, {0.61f, 0, 0}, kIdentityQuat, {}, {1, 0, 0}, id},
      {"the old rotation holds until the hand turned about 52 degrees",
       Int3(0, 0, 0),
       id,
       {0, 0, 0},
       Degrees(kY, 50),
       {},
       {0, 0, 0},
       id},
      {"and lets go beyond",
       Int3(0, 0, 0),
       id,
       {0, 0, 0},
       Degrees(kY, 53),
       {},
       {0, 0, 0},
       quarter_right},
      {"either sign of the quaternion",
       Int3(0, 0, 0),
       quarter_right,
       {0, 0, 0},
       -Degrees(kY, 80),
       {},
       {0, 0, 0},
       quarter_right},
      {"an anchor pulls 0.15 towards its cell",
       {},
       id,
       {0.64f, 0.64f, -0.64f},
       kIdentityQuat,
       Int3(0, 0, 0),
       {0, 0, 0},
       id},
      {"beyond the pull the hand leaves it",
       {},
       id,
       {0.66f, 0, 0},
       kIdentityQuat,
       Int3(0, 0, 0),
       {1, 0, 0},
       id},
  };
  for (const SnapCase& c : cases) {
    SCOPED_TRACE(c.what);
    PositionDetector pd;
    if (c.old_cell) {
      pd.Active = true;
      pd.Position = *c.old_cell;
      pd.Rotation = c.old_rotation;
    }
    PositionDetector anchor;
    if (c.anchor) {
      anchor.Active = true;
      anchor.Position = *c.anchor;
    }
    // An anchor is passed in every case, and an inactive one must not pull: in the first case y =
    // 0.6 has to reach 1, though a pull towards 0 would leave 0.45.
    pd.UpdatePosition(c.pos, c.rot, &anchor);
    // The update leaves the detector active even where it was not set active before.
    EXPECT_TRUE(pd.Active);
    EXPECT_EQ(pd.Position, c.cell) << pd.Position.ToString();
    EXPECT_EQ(pd.Rotation, c.rotation) << pd.Rotation.ToString();
  }
}

// One flick of the stick. axis is the symmetry axis of the block's kind, zero for a kind without
// one.
struct StickTurn {
  const char* what;
  Quat rot;
  Vec2 stick;
  UnitVector3Int axis;
  UnitVector3Int forward, up;  // where the result's own forward and up point
};

TEST(BlockToolTurning, TheStickTiltsForwardAndTurnsOrRollsSidewaysByTheKindsAxis) {
  const auto F = UnitVector3Int::forward, U = UnitVector3Int::up, R = UnitVector3Int::right;
  const auto B = UnitVector3Int::back, D = UnitVector3Int::down, L = UnitVector3Int::left;
  const auto Z = UnitVector3Int::zero;
  // For a sideways flick, a forward axis gives a turn about y and an up axis a roll about z. With
  // a zero or sideways axis the posture decides: upright turns, tipped over rolls. Lying on its
  // side at 90 degrees about z, the block is rolled back by 90 and ends with forward and up where
  // they began.
  const StickTurn cases[] = {
      {"a resting stick changes nothing", Degrees(kY, 90), {0, 0}, F, R, U},
      {"forward tilts about the hand's x", kIdentityQuat, {0, 1}, F, D, F},
      {"back tilts the other way", kIdentityQuat, {0, -1}, U, U, B},
      {"sideways turns about y for an axis pointing forward", kIdentityQuat, {1, 0}, F, R, U},
      {"and rolls about z for an axis pointing up", kIdentityQuat, {1, 0}, U, F, R},
      {"an axis-free kind held upright turns about y", kIdentityQuat, {-1, 0}, Z, L, U},
      {"an axis-free kind lying on its side rolls", Degrees(kZ, 90), {1, 0}, Z, F, U},
      {"a sideways axis is judged like an axis-free kind", Degrees(kX, 90), {1, 0}, R, D, R},
      {"turns in the hand's own frame", Degrees(kY, 90), {1, 0}, F, B, U},
  };
  for (const StickTurn& c : cases) {
    SCOPED_TRACE(c.what);
    // Rounding to a cube rotation removes the float error of the quaternion. Forward and up
    // together fix the whole rotation, so checking those two is enough.
    const RotationInt got =
        RotationInt::RoundToInt(T_Block::TransformRotation(c.rot, c.stick, c.axis));
    EXPECT_EQ(got.forward(), c.forward) << got.ToString();
    EXPECT_EQ(got.up(), c.up) << got.ToString();
  }
}

// Such an axis is what TransformRotation takes as its third argument. By the cases above, a
// sideways flick rolls a welder (up), turns a pusher about y (forward) and leaves it to the
// posture for a conveyor (zero).
TEST(BlockToolTurning, EachKindHasItsSymmetryAxis) {
  EXPECT_EQ(T_Block::GetSymmetryAxis(ConveyorBlock::TAG), UnitVector3Int::zero);
  EXPECT_EQ(T_Block::GetSymmetryAxis(RotatorBlock::TAG), UnitVector3Int::zero);
  EXPECT_EQ(T_Block::GetSymmetryAxis(WelderBlock::TAG), UnitVector3Int::up);
  EXPECT_EQ(T_Block::GetSymmetryAxis(OutputNumberBlock::TAG), UnitVector3Int::up);
  EXPECT_EQ(T_Block::GetSymmetryAxis(PusherBlock::TAG), UnitVector3Int::forward);
  EXPECT_EQ(T_Block::GetSymmetryAxis(T_Block::EMPTY_BLOCK_TAG), UnitVector3Int::forward);
}

}  // namespace
}  // namespace quillmar
