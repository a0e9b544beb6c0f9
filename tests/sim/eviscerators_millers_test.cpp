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
using testing::CellCentreOf;
using testing::HandGeometry;
using testing::Looking;
using testing::ModelBuilder;
using testing::ProductCells;
using testing::SoundsOf;
using U = UnitVector3Int;

struct BeltCase {
  const char* name;
  Int3 product;
  std::vector<Int3> products_after;
  std::vector<Vec3> eviscerated_at;
};

class FixedEviscerator : public ::testing::TestWithParam<BeltCase> {};

TEST_P(FixedEviscerator, CatchesAProductEnteringOrLeavingTheCellInFront) {
  // A belt along x under an eviscerator that hangs from the ceiling over
  // the belt's middle cell, looking down.
  const BeltCase& c = GetParam();
  ModelBuilder m;
  m.Walls({0, 0, 0}, {4, 0, 0}).Wall({2, 4, 0});
  for (int x = 0; x <= 4; ++x) m.Conveyor({x, 1, 0}, U::right);
  m.Add<EvisceratorBlock>({2, 3, 0}, Looking(U::down)).Product(c.product, 3);
  const auto g1 = Geometry::ComputeNextStep(*m.Build());
  EXPECT_EQ(ProductCells(*g1), c.products_after);
  std::vector<Vec3> eviscerated;
  for (const Block* b : g1->eviscerated_blocks) eviscerated.push_back(CellCentreOf(b));
  EXPECT_EQ(eviscerated, c.eviscerated_at);
  EXPECT_EQ(SoundsOf(*g1, Fx::Eviscerate), c.eviscerated_at);
  // A product destroyed whole takes its group with it.
  EXPECT_EQ(g1->ordered_groups.size(), c.products_after.size());
}

