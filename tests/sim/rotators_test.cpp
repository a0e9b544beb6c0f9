#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

#include "sim/fixture.h"
#include "sim/geometry_updater.h"
#include "sim/hand_geometry.h"
#include "sim/machine_checks.h"

namespace quillmar {
namespace {

using testing::At;
using testing::BlockAt;
using testing::BlocksAt;
using testing::HandGeometry;
using testing::Looking;
using testing::ModelBuilder;
using testing::ProductCells;
using testing::SoundsOf;
using U = UnitVector3Int;

// The quarter turn of a rotator looking forward with its up up: forward
// becomes right, right becomes back.
const RotationInt kQuarterTurn(U::right, U::back);

// A rotator on a wall at (0, 1, 0) looking forward: it turns what stands at
// (0, 1, 1) about the vertical axis through that cell.
ModelBuilder RotatorOnAWall() {
  ModelBuilder m;
  m.Wall({0, 0, 0}).Add<RotatorBlock>({0, 1, 0});
  return m;
}

std::vector<std::pair<Int3, int>> Tags(const Geometry& g) {
  return {g.rotations.begin(), g.rotations.end()};
}

TEST(Rotators, ACubeTurnsInPlaceThenTheRotatorRestsForACycle) {
  ModelBuilder m = RotatorOnAWall();
  m.Product({0, 1, 1}, 3);
  const auto g0 = m.Build();

  const auto g1 = Geometry::ComputeNextStep(*g0);
  const Block* cube = BlockAt(*g1, {0, 1, 1});
  ASSERT_NE(cube, nullptr);
  EXPECT_EQ(cube->rotation, kQuarterTurn);
  EXPECT_EQ(cube->group->movement, U::zero);
  ASSERT_EQ(g1->group_rotations.size(), 1u);
  const auto& [turned, info] = *g1->group_rotations.begin();
  EXPECT_EQ(turned, cube->group);
  EXPECT_EQ(info->center, Int3(0, 1, 1));
  EXPECT_EQ(info->rotation, RotationInt::identity);
  EXPECT_EQ(Tags(*g1), (std::vector<std::pair<Int3, int>>{{{0, 1, 0}, RotatorBlock::TAG_ACTIVE}}));
  EXPECT_EQ(SoundsOf(*g1, Fx::Rotate), (std::vector<Vec3>{At(0, 1, 0)}));

  const auto g2 = Geometry::ComputeNextStep(*g1);
  EXPECT_EQ(BlockAt(*g2, {0, 1, 1})->rotation, kQuarterTurn);
  EXPECT_TRUE(g2->group_rotations.empty());
  EXPECT_EQ(Tags(*g2),
            (std::vector<std::pair<Int3, int>>{{{0, 1, 0}, RotatorBlock::TAG_AFTERGLOW}}));
  EXPECT_TRUE(SoundsOf(*g2, Fx::Rotate).empty());

  const auto g3 = Geometry::ComputeNextStep(*g2);
  EXPECT_EQ(BlockAt(*g3, {0, 1, 1})->rotation, kQuarterTurn * kQuarterTurn);
  EXPECT_EQ(Tags(*g3), (std::vector<std::pair<Int3, int>>{{{0, 1, 0}, RotatorBlock::TAG_ACTIVE}}));

  // A single cube sweeps no cell beyond its own square.
  GeometryUpdater updater(*g0);
  updater.Update();
  ASSERT_TRUE(updater.rotation_axis_by_position.has_value());
  EXPECT_EQ(updater.rotation_axis_by_position->size(), 0u);
}

struct BesideCase {
  const char* name;
  std::optional<Int3> arrow;  // fixed, sticks to nothing
  bool turns;
};

class CubeTurn : public ::testing::TestWithParam<BesideCase> {};

TEST_P(CubeTurn, NeedsTheThreeOtherCellsBesideItInThePlane) {
  const BesideCase& c = GetParam();
  ModelBuilder m = RotatorOnAWall();
  m.Product({0, 1, 1}, 3);
  if (c.arrow) m.Add<ArrowBlock>(*c.arrow);
  const auto g1 = Geometry::ComputeNextStep(*m.Build());
  EXPECT_EQ(BlockAt(*g1, {0, 1, 1})->rotation, c.turns ? kQuarterTurn : RotationInt::identity);
  EXPECT_EQ(g1->rotations.size(), c.turns ? 1u : 0u);
  EXPECT_EQ(SoundsOf(*g1, Fx::Rotate).size(), c.turns ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Rotators, CubeTurn,
                         ::testing::Values(BesideCase{"Free", std::nullopt, true},
                                           BesideCase{"Left", Int3{-1, 1, 1}, false},
                                           BesideCase{"Ahead", Int3{0, 1, 2}, false},
                                           BesideCase{"Right", Int3{1, 1, 1}, false},
                                           BesideCase{"Above", Int3{0, 2, 1}, true},
                                           BesideCase{"Diagonal", Int3{1, 1, 2}, true}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

struct BarCase {
  const char* name;
  Int3 second_cube;
  std::optional<Int3> arrow;
  std::vector<Int3> cubes_after;  // in block order
};

class BarTurn : public ::testing::TestWithParam<BarCase> {};

TEST_P(BarTurn, SweepsTheCellsItsCornersCross) {
  const BarCase& c = GetParam();
  ModelBuilder m = RotatorOnAWall();
  m.Product({0, 1, 1}, 3).Product(c.second_cube, 3);
  if (c.arrow) m.Add<ArrowBlock>(*c.arrow);
  const auto g1 = Geometry::ComputeNextStep(*m.Build());
  EXPECT_EQ(ProductCells(*g1), c.cubes_after);
}

INSTANTIATE_TEST_SUITE_P(
    Rotators, BarTurn,
    ::testing::Values(
        // The cube on the rotator's left ends in front of the centre.
        BarCase{"LeftCubeSwingsAhead", {-1, 1, 1}, std::nullopt, {{0, 1, 2}, {0, 1, 1}}},
        // On its right it would end in the rotator's own cell.
        BarCase{"RightCubeHitsTheRotator", {1, 1, 1}, std::nullopt, {{0, 1, 1}, {1, 1, 1}}},
        // Each cell an outer corner crosses on its arc must be free.
        BarCase{"SweptOutside", {-1, 1, 1}, Int3{-2, 1, 1}, {{-1, 1, 1}, {0, 1, 1}}},
        BarCase{"SweptDiagonal", {-1, 1, 1}, Int3{-1, 1, 2}, {{-1, 1, 1}, {0, 1, 1}}},
        BarCase{"SweptBeyondTheEnd", {-1, 1, 1}, Int3{0, 1, 3}, {{-1, 1, 1}, {0, 1, 1}}},
        // Cells the arcs stay clear of do not matter.
        BarCase{"ClearBehind", {-1, 1, 1}, Int3{-2, 1, 0}, {{0, 1, 2}, {0, 1, 1}}},
        BarCase{"ClearFarAhead", {-1, 1, 1}, Int3{-1, 1, 3}, {{0, 1, 2}, {0, 1, 1}}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Rotators, ARotatorLookingUpTurnsAboutItsOwnUp) {
  // Looking up, its up is forward and its right is left: the bar on its
  // left (+x) swings up, away from it, about the forward axis.
  ModelBuilder m;
  m.Wall({0, 0, 0}).Add<RotatorBlock>({0, 1, 0}, Looking(U::up));
  m.Product({0, 2, 0}, 3).Product({1, 2, 0}, 3);
  const auto g1 = Geometry::ComputeNextStep(*m.Build());
  EXPECT_EQ(ProductCells(*g1), (std::vector<Int3>{{0, 2, 0}, {0, 3, 0}}));
  // The cubes' forward lies on the axis; their right turns up.
  for (const Int3 cell : {Int3{0, 2, 0}, Int3{0, 3, 0}}) {
    EXPECT_EQ(BlockAt(*g1, cell)->rotation, RotationInt(U::forward, U::up));
  }
  ASSERT_EQ(g1->group_rotations.size(), 1u);
  EXPECT_EQ(g1->group_rotations.begin()->second->center, Int3(0, 2, 0));
  EXPECT_EQ(g1->group_rotations.begin()->second->rotation, Looking(U::up));
}

TEST(Rotators, SweptCellsRefuseMovesAlongTheAxis) {
  ModelBuilder m = RotatorOnAWall();
  m.Product({0, 1, 1}, 3).Product({-1, 1, 1}, 3);
  const auto g0 = m.Build();
  GeometryUpdater updater(*g0);
  updater.Update();
  ASSERT_TRUE(updater.rotation_axis_by_position.has_value());
  const CellMap<U>& swept = *updater.rotation_axis_by_position;
  EXPECT_EQ(swept.size(), 3u);
  for (const Int3 cell : {Int3{-2, 1, 1}, Int3{-1, 1, 2}, Int3{0, 1, 3}}) {
    ASSERT_NE(swept.Find(cell), nullptr) << cell.ToString();
    EXPECT_EQ(*swept.Find(cell), U::up);
  }

  // A product falling down the axis into a swept cell stops above it; one
  // moving across the axis into another goes on.
  auto moved = [](Int3 start, U inertia) {
    HandGeometry h;
    h.Wall({0, 0, 0});
    h.Add<RotatorBlock>({0, 1, 0}, HandGeometry::kFixed);
    const int bar = h.Group();
    h.Product({-1, 1, 1}, 3, bar);
    h.Product({0, 1, 1}, 3, bar);
    h.Product(start, 3, h.Group(inertia));
    const auto g1 = Geometry::ComputeNextStep(*h.Build());
    EXPECT_EQ(g1->rotations.size(), 1u);
    return g1->ordered_groups[1]->movement;
  };
  EXPECT_EQ(moved({-2, 2, 1}, U::down), U::zero);
  EXPECT_EQ(moved({-3, 1, 1}, U::right), U::right);
}

TEST(Rotators, RotatorsSharingASweptCellTurnInListOrder) {
  // The first rotator swings a bar through (-1, 1, 2) and (-2, 1, 1); the
  // second, looking back at (-2, 1, 2), needs both free for its cube.
  auto second_turns = [](bool with_first) {
    ModelBuilder m;
    if (with_first) {
      m.Wall({0, 0, 0}).Add<RotatorBlock>({0, 1, 0});
      m.Product({0, 1, 1}, 3).Product({-1, 1, 1}, 3);
    }
    m.Wall({-2, 0, 3}).Add<RotatorBlock>({-2, 1, 3}, Looking(U::back)).Product({-2, 1, 2}, 4);
    const auto g1 = Geometry::ComputeNextStep(*m.Build());
    EXPECT_EQ(g1->rotations.contains({0, 1, 0}), with_first);
    return g1->rotations.contains({-2, 1, 3});
  };
  EXPECT_TRUE(second_turns(false));
  EXPECT_FALSE(second_turns(true));
}

TEST(Rotators, DoNothingToAGroupAlreadyMovedOrTheirOwn) {
  // A blocker without power pushes the cube away before rotators act.
  HandGeometry pushed;
  pushed.Add<RotatorBlock>({0, 1, 0}, HandGeometry::kFixed);
  pushed.Add<BlockerBlock>({-1, 1, 1}, HandGeometry::kFixed, Looking(U::right));
  pushed.Add<BlockerExtensionBlock>({-1, 1, 1}, pushed.Group(), Looking(U::right));
  pushed.Product({0, 1, 1}, 3, pushed.Group());
  const auto g1 = Geometry::ComputeNextStep(*pushed.Build());
  EXPECT_EQ(ProductCells(*g1), (std::vector<Int3>{{1, 1, 1}}));
  EXPECT_TRUE(g1->rotations.empty());
  EXPECT_TRUE(g1->group_rotations.empty());

  // A floating rotator joined to the cube in front through two platforms.
  ModelBuilder own;
  own.Add<RotatorBlock>({0, 1, 0})
      .Add<PlatformBlock>({1, 1, 0})
      .Add<PlatformBlock>({1, 1, 1})
      .Product({0, 1, 1}, 3);
  const auto g0 = own.Build();
  ASSERT_EQ(g0->ordered_groups.size(), 1u);
  const auto own1 = Geometry::ComputeNextStep(*g0);
  EXPECT_TRUE(own1->rotations.empty());
  EXPECT_EQ(BlockAt(*own1, {0, 1, 1})->rotation, RotationInt::identity);
}

TEST(Rotators, APusherTurnsWithItsExtensionsGroup) {
  ModelBuilder m = RotatorOnAWall();
  m.Add<PusherBlock>({0, 1, 1}, Looking(U::right));
  const auto g0 = m.Build();
  ASSERT_EQ(g0->ordered_groups.size(), 2u);  // the pusher and its extension
  const auto g1 = Geometry::ComputeNextStep(*g0);
  const std::vector<const Block*> turned = BlocksAt(*g1, {0, 1, 1});
  ASSERT_EQ(turned.size(), 2u);
  for (const Block* b : turned) EXPECT_EQ(b->rotation.forward(), U::back);
  ASSERT_EQ(g1->group_rotations.size(), 2u);
  // One turn, one record shared by both groups.
  EXPECT_EQ(g1->group_rotations.at(turned[0]->group), g1->group_rotations.at(turned[1]->group));
}

TEST(Rotators, ARefusedTurnStopsTheCoastingButNotTheBelt) {
  // The cube coasts forward, away from the rotator; an arrow on its left
  // refuses the turn.
  auto after = [](bool rotator, bool belt) {
    HandGeometry h;
    if (rotator) h.Add<RotatorBlock>({0, 1, 0}, HandGeometry::kFixed);
    h.Add<ArrowBlock>({-1, 1, 1}, HandGeometry::kFixed);
    if (belt) h.Add<ConveyorBlock>({0, 0, 1}, HandGeometry::kFixed, Looking(U::right));
    h.Product({0, 1, 1}, 3, h.Group(U::forward));
    return ProductCells(*Geometry::ComputeNextStep(*h.Build())).at(0);
  };
  EXPECT_EQ(after(false, false), Int3(0, 1, 2));
  EXPECT_EQ(after(true, false), Int3(0, 1, 1));
  EXPECT_EQ(after(true, true), Int3(1, 1, 1));
}

TEST(Rotators, TheTagFollowsARotatorThatMoves) {
  // The rotator coasts right after turning the cube; the tag is shown where
  // it ends, and it rests in the next cycle where it stands then.
  HandGeometry h;
  h.Add<RotatorBlock>({0, 1, 0}, h.Group(U::right));
  h.Product({0, 1, 1}, 3, h.Group());
  const auto g1 = Geometry::ComputeNextStep(*h.Build());
  EXPECT_EQ(Tags(*g1), (std::vector<std::pair<Int3, int>>{{{1, 1, 0}, RotatorBlock::TAG_ACTIVE}}));
  const auto g2 = Geometry::ComputeNextStep(*g1);
  EXPECT_EQ(Tags(*g2),
            (std::vector<std::pair<Int3, int>>{{{2, 1, 0}, RotatorBlock::TAG_AFTERGLOW}}));
}

TEST(Rotators, ATurningCubeIsSafeFromEviscerators) {
  // An eviscerator hangs over the cube, looking down at it.
  auto destroyed = [](bool turn_refused) {
    ModelBuilder m = RotatorOnAWall();
    m.Product({0, 1, 1}, 3).Wall({0, 3, 1}).Add<EvisceratorBlock>({0, 2, 1}, Looking(U::down));
    if (turn_refused) m.Add<ArrowBlock>({1, 1, 1});
    return Geometry::ComputeNextStep(*m.Build())->eviscerated_blocks.size();
  };
  EXPECT_EQ(destroyed(false), 0u);
  EXPECT_EQ(destroyed(true), 1u);
}

}  // namespace
}  // namespace quillmar
