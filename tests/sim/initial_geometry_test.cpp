/*
 * Checks the geometry that a model yields at cycle zero, before any step: which blocks are fixed,
 * how the others fall into groups, which products become input and output templates, and how fast
 * inputs release. Each of these tests fills a ModelBuilder, calls Build once and inspects the
 * result. A null group marks a block as fixed, so many checks come down to comparing group
 * pointers. The last tests cover the union-find, the line mesh and the effect names on their own.
 */
#include <gtest/gtest.h>

#include "sim/fixture.h"
#include "sim/geometry.h"
#include "sim/union_find.h"

namespace quillmar {
namespace {

using testing::BlockAt;
using testing::BlocksAt;
using testing::Facing;
using testing::GroupIndex;
using testing::ModelBuilder;
using U = UnitVector3Int;

TEST(InitialGeometry, AConveyorOnTheFloorNeverMoves) {
  ModelBuilder m;
  m.Wall({0, 0, 0}).Conveyor({0, 1, 0}, U::forward);
  const auto g = m.Build();
  ASSERT_EQ(g->blocks.size(), 1u);
  EXPECT_EQ(g->blocks[0]->group, nullptr);
  EXPECT_TRUE(g->ordered_groups.empty());
  // The walls are the model's own objects.
  ASSERT_EQ(g->walls->size(), 1u);
  EXPECT_EQ(g->walls->at({0, 0, 0}).get(), m.model().BlockAt({0, 0, 0}));
}

// No wall touches the platform, so it is free to move and gets a group, which starts without
// movement.
TEST(InitialGeometry, AFloatingPlatformIsItsOwnGroup) {
  ModelBuilder m;
  m.Add<PlatformBlock>({3, 4, 5});
  const auto g = m.Build();
  ASSERT_EQ(g->blocks.size(), 1u);
  ASSERT_EQ(g->ordered_groups.size(), 1u);
  EXPECT_EQ(g->blocks[0]->group, g->ordered_groups[0]);
  EXPECT_EQ(g->ordered_groups[0]->movement, U::zero);
  // A copy, not the model's block.
  EXPECT_NE(g->blocks[0], m.model().BlockAt({3, 4, 5}));
}

TEST(InitialGeometry, ProductsStickToEachOtherButNotToABelt) {
  ModelBuilder m;
  m.Conveyor({0, 0, 0}, U::forward)   // floating conveyor: its own group
      .Product({0, 1, 0}, 3)          // on its belt: not stuck to it
      .Product({1, 1, 0}, 3)          // beside the first product: stuck to it
      .Product({-1, 0, 0}, 4);        // beside the conveyor: stuck to it
  const auto g = m.Build();
  const Group* conveyor = BlockAt(*g, {0, 0, 0})->group;
  const Group* pair = BlockAt(*g, {0, 1, 0})->group;
  // Two fixed blocks would both have a null group and compare equal, so null is ruled out before
  // groups are compared.
  ASSERT_NE(conveyor, nullptr);
  ASSERT_NE(pair, nullptr);
  EXPECT_NE(pair, conveyor);
  EXPECT_EQ(BlockAt(*g, {1, 1, 0})->group, pair);
  EXPECT_EQ(BlockAt(*g, {-1, 0, 0})->group, conveyor);
  // The products at (-1, 0, 0) and (0, 1, 0) meet only along an edge, so nothing joins the
  // conveyor's group to the pair on top.
  EXPECT_EQ(g->ordered_groups.size(), 2u);
}

// The upper product touches no wall itself; it is fixed because it sticks to the lower one, which
// rests on the wall.
TEST(InitialGeometry, AFreeProductOnAWallIsFixed) {
  ModelBuilder m;
  m.Wall({0, 0, 0}).Product({0, 1, 0}, 2).Product({0, 2, 0}, 2);
  const auto g = m.Build();
  ASSERT_EQ(g->blocks.size(), 2u);
  EXPECT_EQ(g->blocks[0]->group, nullptr);
  EXPECT_EQ(g->blocks[1]->group, nullptr);
}

// The test adds only the pusher. Build puts the extension into the same cell, with the same
// rotation but a group of its own, so that it can move away from the pusher.
TEST(InitialGeometry, APusherAndItsExtensionShareACell) {
  ModelBuilder m;
  m.Add<PusherBlock>({0, 0, 0})          // faces forward (+z)
      .Add<PlatformBlock>({0, 0, 1})     // in front: sticks to the extension
      .Add<PlatformBlock>({0, 0, -1});   // behind: sticks to the pusher
  const auto g = m.Build();
  const std::vector<const Block*> cell = BlocksAt(*g, {0, 0, 0});
  ASSERT_EQ(cell.size(), 2u);
  ASSERT_EQ(cell[0]->Tag(), PusherBlock::TAG);  // the pusher comes first
  ASSERT_EQ(cell[1]->Tag(), PusherExtensionBlock::TAG);
  EXPECT_EQ(cell[0]->rotation, cell[1]->rotation);
  EXPECT_NE(cell[0]->group, cell[1]->group);
  EXPECT_EQ(BlockAt(*g, {0, 0, 1})->group, cell[1]->group);
  EXPECT_EQ(BlockAt(*g, {0, 0, -1})->group, cell[0]->group);
  // Groups in the order of their first block: behind, pusher's cell, front.
  ASSERT_EQ(g->ordered_groups.size(), 2u);
  // The platform behind is listed first, and the pusher shares its group, which makes that group
  // 0. The extension then opens group 1, which the platform in front belongs to.
  EXPECT_EQ(GroupIndex(*g, cell[0]->group), 0);
  EXPECT_EQ(GroupIndex(*g, cell[1]->group), 1);
}

TEST(InitialGeometry, ABlockerGetsABlockerExtension) {
  ModelBuilder m;
  m.Wall({0, -1, 0}).Add<BlockerBlock>({0, 0, 0}, Facing(U::right));
  const auto g = m.Build();
  const std::vector<const Block*> cell = BlocksAt(*g, {0, 0, 0});
  ASSERT_EQ(cell.size(), 2u);
  EXPECT_EQ(cell[1]->Tag(), BlockerExtensionBlock::TAG);
  EXPECT_EQ(cell[0]->group, nullptr);       // stuck to the wall below
  EXPECT_NE(cell[1]->group, nullptr);       // the extension still moves
}

// Input and output products are taken out of play and kept in the settings as templates. The
// products at (4, 1, 2) and (5, 1, 2) touch and so form one output, while (9, 1, 0) stands apart
// and forms another.
TEST(InitialGeometry, InputAndOutputProductsBecomeTemplates) {
  ModelBuilder m;
  m.Input({0, 0, 0}, 3)
      .Output({4, 0, 2}, 3)
      .Add<OutputNumberBlock>({5, 0, 2}).Product({5, 1, 2}, 3)  // a two-product output
      .Output({9, 0, 0}, 5)                                      // a second output, first by z
      .Product({2, 3, 0}, 1);                                    // free
  const auto g = m.Build();
  const FixedGeometrySettings& s = *g->settings;
  ASSERT_EQ(s.inputs.size(), 1u);
  ASSERT_EQ(s.inputs[0].input_product.size(), 1u);
  EXPECT_EQ(s.inputs[0].input_product[0]->position, Int3(0, 1, 0));
  ASSERT_EQ(s.outputs.size(), 2u);
  // Numbered by first product in (y, z, x) order: (9, 1, 0) comes before (4, 1, 2).
  EXPECT_EQ(s.outputs[0].output_product[0]->position, Int3(9, 1, 0));
  // Output numbers start at 1, one more than the position in the vector, which leaves 0 for number
  // blocks that belong to no output.
  EXPECT_EQ(s.outputs[0].output_index, 1);
  ASSERT_EQ(s.outputs[1].output_product.size(), 2u);
  EXPECT_EQ(s.outputs[1].output_product[0]->position, Int3(4, 1, 2));
  EXPECT_EQ(s.outputs[1].output_product[1]->position, Int3(5, 1, 2));
  EXPECT_EQ(s.outputs[1].output_index, 2);
  // Only the free product is in play.
  EXPECT_EQ(testing::ProductCells(*g), std::vector<Int3>{Int3(2, 3, 0)});
  // Output number blocks show the output whose products lie on them.
  EXPECT_EQ(static_cast<const OutputNumberBlock*>(BlockAt(*g, {4, 0, 2}))->output_index, 2);
  EXPECT_EQ(static_cast<const OutputNumberBlock*>(BlockAt(*g, {5, 0, 2}))->output_index, 2);
  EXPECT_EQ(static_cast<const OutputNumberBlock*>(BlockAt(*g, {9, 0, 0}))->output_index, 1);
  Int3 min, max;
  m.model().GetBounds(min, max);
  EXPECT_EQ(s.model_bounds_min, min);
  EXPECT_EQ(s.model_bounds_max, max);
  // Unset at cycle zero, which differs from the empty set of counters that a step can leave.
  EXPECT_FALSE(g->current_input_counters.has_value());
  EXPECT_TRUE(g->current_output_tags->empty());
  EXPECT_FALSE(g->ValidCompleteSolution());
}

// The number passes from block to block: (0, 0, 0) gives 1 to (1, 0, 0), which gives it to (2, 0,
// 0). A neighbour turned another way stays at 0, and so does a block that is turned the same way
// but not connected.
TEST(InitialGeometry, OutputNumbersSpreadToNeighboursFacingTheSameWay) {
  ModelBuilder m;
  m.Output({0, 0, 0}, 3)
      .Add<OutputNumberBlock>({1, 0, 0})                      // same down: joins
      .Add<OutputNumberBlock>({2, 0, 0})                      // beside that one: joins too
      .Add<OutputNumberBlock>({-1, 0, 0}, Facing(U::up, U::right))  // on its side: does not
      .Add<OutputNumberBlock>({0, 0, 5});                     // reached by no output
  const auto g = m.Build();
  // The cast is unchecked, so this may only be asked about cells that hold an output number block.
  const auto index = [&](Int3 cell) {
    return static_cast<const OutputNumberBlock*>(BlockAt(*g, cell))->output_index;
  };
  EXPECT_EQ(index({0, 0, 0}), 1);
  EXPECT_EQ(index({1, 0, 0}), 1);
  EXPECT_EQ(index({2, 0, 0}), 1);
  EXPECT_EQ(index({-1, 0, 0}), 0);
  EXPECT_EQ(index({0, 0, 5}), 0);
}

// The middle block touches both outputs. The one at x = 0 is numbered first and claims it, but the
// block under the second output's product keeps its own number 2.
TEST(InitialGeometry, TheFirstOutputToReachANumberBlockKeepsIt) {
  ModelBuilder m;
  m.Output({0, 0, 0}, 3).Add<OutputNumberBlock>({1, 0, 0}).Output({2, 0, 0}, 4);
  const auto g = m.Build();
  EXPECT_EQ(static_cast<const OutputNumberBlock*>(BlockAt(*g, {1, 0, 0}))->output_index, 1);
  EXPECT_EQ(static_cast<const OutputNumberBlock*>(BlockAt(*g, {2, 0, 0}))->output_index, 2);
}

struct ReleaseRateCase {
  const char* name;
  std::vector<uint8_t> input_kinds;                // one input each
  std::vector<std::vector<uint8_t>> output_kinds;  // products of each output (in a row)
  bool with_miller;
  // Zero means that the model keeps its default period.
  int min_input_steps;
  std::vector<int64_t> steps;
  // One value for all inputs of the case, so that their steps can be compared directly.
  int64_t denominator;
};

class ReleaseRates : public ::testing::TestWithParam<ReleaseRateCase> {};

TEST_P(ReleaseRates, FollowWhatTheOutputsNeed) {
  const ReleaseRateCase& c = GetParam();
  ModelBuilder m;
  for (size_t i = 0; i < c.input_kinds.size(); ++i) {
    // Inputs stand three cells apart so that their products do not touch and each stays an input
    // of its own.
    m.Input({static_cast<int>(3 * i), 0, 0}, c.input_kinds[i]);
  }
  for (size_t o = 0; o < c.output_kinds.size(); ++o) {
    for (size_t k = 0; k < c.output_kinds[o].size(); ++k) {
      // Products of one output lie side by side along x and so join into one; separate outputs are
      // three cells apart along z.
      m.Output({static_cast<int>(k), 0, static_cast<int>(10 + 3 * o)}, c.output_kinds[o][k]);
    }
  }
  // The miller touches no other block, so its presence in the model is all that can change the
  // rates.
  if (c.with_miller) m.Add<MillerBlock>({20, 0, 0});
  if (c.min_input_steps != 0) m.MinInputSteps(c.min_input_steps);
  const auto g = m.Build();
  // Fatal, because the loop indexes the inputs by the expected steps.
  ASSERT_EQ(g->settings->inputs.size(), c.steps.size());
  for (size_t i = 0; i < c.steps.size(); ++i) {
    EXPECT_EQ(g->settings->inputs[i].step, c.steps[i]) << "input " << i;
    EXPECT_EQ(g->settings->inputs[i].denominator, c.denominator) << "input " << i;
  }
}

// Each step is the number of products needed of that input's kind, but at least 1. The denominator
// is the largest step times the period, which is 4 unless set. Needing three of one kind and one
// of the other gives steps 3 and 1 over 3 * 4 = 12, so the busier input runs at 3/12, a quarter,
// and the other at 1/12.
INSTANTIATE_TEST_SUITE_P(
    InitialGeometry, ReleaseRates,
    ::testing::Values(
        ReleaseRateCase{"TwoOfAKindFromOneInput", {3}, {{3, 3}}, false, 0, {2}, 8},
        ReleaseRateCase{"OneOfEachKind", {1, 2}, {{1, 2}}, false, 0, {1, 1}, 4},
        ReleaseRateCase{"SetPeriod", {1, 2}, {{1, 2}}, false, 3, {1, 1}, 3},
        ReleaseRateCase{"ThreeAgainstOne", {1, 2}, {{1, 1, 1, 2}}, false, 0, {3, 1}, 12},
        ReleaseRateCase{"UnneededInputKeepsOne", {4}, {{3}}, false, 0, {1}, 4},
        ReleaseRateCase{"MilledCountsAsMillable", {10}, {{11, 11}}, true, 0, {2}, 8},
        ReleaseRateCase{"MilledWithoutAMiller", {10}, {{11, 11}}, false, 0, {1}, 4}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(InitialGeometry, NoInputsNoRates) {
  ModelBuilder m;
  m.Output({0, 0, 0}, 3);
  const auto g = m.Build();
  EXPECT_TRUE(g->settings->inputs.empty());
  EXPECT_EQ(g->settings->outputs.size(), 1u);
}

TEST(UnionFind, HeavierRootWinsAndTiesKeepTheFirst) {
  UnionFind<int> u;
  EXPECT_EQ(u.Union(1, 2), 1);  // tie: the first argument's root
  EXPECT_EQ(u.Union(3, 1), 1);  // 1's set is heavier
  EXPECT_EQ(u.Union(4, 5), 4);
  // The set of 1, 2 and 3 outweighs that of 4 and 5, so 1 stays the root although 4 comes first in
  // the call.
  EXPECT_EQ(u.Union(4, 2), 1);
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(u.FindRep(i), 1);
  // An element that was never joined to another represents itself.
  EXPECT_EQ(u.FindRep(9), 9);
  EXPECT_EQ(u.Union(2, 5), 1);  // already one set
}

TEST(LineMesh, EachSegmentIsAQuadOfZeroWidth) {
  // A vertex that no index refers to makes no segment, so the mesh counts as empty.
  const LineMesh empty({Vec3(0.0f)}, {});
  EXPECT_FALSE(empty.NonEmpty());
  const LineMesh mesh({Vec3(1, 0, 0), Vec3(1, 2, 0)}, {0, 1});
  ASSERT_TRUE(mesh.NonEmpty());
  // Both ends are doubled in place, which gives the quad no width of its own. Vertices 0 and 1 are
  // the start, 2 and 3 the end.
  EXPECT_EQ(mesh.l_vertices,
            (std::vector<Vec3>{Vec3(1, 0, 0), Vec3(1, 0, 0), Vec3(1, 2, 0), Vec3(1, 2, 0)}));
  // The first three components hold the segment's direction, (1, 2, 0) minus (1, 0, 0) = (0, 2,
  // 0), negated for the second vertex of each pair.
  EXPECT_EQ(mesh.l_uvs, (std::vector<Vec4>{Vec4(0, 2, 0, 1), Vec4(0, -2, 0, -1),
                                           Vec4(0, 2, 0, -1.25f), Vec4(0, -2, 0, 1.25f)}));
  // The two triangles share the diagonal from vertex 0 to vertex 3 and together cover the quad.
  EXPECT_EQ(mesh.l_triangles, (std::vector<int>{0, 1, 3, 0, 3, 2}));
}

// Names are looked up by the enum's numeric value, so the array and the enum must keep the same
// order.
TEST(Geometry, FxNames) {
  EXPECT_EQ(FX_NAMES[static_cast<size_t>(Fx::Weld)], "Fx Weld");
  EXPECT_EQ(FX_NAMES[static_cast<size_t>(Fx::PusherStop)], "Fx Pusher Stop");
  EXPECT_EQ(FX_NAMES[static_cast<size_t>(Fx::Rotate)], "Fx Rotate");
}

}  // namespace
}  // namespace quillmar