INSTANTIATE_TEST_SUITE_P(Eviscerators, FixedEviscerator,
                         ::testing::Values(BeltCase{"Entering", {1, 2, 0}, {}, {At(2, 2, 0)}},
                                           BeltCase{"Leaving", {2, 2, 0}, {}, {At(3, 2, 0)}},
                                           BeltCase{"Past", {3, 2, 0}, {{4, 2, 0}}, {}}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Eviscerators, TheRestOfABarFallsApartInPlace) {
  // A bar of three rides belts forward under an eviscerator that takes its
  // middle cube. Two loose products are listed before and after the bar.
  ModelBuilder m;
  m.Walls({1, 0, 0}, {3, 0, 1}).Wall({2, 4, 1});
  for (int x = 1; x <= 3; ++x) m.Conveyor({x, 1, 0}, U::forward).Conveyor({x, 1, 1}, U::forward);
  m.Product({1, 2, 0}, 3).Product({2, 2, 0}, 3).Product({3, 2, 0}, 3);
  m.Add<EvisceratorBlock>({2, 3, 1}, Looking(U::down));
  m.Product({-5, 0, -5}, 4).Product({9, 9, 9}, 4);
  const auto g0 = m.Build();
  ASSERT_EQ(g0->ordered_groups.size(), 3u);

  const auto g1 = Geometry::ComputeNextStep(*g0);
  ASSERT_EQ(g1->eviscerated_blocks.size(), 1u);
  EXPECT_EQ(g1->eviscerated_blocks[0]->position, Int3(2, 2, 1));
  EXPECT_EQ(BlockAt(*g1, {2, 2, 1}), nullptr);
  // The pieces take the bar's place, in the order of its blocks, and keep
  // its movement.
  const Group* left = BlockAt(*g1, {1, 2, 1})->group;
  const Group* right = BlockAt(*g1, {3, 2, 1})->group;
  ASSERT_EQ(g1->ordered_groups.size(), 4u);
  EXPECT_EQ(g1->ordered_groups[0], BlockAt(*g1, {-5, 0, -5})->group);
  EXPECT_EQ(g1->ordered_groups[1], left);
  EXPECT_EQ(g1->ordered_groups[2], right);
  EXPECT_EQ(g1->ordered_groups[3], BlockAt(*g1, {9, 9, 9})->group);
  EXPECT_EQ(left->movement, U::forward);
  EXPECT_EQ(right->movement, U::forward);
  // Each piece goes its own way from now on.
  const auto g2 = Geometry::ComputeNextStep(*g1);
  EXPECT_NE(BlockAt(*g2, {1, 2, 2})->group, BlockAt(*g2, {3, 2, 2})->group);
}

struct MotionCase {
  const char* name;
  U eviscerator_inertia;
  Int3 product;
  U product_inertia;
  bool destroyed;
};

class MovingEviscerator : public ::testing::TestWithParam<MotionCase> {};

TEST_P(MovingEviscerator, SparesOnlyAProductTravellingBesideIt) {
  // The eviscerator starts at the origin looking right; both coast.
  const MotionCase& c = GetParam();
  HandGeometry h;
  h.Add<EvisceratorBlock>({0, 1, 0}, h.Group(c.eviscerator_inertia), Looking(U::right));
  h.Product(c.product, 3, h.Group(c.product_inertia));
  const auto g1 = Geometry::ComputeNextStep(*h.Build());
  EXPECT_EQ(g1->eviscerated_blocks.size(), c.destroyed ? 1u : 0u);
  EXPECT_EQ(ProductCells(*g1).size(), c.destroyed ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Eviscerators, MovingEviscerator,
    ::testing::Values(
        // Ends in the cell that was in front: it moved along.
        MotionCase{"AlongsideIntoTheFrontCell", U::forward, {1, 1, -1}, U::forward, false},
        MotionCase{"PushingIt", U::right, {1, 1, 0}, U::right, true},
        MotionCase{"InFrontAndMovingAlong", U::forward, {1, 1, 0}, U::forward, true},
        MotionCase{"LeavingTheFrontOfAStandingOne", U::zero, {1, 1, 0}, U::forward, true},
        MotionCase{"EnteringTheFrontOfAStandingOne", U::zero, {2, 1, 0}, U::left, true},
        MotionCase{"ComingUpToAStandingOne", U::forward, {1, 1, 1}, U::zero, true},
        MotionCase{"MeetingOneComingBack", U::forward, {1, 1, 2}, U::back, true},
        MotionCase{"OutOfReach", U::zero, {2, 1, 0}, U::zero, false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Eviscerators, PiecesFollowTheBlockOrderAndEnterAnExtensionOnlyByItsFace) {
  // A blocker holds out its extension with three products welded to it; the
  // eviscerator takes the one at (2, 1, 1). The product beside the extension
  // touches it only by the extension's side.
  auto pieces = [](bool side_product_first) {
    HandGeometry h;
    h.Add<BlockerBlock>({0, 1, 0}, HandGeometry::kFixed, Looking(U::right));
    const int held = h.Group();
    if (side_product_first) h.Product({1, 1, 1}, 3, held);
    h.Add<BlockerExtensionBlock>({1, 1, 0}, held, Looking(U::right));
    h.Product({2, 1, 0}, 3, held);
    h.Product({2, 1, 1}, 3, held);
    if (!side_product_first) h.Product({1, 1, 1}, 3, held);
    h.Add<EvisceratorBlock>({2, 2, 1}, HandGeometry::kFixed, Looking(U::down));
    const auto g1 = Geometry::ComputeNextStep(*h.Build());
    EXPECT_EQ(g1->eviscerated_blocks.size(), 1u);
    return g1;
  };
  // From the extension the search reaches the side product.
  const auto one = pieces(false);
  EXPECT_EQ(one->ordered_groups.size(), 1u);
  EXPECT_EQ(BlockAt(*one, {1, 1, 1})->group, BlockAt(*one, {2, 1, 0})->group);
  // From the side product it cannot step into the extension's side.
  const auto two = pieces(true);
  ASSERT_EQ(two->ordered_groups.size(), 2u);
  EXPECT_EQ(two->ordered_groups[0], BlockAt(*two, {1, 1, 1})->group);
  EXPECT_EQ(two->ordered_groups[1], BlockAt(*two, {2, 1, 0})->group);
}

struct MillCase {
  const char* name;
  uint8_t kind;
  uint8_t kind_after;
  bool milled;
};

class Millers : public ::testing::TestWithParam<MillCase> {};

TEST_P(Millers, MillOnlyMillableKindsAndSetTheirOrientation) {
  const MillCase& c = GetParam();
  HandGeometry h;
  const RotationInt miller_facing = Looking(U::down);
  h.Add<MillerBlock>({0, 2, 0}, HandGeometry::kFixed, miller_facing);
  const RotationInt turned = Looking(U::right);
  h.Product({0, 1, 0}, c.kind, h.Group(), turned);
  const auto g1 = Geometry::ComputeNextStep(*h.Build());
  const auto* product = dynamic_cast<const ProductBlock*>(BlockAt(*g1, {0, 1, 0}));
  ASSERT_NE(product, nullptr);
  EXPECT_EQ(product->kind, c.kind_after);
  // Forward is the miller's back, right its down.
  EXPECT_EQ(product->rotation,
            c.milled ? RotationInt(miller_facing.back(), miller_facing.down()) : turned);
  EXPECT_EQ(g1->eviscerated_blocks, c.milled
                                        ? std::vector<Block*>{const_cast<ProductBlock*>(product)}
                                        : std::vector<Block*>{});
  EXPECT_EQ(SoundsOf(*g1, Fx::Eviscerate).size(), c.milled ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Millers, Millers,
                         ::testing::Values(MillCase{"TenToEleven", 10, 11, true},
                                           MillCase{"ZeroToSeven", 0, 7, true},
                                           MillCase{"AlreadyMilled", 11, 11, false},
                                           MillCase{"AlreadyMilledSeven", 7, 7, false},
                                           MillCase{"NotMillable", 3, 3, false}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Millers, DestroyedCubesAreListedBeforeMilledOnes) {
  // The miller comes first in the block list, the eviscerator after it.
  HandGeometry h;
  h.Add<MillerBlock>({0, 2, 0}, HandGeometry::kFixed, Looking(U::down));
  h.Add<EvisceratorBlock>({5, 2, 0}, HandGeometry::kFixed, Looking(U::down));
  h.Product({0, 1, 0}, ProductBlock::KIND_MILLABLE_1, h.Group());
  h.Product({5, 1, 0}, 3, h.Group());
  const auto g1 = Geometry::ComputeNextStep(*h.Build());
  ASSERT_EQ(g1->eviscerated_blocks.size(), 2u);
  EXPECT_EQ(g1->eviscerated_blocks[0]->position, Int3(5, 1, 0));
  EXPECT_EQ(g1->eviscerated_blocks[1]->position, Int3(0, 1, 0));
}

}  // namespace
}  // namespace quillmar
