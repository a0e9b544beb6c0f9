/*
 * Checks how welders join separate groups of products within a simulation step: which group
 * survives, how the joined group moves, and which lines, surfaces and sounds come out. The
 * parameterized tests and the two tests after them place blocks in explicit groups by hand and run
 * one Geometry::ComputeNextStep on the result; the last two let ModelBuilder make the model.
 * Groups tie the checks together: blocks share one after a weld, its place in ordered_groups shows
 * which group was kept, and its movement shows what the weld did to it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "sim/fixture.h"
#include "sim/geometry_updater.h"
#include "sim/hand_geometry.h"
#include "sim/machine_checks.h"

namespace quillmar {
namespace {

using testing::At;
using testing::BlockAt;
using testing::Facing;
using testing::HandGeometry;
using testing::Looking;
using testing::ModelBuilder;
using testing::ProductCells;
using testing::Segment;
using testing::Segments;
using testing::SoundsOf;
using U = UnitVector3Int;

// Two welders hang side by side over the cells (0, 1, 0) and (1, 1, 0).
void AddTwoWelders(HandGeometry& h) {
  // The welders go into kFixed, which adds nothing to ordered_groups, so a test counts only the
  // groups it makes itself.
  h.Add<WelderBlock>({0, 2, 0}, HandGeometry::kFixed);
  h.Add<WelderBlock>({1, 2, 0}, HandGeometry::kFixed);
}

// One weld between groups in neighbouring cells. products_after is in block order, so it tells
// which group absorbed the other and not only where the products are.
struct SurvivorCase {
  const char* name;
  std::vector<Int3> left_group;   // under the first welder
  std::vector<Int3> right_group;  // under the second welder, entered later
  std::vector<Int3> products_after;
  // True when the survivor is the left group, listed ahead of the platform's; false when it is the
  // right one.
  bool merged_before_platform;
};

class WeldSurvivor : public ::testing::TestWithParam<SurvivorCase> {};

// The platform's group is a marker. Three groups go in and two come out, so the survivor sits at
// index 0 if the left group was kept and at index 1 if the right one was.
TEST_P(WeldSurvivor, TheLargerGroupKeepsItsPlaceAndTakesTheOther) {
  const SurvivorCase& c = GetParam();
  HandGeometry h;
  AddTwoWelders(h);
  const int left = h.Group();
  const int platform = h.Group();  // listed between the two
  const int right = h.Group();
  for (const Int3 cell : c.left_group) h.Product(cell, 3, left);
  // Far from the welders, the platform takes no part in the weld and only holds its group's place
  // in the list.
  h.Add<PlatformBlock>({9, 9, 9}, platform);
  for (const Int3 cell : c.right_group) h.Product(cell, 3, right);

  const auto g1 = Geometry::ComputeNextStep(*h.Build());
  // The survivor's blocks come first, then the absorbed group's.
  EXPECT_EQ(ProductCells(*g1), c.products_after);
  // An ASSERT, because the index used below would run past a shorter list.
  ASSERT_EQ(g1->ordered_groups.size(), 2u);
  const Group* merged = BlockAt(*g1, {0, 1, 0})->group;
  EXPECT_EQ(BlockAt(*g1, {1, 1, 0})->group, merged);
  EXPECT_EQ(g1->ordered_groups[c.merged_before_platform ? 0 : 1], merged);
  // One seam joined two groups: one surface and one sound on the shared face.
  EXPECT_EQ(g1->welding_surfaces, (std::vector<Geometry::Surface3Int>{{{1, 1, 0}, U::left}}));
  // x = 0.5 is halfway between the cell centres at 0 and 1.
  EXPECT_EQ(SoundsOf(*g1, Fx::Weld), (std::vector<Vec3>{At(0.5f, 1, 0)}));
}

// In the tie one product meets one: the later group wins, so (1, 1, 0) is listed before (0, 1, 0)
// and the merged group stands at index 1, after the platform's. With two products against one,
// size decides and the order of entry does not matter. The names become parts of test names, so
// GoogleTest needs them unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Welding, WeldSurvivor,
                         ::testing::Values(SurvivorCase{"TieKeepsTheLaterPoint",
                                                        {{0, 1, 0}},
                                                        {{1, 1, 0}},
                                                        {{1, 1, 0}, {0, 1, 0}},
                                                        false},
                                           SurvivorCase{"LargerEarlierGroup",
                                                        {{0, 1, 0}, {0, 1, -1}},
                                                        {{1, 1, 0}},
                                                        {{0, 1, 0}, {0, 1, -1}, {1, 1, 0}},
                                                        true},
                                           SurvivorCase{"LargerLaterGroup",
                                                        {{0, 1, 0}},
                                                        {{1, 1, 0}, {1, 1, -1}},
                                                        {{1, 1, 0}, {1, 1, -1}, {0, 1, 0}},
                                                        false}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// The inertia each group brings into the step, and the movement the merged group must have after
// it.
struct InertiaCase {
  const char* name;
  U left_inertia;
  U right_inertia;
  U movement_after;
};

class WeldInertia : public ::testing::TestWithParam<InertiaCase> {};

TEST_P(WeldInertia, TheMergedGroupCoastsOnlyWhenBothAgreed) {
  const InertiaCase& c = GetParam();
  HandGeometry h;
  AddTwoWelders(h);
  h.Product({0, 1, 0}, 3, h.Group(c.left_inertia));
  h.Product({1, 1, 0}, 3, h.Group(c.right_inertia));
  const auto g1 = Geometry::ComputeNextStep(*h.Build());
  ASSERT_EQ(g1->ordered_groups.size(), 1u);
  EXPECT_EQ(g1->ordered_groups[0]->movement, c.movement_after);
}

// Crossing tells agreement from inheritance: with one product each, the right group survives the
// tie, and it was moving right, yet the expected movement is zero.
INSTANTIATE_TEST_SUITE_P(Welding, WeldInertia,
                         ::testing::Values(InertiaCase{"BothForward", U::forward, U::forward,
                                                       U::forward},
                                           InertiaCase{"OneStanding", U::forward, U::zero, U::zero},
                                           InertiaCase{"Crossing", U::forward, U::right, U::zero}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

enum class UnderFirstWelder { Product, Wall, FixedBlock, Extension };

// segments counts the lines in weld_mesh. The Product case expects 3: one from each of the two
// points to its welder and one between the points.
struct IgnoredPointCase {
  const char* name;
  UnderFirstWelder under;
  size_t segments;
  bool welded;
};

class WeldPoints : public ::testing::TestWithParam<IgnoredPointCase> {};

// The second welder has a product under it in every case, so the cases differ only in what fills
// the first cell. Without a weld point there, that product has nothing to be welded to.
TEST_P(WeldPoints, OnlyCellsOfMovableBlocksTakeAWeldPoint) {
  const IgnoredPointCase& c = GetParam();
  HandGeometry h;
  AddTwoWelders(h);
  switch (c.under) {
    case UnderFirstWelder::Product:
      h.Product({0, 1, 0}, 3, h.Group());
      break;
    case UnderFirstWelder::Wall:
      h.Wall({0, 1, 0});
      break;
    case UnderFirstWelder::FixedBlock:
      h.Add<PlatformBlock>({0, 1, 0}, HandGeometry::kFixed);
      break;
    case UnderFirstWelder::Extension:
      // An extended extension of a pusher standing on its left.
      h.Add<PusherBlock>({-1, 1, 0}, HandGeometry::kFixed, Looking(U::right));
      // This extension is in a group of its own instead of kFixed, and still no weld is expected:
      // being outside the fixed group is not enough to give a cell a weld point.
      h.Add<PusherExtensionBlock>({0, 1, 0}, h.Group(), Looking(U::right));
      break;
  }
  h.Product({1, 1, 0}, 3, h.Group());
  const auto g1 = Geometry::ComputeNextStep(*h.Build());
  EXPECT_EQ(Segments(g1->weld_mesh).size(), c.segments);
  EXPECT_EQ(g1->welding_surfaces.size(), c.welded ? 1u : 0u);
  EXPECT_EQ(SoundsOf(*g1, Fx::Weld).size(), c.welded ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Welding, WeldPoints,
    ::testing::Values(IgnoredPointCase{"Product", UnderFirstWelder::Product, 3, true},
                      // A lone weld point draws nothing.
                      IgnoredPointCase{"Wall", UnderFirstWelder::Wall, 0, false},
                      IgnoredPointCase{"FixedBlock", UnderFirstWelder::FixedBlock, 0, false},
                      IgnoredPointCase{"Extension", UnderFirstWelder::Extension, 0, false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Surfaces and sounds belong to the seam between two points and not to a welder, so three welders
// serving two products still give one of each. Only the mesh grows, from 3 segments to 4.
TEST(Welding, ASecondWelderOnAPointAddsItsLineButWeldsNothingMore) {
  HandGeometry h;
  AddTwoWelders(h);
  // Serves (1, 1, 0) from behind: its underside faces forward.
  h.Add<WelderBlock>({1, 1, -1}, HandGeometry::kFixed, Facing(U::up, U::back));
  h.Product({0, 1, 0}, 3, h.Group());
  h.Product({1, 1, 0}, 3, h.Group());
  const auto g1 = Geometry::ComputeNextStep(*h.Build());
  EXPECT_EQ(g1->welding_surfaces.size(), 1u);
  EXPECT_EQ(SoundsOf(*g1, Fx::Weld).size(), 1u);
  // Each point draws to its welders and to the earlier point beside it, a
  // full cell away, in the order right, left, up, down, forward, back.
  EXPECT_EQ(Segments(g1->weld_mesh), (std::vector<Segment>{
                                         {At(0, 1, 0), At(0, 2, 0)},
                                         {At(1, 1, 0), At(0, 1, 0)},
                                         {At(1, 1, 0), At(1, 2, 0)},
                                         {At(1, 1, 0), At(1, 1, -1)},
                                     }));
}

TEST(Welding, AnExtensionsGroupWeldedIntoALargerOneStillFollowsItsPusher) {
  // The extension holds a product under the first welder; a bar of three
  // stands under the second and absorbs the extension's group. The pusher
  // is powered by a sensor behind it.
  HandGeometry h;
  h.Add<WelderBlock>({1, 2, 0}, HandGeometry::kFixed);
  h.Add<WelderBlock>({2, 2, 0}, HandGeometry::kFixed);
  // The sensor looks down from (0, 1, -1), so this wall is what it detects.
  h.Wall({0, 0, -1});
  h.Add<SensorBlock>({0, 1, -1}, HandGeometry::kFixed, Looking(U::down));
  h.Add<PusherBlock>({0, 1, 0}, HandGeometry::kFixed, Looking(U::right));
  const int held = h.Group();
  // Sharing the pusher's cell means the extension is retracted and has a stroke left to make; an
  // extended one stands a cell ahead.
  h.Add<PusherExtensionBlock>({0, 1, 0}, held, Looking(U::right));
  h.Product({1, 1, 0}, 3, held);
  const int bar = h.Group();
  for (int z = 0; z <= 2; ++z) h.Product({2, 1, z}, 3, bar);

  // The weld and the push happen in this one step. The bar's three products outnumber the held
  // group's two blocks, so the bar is listed first, and all products end one cell to the right:
  // (2, 1, z) becomes (3, 1, z) and (1, 1, 0) becomes (2, 1, 0).
  const auto g1 = Geometry::ComputeNextStep(*h.Build());
  EXPECT_EQ(g1->welding_surfaces.size(), 1u);
  ASSERT_EQ(g1->ordered_groups.size(), 1u);
  EXPECT_EQ(g1->ordered_groups[0]->movement, U::right);
  EXPECT_EQ(ProductCells(*g1), (std::vector<Int3>{{3, 1, 0}, {3, 1, 1}, {3, 1, 2}, {2, 1, 0}}));
  EXPECT_EQ(SoundsOf(*g1, Fx::Push).size(), 1u);
}

TEST(Welding, TheWeldMeshOfCycleZeroIsTheOneTheFirstStepDraws) {
  // A row of welders under a ceiling: over a bar of two products, an empty
  // cell and a single product. Seams are drawn even where nothing merges.
  ModelBuilder m;
  m.Walls({0, 3, 0}, {3, 3, 0});
  for (int x = 0; x <= 3; ++x) m.Add<WelderBlock>({x, 2, 0});
  m.Product({0, 1, 0}, 3).Product({1, 1, 0}, 3).Product({3, 1, 0}, 3);
  const auto g0 = m.Build();
  const auto g1 = Geometry::ComputeNextStep(*g0);
  // Seven is four lines up to the welders plus three between neighbouring points at x = 0 to 3, so
  // the empty cell at x = 2 counts as a weld point too, unlike a wall or a fixed block.
  EXPECT_EQ(Segments(g0->weld_mesh).size(), 7u);
  // The arrays are compared whole, so the order in which the segments are written must match as
  // well.
  EXPECT_EQ(g0->weld_mesh.l_vertices, g1->weld_mesh.l_vertices);
  EXPECT_EQ(g0->weld_mesh.l_uvs, g1->weld_mesh.l_uvs);
  EXPECT_EQ(g0->weld_mesh.l_triangles, g1->weld_mesh.l_triangles);
  // Cycle zero draws the mesh but has welded nothing and made no sound.
  EXPECT_TRUE(g0->welding_surfaces.empty());
  EXPECT_TRUE(g0->sound_effects.empty());
  // The products at x = 0 and 1 touch under their welders but are one bar already, and the one at
  // x = 3 has no neighbour, so the step finds nothing to merge.
  EXPECT_TRUE(g1->welding_surfaces.empty());
}

// No welder stands in this model, so the shared group has to come from the metal itself, and
// neither a surface nor a sound may be reported for it.
TEST(Welding, ExtrudedMetalJoinsTheBarSilently) {
  ModelBuilder m;
  m.Add<InputConveyorBlock>({0, 0, 0}, Looking(U::right))
      .Product({0, 1, 0}, ProductBlock::KIND_EXTRUDED_METAL)
      .MinInputSteps(3);
  const auto g2 = testing::Steps(m.Build(), 2);
  // Both cells must be filled before the next line reads a group through what BlockAt returns for
  // them.
  ASSERT_EQ(ProductCells(*g2), (std::vector<Int3>{{0, 1, 0}, {1, 1, 0}}));
  EXPECT_EQ(BlockAt(*g2, {0, 1, 0})->group, BlockAt(*g2, {1, 1, 0})->group);
  EXPECT_TRUE(g2->welding_surfaces.empty());
  EXPECT_TRUE(SoundsOf(*g2, Fx::Weld).empty());
}

}  // namespace
}  // namespace quillmar
