#include <gtest/gtest.h>

#include "sim/fixture.h"
#include "sim/geometry_updater.h"

namespace quillmar {
namespace {

using testing::BlockAt;
using testing::ModelBuilder;
using U = UnitVector3Int;

TEST(Step, AGroupNothingMovesIsCopiedInPlace) {
  ModelBuilder m;
  m.Wall({0, 0, 0}).Conveyor({0, 1, 0}, U::right).Add<PlatformBlock>({5, 5, 5});
  const auto g0 = m.Build();
  const auto g1 = Geometry::ComputeNextStep(*g0);
  // The fixed conveyor is the very same object; the platform is a new copy.
  EXPECT_EQ(BlockAt(*g1, {0, 1, 0}), BlockAt(*g0, {0, 1, 0}));
  const Block* platform = BlockAt(*g1, {5, 5, 5});
  ASSERT_NE(platform, nullptr);
  EXPECT_NE(platform, BlockAt(*g0, {5, 5, 5}));
  ASSERT_EQ(g1->ordered_groups.size(), 1u);
  EXPECT_EQ(platform->group, g1->ordered_groups[0]);
  EXPECT_EQ(platform->group->movement, U::zero);
  // What a step shares with the cycle before.
  EXPECT_EQ(g1->walls, g0->walls);
  EXPECT_EQ(g1->settings, g0->settings);
  EXPECT_EQ(g1->current_output_tags, g0->current_output_tags);
  ASSERT_TRUE(g1->current_input_counters.has_value());
  EXPECT_TRUE(g1->current_input_counters->empty());
  EXPECT_FALSE(g1->is_invalid);
}

TEST(Step, FinalBlocksFollowTheOrderInWhichGroupsWereDecided) {
  // The platform low down is listed first at cycle zero but decided last
  // (nothing moves it); the product is decided earlier by its belt.
  ModelBuilder m;
  m.Wall({0, 0, 0}).Conveyor({0, 1, 0}, U::right).Product({0, 2, 0}, 3).Add<PlatformBlock>(
      {9, -5, 0});
  const auto g0 = m.Build();
  ASSERT_EQ(g0->blocks.size(), 3u);
  EXPECT_EQ(g0->blocks[0]->position, Int3(9, -5, 0));
  const auto g1 = Geometry::ComputeNextStep(*g0);
  ASSERT_EQ(g1->blocks.size(), 3u);
  EXPECT_EQ(g1->blocks[0]->Tag(), ConveyorBlock::TAG);  // fixed blocks come first
  EXPECT_EQ(g1->blocks[1]->position, Int3(1, 2, 0));   // pushed by the belt
  EXPECT_EQ(g1->blocks[2]->position, Int3(9, -5, 0));  // left to AddImmobileGroups
}

TEST(Step, TheGeometryOfCycleZeroIsNeverChanged) {
  ModelBuilder m;
  m.Wall({0, 0, 0}).Conveyor({0, 1, 0}, U::right).Product({0, 2, 0}, 3);
  const auto g0 = m.Build();
  const auto g1 = Geometry::ComputeNextStep(*g0);
  const auto g1_again = Geometry::ComputeNextStep(*g0);
  EXPECT_EQ(BlockAt(*g0, {0, 2, 0})->group->movement, U::zero);
  EXPECT_EQ(testing::ProductCells(*g1), testing::ProductCells(*g1_again));
}

TEST(Step, AssertionsAndMissingKeysHaveTheirOwnMessages) {
  EXPECT_THROW(
      {
        try {
          GeometryUpdater::Assert(false);
        } catch (const std::exception& e) {
          EXPECT_STREQ(e.what(), "Assertion failed in GeometryUpdater");
          throw;
        }
      },
      GeometryUpdaterAssertion);

  // An extension block with nothing behind it: the look-up of its pusher fails.
  Geometry lonely;
  auto* extension = static_cast<Block*>(PusherExtensionBlock().Dup1(lonely.arena()));
  extension->group = lonely.NewGroup();
  lonely.AddBlock(extension);
  EXPECT_THROW(Geometry::ComputeNextStep(lonely), KeyNotFoundError);

  // With a block behind it that is no pusher.
  auto* platform = static_cast<Block*>(PlatformBlock().Dup1(lonely.arena()));
  platform->position = {0, 0, -1};
  lonely.AddBlock(platform);
  EXPECT_THROW(
      {
        try {
          Geometry::ComputeNextStep(lonely);
        } catch (const MissingPusherError& e) {
          EXPECT_STREQ(e.what(), "no pusher from pusherextensionblock");
          throw;
        }
      },
      MissingPusherError);
}

TEST(Step, ABlockWhoseGroupIsNotListedFailsTheStep) {
  Geometry g;
  auto* platform = static_cast<Block*>(PlatformBlock().Dup1(g.arena()));
  platform->group = g.MakeGroup();  // not in ordered_groups
  g.AddBlock(platform);
  EXPECT_THROW(Geometry::ComputeNextStep(g), GeometryUpdaterAssertion);
}

TEST(Step, TwoBlocksInOneCellFailTheStep) {
  Geometry g;
  for (int i = 0; i < 2; ++i) {
    auto* platform = static_cast<Block*>(PlatformBlock().Dup1(g.arena()));
    g.AddBlock(platform);
  }
  EXPECT_THROW(Geometry::ComputeNextStep(g), DuplicateKeyError);
}

TEST(Step, PhasesRunInTheirTableOrder) {
  const char* expected[] = {"MakeComputeGroups", "SendOutputs",       "PropagateElectricity",
                            "ApplyWelders",      "PrepareMoves",      "ApplyPushers",
                            "ApplyRotators",     "ApplyConveyors",    "ApplyInertia",
                            "AddImmobileGroups", "ApplyEviscerators", "ApplyMillers",
                            "AddFinalRotations", "AddOrderedGroups"};
  ASSERT_EQ(GeometryUpdater::kPhases.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_STREQ(GeometryUpdater::kPhases[i].name, expected[i]);
  }
}

}  // namespace
}  // namespace quillmar
