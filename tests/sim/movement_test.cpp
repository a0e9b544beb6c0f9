#include <gtest/gtest.h>

#include "sim/fixture.h"
#include "sim/geometry_updater.h"

namespace quillmar {
namespace {

using testing::BlockAt;
using testing::BlocksAt;
using testing::Facing;
using testing::ModelBuilder;
using testing::Steps;
using U = UnitVector3Int;

// A welder whose underside faces left does not stick to a block on its left:
// a separate group that can be pushed from there.
const RotationInt kDownLeft = Facing(U::forward, U::right);
const RotationInt kDownRight = Facing(U::forward, U::left);

TEST(Pushing, ABeltDragsTheGroupsInFront) {
  ModelBuilder m;
  m.Wall({0, 0, 0})
      .Conveyor({0, 1, 0}, U::right)
      .Product({0, 2, 0}, 3)
      // Sensors looking left refuse that face too, and weld nothing.
      .Add<SensorBlock>({1, 2, 0}, Facing(U::left))
      .Add<SensorBlock>({2, 2, 0}, Facing(U::left));
  const auto g0 = m.Build();
  ASSERT_EQ(g0->ordered_groups.size(), 3u);
  const auto g1 = Geometry::ComputeNextStep(*g0);
  ASSERT_EQ(g1->blocks.size(), 4u);
  // Copies in the order of the push set: the group asked about first.
  EXPECT_EQ(g1->blocks[1]->position, Int3(1, 2, 0));
  EXPECT_EQ(g1->blocks[2]->position, Int3(2, 2, 0));
  EXPECT_EQ(g1->blocks[3]->position, Int3(3, 2, 0));
  for (const Group* group : g1->ordered_groups) EXPECT_EQ(group->movement, U::right);
}

TEST(Pushing, AFixedBlockInFrontOfOneBlockStopsTheWholeGroup) {
  ModelBuilder m;
  m.Wall({0, 0, 0})
      .Conveyor({0, 1, 0}, U::right)
      .Product({0, 2, 0}, 3)
      .Product({0, 3, 0}, 3)
      .Add<ArrowBlock>({1, 3, 0});  // fixed, sticks to nothing: in front of the upper product
  const auto g1 = Geometry::ComputeNextStep(*m.Build());
  EXPECT_EQ(testing::ProductCells(*g1), (std::vector<Int3>{{0, 2, 0}, {0, 3, 0}}));
  EXPECT_EQ(g1->ordered_groups[0]->movement, U::zero);
}

TEST(Inertia, GroupsKeepMovingTogetherUntilAStandingGroupIsInFront) {
  // A belt starts a product and a welder; the welder reaches a second welder
  // at rest in the next cycle.
  ModelBuilder m;
  m.Wall({0, 0, 0})
      .Conveyor({0, 1, 0}, U::right)
      .Product({0, 2, 0}, 3)
      .Add<WelderBlock>({1, 2, 0}, kDownLeft)
      .Add<WelderBlock>({4, 2, 0}, kDownLeft);
  const auto g1 = Steps(m.Build(), 1);
  ASSERT_NE(BlockAt(*g1, {2, 2, 0}), nullptr);
  const auto g2 = Geometry::ComputeNextStep(*g1);
  // Coasting: the product has no belt under it any more.
  EXPECT_NE(BlockAt(*g2, {2, 2, 0}), nullptr);
  EXPECT_NE(BlockAt(*g2, {3, 2, 0}), nullptr);
  EXPECT_EQ(BlockAt(*g2, {2, 2, 0})->group->movement, U::right);
  const auto g3 = Geometry::ComputeNextStep(*g2);
  // The welder at rest stops both in inertia mode.
  EXPECT_NE(BlockAt(*g3, {2, 2, 0}), nullptr);
  EXPECT_NE(BlockAt(*g3, {3, 2, 0}), nullptr);
  EXPECT_NE(BlockAt(*g3, {4, 2, 0}), nullptr);
  for (const Group* group : g3->ordered_groups) EXPECT_EQ(group->movement, U::zero);
  // And they stay stopped.
  const auto g4 = Geometry::ComputeNextStep(*g3);
  for (const Group* group : g4->ordered_groups) EXPECT_EQ(group->movement, U::zero);
}

TEST(Inertia, ARowMovesTogetherWhateverItsOrder) {
  // Moving left, the leading welder comes first in the group order.
  ModelBuilder m;
  m.Wall({5, 0, 0})
      .Conveyor({5, 1, 0}, U::left)
      .Product({5, 2, 0}, 3)
      .Add<WelderBlock>({4, 2, 0}, kDownRight);
  const auto g1 = Steps(m.Build(), 1);
  ASSERT_NE(BlockAt(*g1, {3, 2, 0}), nullptr);
  const auto g2 = Geometry::ComputeNextStep(*g1);
  EXPECT_NE(BlockAt(*g2, {2, 2, 0}), nullptr);
  EXPECT_NE(BlockAt(*g2, {3, 2, 0}), nullptr);
  for (const Group* group : g2->ordered_groups) EXPECT_EQ(group->movement, U::left);
}

TEST(Inertia, ACellLeftSidewaysCannotBeEntered) {
  // A is started right, B up; in the next cycle B coasts up out of the cell
  // A coasts into. B comes first in the group order.
  ModelBuilder m;
  m.Wall({0, 0, 0})
      .Conveyor({0, 1, 0}, U::right)
      .Product({0, 2, 0}, 3)  // A
      .Wall({3, 0, 0})
      .Add<ConveyorBlock>({3, 1, 0}, Facing(U::up, U::left))  // carries (2, 1, 0) up
      .Product({2, 1, 0}, 4);                                 // B
  const auto g1 = Steps(m.Build(), 1);
  ASSERT_NE(BlockAt(*g1, {1, 2, 0}), nullptr);
  ASSERT_NE(BlockAt(*g1, {2, 2, 0}), nullptr);
  const auto g2 = Geometry::ComputeNextStep(*g1);
  EXPECT_NE(BlockAt(*g2, {2, 3, 0}), nullptr);
  const Block* a = BlockAt(*g2, {1, 2, 0});
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->group->movement, U::zero);
}

TEST(Pushing, APusherTakesItsExtensionAlong) {
  // A floating pusher on a belt's face, with a platform stuck to its front.
  ModelBuilder m;
  m.Wall({0, 0, 0})
      .Conveyor({0, 1, 0}, U::right)
      .Add<PusherBlock>({0, 2, 0})
      .Add<PlatformBlock>({0, 2, 1});
  const auto g0 = m.Build();
  ASSERT_EQ(g0->ordered_groups.size(), 2u);
  const auto g1 = Geometry::ComputeNextStep(*g0);
  const std::vector<const Block*> cell = BlocksAt(*g1, {1, 2, 0});
  ASSERT_EQ(cell.size(), 2u);
  EXPECT_EQ(cell[0]->Tag(), PusherBlock::TAG);
  EXPECT_EQ(cell[1]->Tag(), PusherExtensionBlock::TAG);
  EXPECT_NE(BlockAt(*g1, {1, 2, 1}), nullptr);
  // And again from a geometry whose extension shares the pusher's cell.
  const auto g2 = Geometry::ComputeNextStep(*g1);
  EXPECT_EQ(BlocksAt(*g2, {2, 2, 0}).size(), 2u);
}

TEST(Pushing, AnExtensionOfAFixedPusherNeverMoves) {
  // The platform in front sticks to the extension; its pusher stands on a wall.
  ModelBuilder m;
  m.Wall({0, 0, 0})
      .Add<PusherBlock>({0, 1, 0})
      .Add<PlatformBlock>({0, 1, 1})
      .Wall({0, -1, 1})
      .Add<ConveyorBlock>({0, 0, 1}, Facing(U::right, U::up));  // under the platform
  const auto g0 = m.Build();
  ASSERT_EQ(g0->ordered_groups.size(), 1u);
  const auto g1 = Geometry::ComputeNextStep(*g0);
  EXPECT_NE(BlockAt(*g1, {0, 1, 1}), nullptr);
  EXPECT_EQ(BlockAt(*g1, {0, 1, 1})->group->movement, U::zero);
  EXPECT_EQ(BlocksAt(*g1, {0, 1, 0}).size(), 2u);
}

struct PushAllowedCase {
  const char* name;
  bool inertia;
  bool allowed;
  size_t push_groups;  // 0: the group moves alone
};

class PushAllowedModes : public ::testing::TestWithParam<PushAllowedCase> {};

// A product with a welder at rest in front of it, asked to move right.
TEST_P(PushAllowedModes, AStandingGroupIsDraggedOnlyOutsideInertia) {
  const PushAllowedCase& c = GetParam();
  ModelBuilder m;
  m.Product({0, 5, 0}, 3).Add<WelderBlock>({1, 5, 0}, kDownLeft);
  const auto g0 = m.Build();
  GeometryUpdater updater(*g0);
  updater.MakeComputeGroups();
  GeometryUpdater::ComputeGroup* product = updater.ComputeGroupByInitialPos({0, 5, 0});
  const GeometryUpdater::PushGroups* set = nullptr;
  EXPECT_EQ(updater.PushAllowed(product, U::right, set, c.inertia), c.allowed);
  EXPECT_EQ(set == nullptr ? 0u : set->size(), c.push_groups);
  // Nothing was decided by asking.
  for (const auto* cg : updater.compute_groups) EXPECT_FALSE(cg->final_group_done);
  // Moving away from the welder needs nobody's help.
  EXPECT_TRUE(updater.PushAllowed(product, U::left, set, c.inertia));
  EXPECT_EQ(set, nullptr);
  EXPECT_FALSE(updater.PushAllowed(product, U::zero, set, c.inertia));
}

INSTANTIATE_TEST_SUITE_P(Pushing, PushAllowedModes,
                         ::testing::Values(PushAllowedCase{"Conveyor", false, true, 2},
                                           PushAllowedCase{"Inertia", true, false, 0}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Pushing, MoveGroupNowTwiceNeedsTheSameMove) {
  ModelBuilder m;
  m.Add<PlatformBlock>({0, 5, 0});
  const auto g0 = m.Build();
  GeometryUpdater updater(*g0);
  updater.MakeComputeGroups();
  GeometryUpdater::ComputeGroup* cg = updater.compute_groups.at(0);
  updater.MoveGroupNow(cg, U::up);
  updater.MoveGroupNow(cg, U::up);  // no-op
  EXPECT_EQ(updater.final->blocks.size(), 1u);
  EXPECT_THROW(updater.MoveGroupNow(cg, U::down), GeometryUpdaterAssertion);
  // A decided group is not pushed again.
  const GeometryUpdater::PushGroups* set = nullptr;
  EXPECT_FALSE(updater.PushAllowed(cg, U::up, set, false));
  // Where its block went.
  EXPECT_EQ(updater.FinalMovement(*g0->blocks[0]), Int3(0, 6, 0));
}

// A pusher (or blocker) facing forward at (0, 5, 0) in one group, with its
// extension pushed out to (0, 5, 1) in another: a state no model of cycle
// zero has, written by hand. No cell is powered.
class ExtendedPusher {
 public:
  explicit ExtendedPusher(bool blocker) {
    pusher_ = blocker ? std::unique_ptr<PusherBlock>(new BlockerBlock)
                      : std::make_unique<PusherBlock>();
    extension_ = blocker ? std::unique_ptr<PusherExtensionBlock>(new BlockerExtensionBlock)
                         : std::make_unique<PusherExtensionBlock>();
    pusher_->position = {0, 5, 0};
    pusher_->group = g_.NewGroup();
    extension_->position = {0, 5, 1};
    extension_->group = g_.NewGroup();
    g_.AddBlock(pusher_.get());
    g_.AddBlock(extension_.get());
    updater_ = std::make_unique<GeometryUpdater>(g_);
    updater_->MakeComputeGroups();
  }

  GeometryUpdater& updater() { return *updater_; }
  GeometryUpdater::ComputeGroup* pusher_group() { return updater_->compute_groups.at(0); }
  GeometryUpdater::ComputeGroup* extension_group() { return updater_->compute_groups.at(1); }

 private:
  Geometry g_;
  std::unique_ptr<PusherBlock> pusher_;
  std::unique_ptr<PusherExtensionBlock> extension_;
  std::unique_ptr<GeometryUpdater> updater_;
};

TEST(Pushing, AnExtensionAboutToRetractNeedsNoCellToMoveBack) {
  // Unpowered, the pusher pulls its extension back into its own cell.
  ExtendedPusher setup(/*blocker=*/false);
  GeometryUpdater& u = setup.updater();
  ASSERT_EQ(u.GetPusherExtensionGroup(*AsBlock<PusherBlock>(u.initial.blocks[0])),
            setup.extension_group());
  const GeometryUpdater::PushGroups* set = nullptr;
  for (const bool inertia : {false, true}) {
    EXPECT_TRUE(u.PushAllowed(setup.extension_group(), U::back, set, inertia));
    EXPECT_EQ(set, nullptr);  // the pusher's group is not dragged
  }
  // Any other move of the extension takes the pusher along, and the other
  // way round; moving the pusher back lets its extension retract with it.
  EXPECT_TRUE(u.PushAllowed(setup.extension_group(), U::right, set, false));
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(*set, (GeometryUpdater::PushGroups{setup.extension_group(), setup.pusher_group()}));
  EXPECT_TRUE(u.PushAllowed(setup.pusher_group(), U::back, set, false));
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(*set, (GeometryUpdater::PushGroups{setup.pusher_group(), setup.extension_group()}));
  // Forward, both go on together: the pusher enters the cell its extension leaves.
  EXPECT_TRUE(u.PushAllowed(setup.extension_group(), U::forward, set, false));
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->size(), 2u);

  // Retracting, the extension ends in its pusher's cell, which names the pusher.
  u.Push(setup.extension_group(), U::back, false);
  u.MoveGroupNow(setup.pusher_group(), U::zero);
  Block* const* cell = u.final_block_and_wall_positions.Find({0, 5, 0});
  ASSERT_NE(cell, nullptr);
  EXPECT_TRUE(IsPusher(*cell));
  EXPECT_TRUE(u.final_extension_blocks_positions.Contains({0, 5, 0}));
}

TEST(Pushing, AnExtendedBlockerExtensionStaysWithItsBlocker) {
  // Unpowered, a blocker wants its extension out: moving it back is not its
  // own motion and takes the blocker along.
  ExtendedPusher setup(/*blocker=*/true);
  GeometryUpdater& u = setup.updater();
  const GeometryUpdater::PushGroups* set = nullptr;
  EXPECT_TRUE(u.PushAllowed(setup.extension_group(), U::back, set, false));
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(*set, (GeometryUpdater::PushGroups{setup.extension_group(), setup.pusher_group()}));
  // In inertia mode the blocker, standing still, cannot be dragged.
  EXPECT_FALSE(u.PushAllowed(setup.extension_group(), U::back, set, true));
  EXPECT_EQ(set, nullptr);
}

}  // namespace
}  // namespace quillmar
