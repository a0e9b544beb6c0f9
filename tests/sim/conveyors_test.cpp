#include <gtest/gtest.h>

#include "sim/fixture.h"
#include "sim/geometry_updater.h"

namespace quillmar {
namespace {

using testing::BlockAt;
using testing::Facing;
using testing::ModelBuilder;
using testing::ProductCells;
using testing::Steps;
using U = UnitVector3Int;

// Two stuck products at (0, 2, 0) and (1, 2, 0) on two belts standing on walls.
ModelBuilder PairOnBelts(UnitVector3Int left_belt, UnitVector3Int right_belt) {
  ModelBuilder m;
  m.Walls({0, 0, 0}, {1, 0, 0})
      .Conveyor({0, 1, 0}, left_belt)
      .Conveyor({1, 1, 0}, right_belt)
      .Product({0, 2, 0}, 3)
      .Product({1, 2, 0}, 3);
  return m;
}

struct PreferenceCase {
  const char* name;
  UnitVector3Int left_belt, right_belt;
  std::vector<Int3> blockers;  // fixed blocks that stick to nothing
  std::vector<Int3> expected;
};

class ConveyorPreference : public ::testing::TestWithParam<PreferenceCase> {};

TEST_P(ConveyorPreference, TakesTheFirstAllowedAxis) {
  const PreferenceCase& c = GetParam();
  ModelBuilder m = PairOnBelts(c.left_belt, c.right_belt);
  for (const Int3 cell : c.blockers) m.Add<ArrowBlock>(cell);
  const auto g1 = Steps(m.Build(), 1);
  EXPECT_EQ(ProductCells(*g1), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Conveyors, ConveyorPreference,
    ::testing::Values(
        PreferenceCase{"SameWayMovesOneCell", U::right, U::right, {}, {{1, 2, 0}, {2, 2, 0}}},
        PreferenceCase{"OppositeBeltsCancel", U::right, U::left, {}, {{0, 2, 0}, {1, 2, 0}}},
        PreferenceCase{"ForwardBeforeRight", U::right, U::forward, {}, {{0, 2, 1}, {1, 2, 1}}},
        PreferenceCase{"RightWhenForwardIsBlocked", U::right, U::forward, {{1, 2, 1}},
                       {{1, 2, 0}, {2, 2, 0}}},
        PreferenceCase{"NothingWhenBothAreBlocked", U::right, U::forward, {{1, 2, 1}, {2, 2, 0}},
                       {{0, 2, 0}, {1, 2, 0}}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Conveyors, UpBeforeSideways) {
  // A belt beside the product pushes it up, the belt below pushes it right.
  ModelBuilder m;
  m.Wall({0, 0, 0})
      .Conveyor({0, 1, 0}, U::right)
      .Product({0, 2, 0}, 3)
      .Wall({-2, 2, 0})
      .Add<ConveyorBlock>({-1, 2, 0}, Facing(U::up, U::right));
  const auto g1 = Steps(m.Build(), 1);
  EXPECT_EQ(ProductCells(*g1), std::vector<Int3>{Int3(0, 3, 0)});
}

TEST(Conveyors, ABlockedBeltAlsoStopsInertia) {
  // Two belts start the product to the right; the third pushes forward into
  // a fixed block. Without the belt the product would coast on to the right.
  ModelBuilder m;
  m.Walls({0, 0, 0}, {2, 0, 0})
      .Conveyor({0, 1, 0}, U::right)
      .Conveyor({1, 1, 0}, U::right)
      .Conveyor({2, 1, 0}, U::forward)
      .Add<ArrowBlock>({2, 2, 1})
      .Product({0, 2, 0}, 3);
  auto g = Steps(m.Build(), 2);
  ASSERT_EQ(ProductCells(*g), std::vector<Int3>{Int3(2, 2, 0)});
  g = Steps(g, 2);
  EXPECT_EQ(ProductCells(*g), std::vector<Int3>{Int3(2, 2, 0)});
  EXPECT_EQ(BlockAt(*g, {2, 2, 0})->group->movement, U::zero);
}

TEST(Conveyors, ABeltCarriedByItsOwnPushAddsNothing) {
  // A floating frame: the belt carries a platform of its own group.
  ModelBuilder m;
  m.Conveyor({0, 0, 0}, U::right)
      .Add<PlatformBlock>({1, 0, 0})
      .Add<PlatformBlock>({1, 1, 0})
      .Add<PlatformBlock>({0, 1, 0});
  const auto g0 = m.Build();
  ASSERT_EQ(g0->ordered_groups.size(), 1u);
  const auto g1 = Steps(g0, 1);
  EXPECT_NE(BlockAt(*g1, {0, 0, 0}), nullptr);
  EXPECT_EQ(g1->ordered_groups[0]->movement, U::zero);
}

TEST(Conveyors, ABeltDraggedAlongByThePushAddsNothing) {
  // A floating frame: a belt beside the product that would push it up, and a
  // welder (not stuck) lying on the product. Pushing the product up drags
  // the frame along, so that belt does not count: the fixed belt below
  // pushes the product right, dragging the frame.
  ModelBuilder m;
  m.Wall({0, 0, 0})
      .Conveyor({0, 1, 0}, U::right)
      .Product({0, 2, 0}, 3)
      .Add<ConveyorBlock>({1, 2, 0}, Facing(U::up, U::left))
      .Add<PlatformBlock>({1, 3, 0})
      .Add<WelderBlock>({0, 3, 0});
  const auto g0 = m.Build();
  ASSERT_EQ(g0->ordered_groups.size(), 2u);
  const auto g1 = Steps(g0, 1);
  EXPECT_EQ(ProductCells(*g1), std::vector<Int3>{Int3(1, 2, 0)});
  EXPECT_EQ(BlockAt(*g1, {2, 2, 0})->Tag(), ConveyorBlock::TAG);
  EXPECT_EQ(BlockAt(*g1, {1, 3, 0})->Tag(), WelderBlock::TAG);
}

}  // namespace
}  // namespace quillmar
