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
using testing::BlocksAt;
using testing::HandGeometry;
using testing::Looking;
using testing::ModelBuilder;
using testing::ProductCells;
using testing::SoundsOf;
using U = UnitVector3Int;

// The cell of the one extension in a geometry.
Int3 ExtensionCell(const Geometry& g) {
  for (const Block* b : g.blocks) {
    if (dynamic_cast<const PusherExtensionBlock*>(b) != nullptr) return b->position;
  }
  ADD_FAILURE() << "no extension";
  return {};
}

struct ExtensionCase {
  const char* name;
  bool blocker;
  bool powered;
  bool extended;
  U extension_inertia;  // how it moved in the previous cycle
  bool wall_in_front;
  Int3 extension_after;
  std::vector<Fx> sounds;
};

class ExtensionMoves : public ::testing::TestWithParam<ExtensionCase> {};

TEST_P(ExtensionMoves, PowerDecidesWhetherTheExtensionGoesOutOrIn) {
  const ExtensionCase& c = GetParam();
  HandGeometry h;
  const Int3 machine{0, 1, 0};
  const RotationInt facing = Looking(U::right);
  if (c.blocker) {
    h.Add<BlockerBlock>(machine, HandGeometry::kFixed, facing);
  } else {
    h.Add<PusherBlock>(machine, HandGeometry::kFixed, facing);
  }
  const Int3 extension = c.extended ? Int3{1, 1, 0} : machine;
  const int group = h.Group(c.extension_inertia);
  if (c.blocker) {
    h.Add<BlockerExtensionBlock>(extension, group, facing);
  } else {
    h.Add<PusherExtensionBlock>(extension, group, facing);
  }
  if (c.powered) {
    // A sensor behind the machine sees the wall below it.
    h.Wall({0, 0, -1});
    h.Add<SensorBlock>({0, 1, -1}, HandGeometry::kFixed, Looking(U::down));
  }
  if (c.wall_in_front) h.Wall(extension + Int3{1, 0, 0});

  const auto g1 = Geometry::ComputeNextStep(*h.Build());
  EXPECT_EQ(ExtensionCell(*g1), c.extension_after);
  std::vector<Fx> sounds;
  for (const SoundEffect& s : g1->sound_effects) {
    if (s.sound_name == Fx::Laser) continue;
    sounds.push_back(s.sound_name);
    EXPECT_EQ(s.position, At(0, 1, 0));  // at the machine
  }
  EXPECT_EQ(sounds, c.sounds);
}

INSTANTIATE_TEST_SUITE_P(
    Pushers, ExtensionMoves,
    ::testing::Values(
        ExtensionCase{"PusherIdle", false, false, false, U::zero, false, {0, 1, 0}, {}},
        ExtensionCase{"PusherExtends", false, true, false, U::zero, false, {1, 1, 0}, {Fx::Push}},
        ExtensionCase{
            "PusherRetracts", false, false, true, U::zero, false, {0, 1, 0}, {Fx::Retract}},
        ExtensionCase{"PusherStaysOut", false, true, true, U::zero, false, {1, 1, 0}, {}},
        ExtensionCase{
            "BlockerExtendsUnpowered", true, false, false, U::zero, false, {1, 1, 0}, {Fx::Push}},
        ExtensionCase{
            "BlockerRetractsPowered", true, true, true, U::zero, false, {0, 1, 0}, {Fx::Retract}},
        ExtensionCase{"BlockerStaysInPowered", true, true, false, U::zero, false, {0, 1, 0}, {}},
        // An extension that moved last cycle and rests now stops with a sound.
        ExtensionCase{"StopsOut", false, true, true, U::right, false, {1, 1, 0}, {Fx::PusherStop}},
        ExtensionCase{"StopsIn", false, false, false, U::left, false, {0, 1, 0}, {Fx::PusherStop}},
        ExtensionCase{
            "BlockedAfterMoving", false, true, false, U::left, true, {0, 1, 0}, {Fx::PusherStop}},
        ExtensionCase{"BlockedAtRest", false, true, false, U::zero, true, {0, 1, 0}, {}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Pushers, AMovingPusherMakesNoStopSound) {
  // Pusher and extension coasted right together last cycle; they stop
  // against a wall.
  HandGeometry h;
  const int body = h.Group(U::right);
  const int extension = h.Group(U::right);
  h.Add<PusherBlock>({0, 1, 0}, body, Looking(U::right));
  h.Add<PusherExtensionBlock>({0, 1, 0}, extension, Looking(U::right));
  h.Wall({1, 1, 0});
  const auto g1 = Geometry::ComputeNextStep(*h.Build());
  EXPECT_TRUE(g1->sound_effects.empty());
}

TEST(Pushers, AnExtensionPushesWhatItsGroupHoldsAndWhatStandsInFront) {
  // Powered: a sensor on the pusher watches the floor. A product sticks to
  // the extension's face and a second one stands in front of it.
  ModelBuilder m;
  m.Walls({0, 0, -1}, {0, 0, 0});
  m.Add<PusherBlock>({0, 1, 0}, Looking(U::right))
      .Add<SensorBlock>({0, 1, -1}, Looking(U::down))
      .Product({1, 1, 0}, 3);
  auto h = m.Build();
  const Group* held = BlockAt(*h, {1, 1, 0})->group;
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(ExtensionCell(*h), Int3(0, 1, 0));

  const auto g1 = Geometry::ComputeNextStep(*h);
  EXPECT_EQ(ExtensionCell(*g1), Int3(1, 1, 0));
  EXPECT_EQ(ProductCells(*g1), (std::vector<Int3>{{2, 1, 0}}));
  // The product is the extension's: one group moved.
  EXPECT_EQ(BlockAt(*g1, {2, 1, 0})->group, BlocksAt(*g1, {1, 1, 0}).front()->group);
  EXPECT_EQ(SoundsOf(*g1, Fx::Push), (std::vector<Vec3>{At(0, 1, 0)}));
  const auto g2 = Geometry::ComputeNextStep(*g1);
  EXPECT_EQ(ProductCells(*g2), (std::vector<Int3>{{2, 1, 0}}));
  EXPECT_EQ(SoundsOf(*g2, Fx::PusherStop), (std::vector<Vec3>{At(0, 1, 0)}));
  EXPECT_TRUE(Geometry::ComputeNextStep(*g2)->sound_effects.size() == 0u);
}

TEST(Pushers, ASensorOnABeltPushesAProductOffAndLetsTheExtensionBack) {
  // A belt carries a product forward along x = 1. A sensor over the belt's
  // last cell powers, through a conduit beam, a pusher beside that cell.
  ModelBuilder m;
  m.Walls({1, 0, -3}, {1, 0, 0}).Wall({0, 1, 0}).Wall({1, 4, 0}).Wall({-1, 3, 0});
  for (int z = -3; z <= 0; ++z) m.Conveyor({1, 1, z}, U::forward);
  m.Product({1, 2, -3}, 3);
  m.Add<PusherBlock>({0, 2, 0}, Looking(U::right))
      .Add<SensorBlock>({1, 3, 0}, Looking(U::down))
      .Add<ConduitBlock>({0, 3, 0}, Looking(U::down));
  auto g = Geometry::ComputeNextStep(*m.Build());
  for (int step = 2; step <= 3; ++step) g = Geometry::ComputeNextStep(*g);
  ASSERT_EQ(ProductCells(*g), (std::vector<Int3>{{1, 2, 0}}));
  EXPECT_TRUE(g->electricity.empty());

  // The sensor sees it: the pusher wins over the belt.
  g = Geometry::ComputeNextStep(*g);
  EXPECT_TRUE(g->electricity.contains({0, 2, 0}));
  EXPECT_EQ(testing::Segments(g->electricity_mesh),
            (std::vector<std::pair<Vec3, Vec3>>{{At(0, 3, 0), At(0, 2.5f, 0)}}));
  EXPECT_EQ(ProductCells(*g), (std::vector<Int3>{{2, 2, 0}}));
  EXPECT_EQ(ExtensionCell(*g), Int3(1, 2, 0));
  EXPECT_EQ(SoundsOf(*g, Fx::Push).size(), 1u);

  // It cannot see the extension: the pusher pulls it back while the
  // product coasts on.
  g = Geometry::ComputeNextStep(*g);
  EXPECT_TRUE(g->electricity.empty());
  EXPECT_EQ(ExtensionCell(*g), Int3(0, 2, 0));
  EXPECT_EQ(ProductCells(*g), (std::vector<Int3>{{3, 2, 0}}));
  EXPECT_EQ(SoundsOf(*g, Fx::Retract).size(), 1u);
}

TEST(Pushers, TwoExtensionsOnOneProduct) {
  // Blockers without power both want to extend against one product.
  auto run = [](bool same_direction) {
    HandGeometry h;
    h.Add<BlockerBlock>({0, 1, 0}, HandGeometry::kFixed, Looking(U::right));
    h.Add<BlockerExtensionBlock>({0, 1, 0}, h.Group(), Looking(U::right));
    const int product = h.Group();
    h.Product({1, 1, 0}, 3, product);
    if (same_direction) {
      h.Add<BlockerBlock>({0, 1, 1}, HandGeometry::kFixed, Looking(U::right));
      h.Add<BlockerExtensionBlock>({0, 1, 1}, h.Group(), Looking(U::right));
      h.Product({1, 1, 1}, 3, product);
    } else {
      h.Add<BlockerBlock>({1, 0, 0}, HandGeometry::kFixed, Looking(U::up));
      h.Add<BlockerExtensionBlock>({1, 0, 0}, h.Group(), Looking(U::up));
    }
    return Geometry::ComputeNextStep(*h.Build());
  };
  // The first in list order moves the product; the second cannot enter the
  // cell the product left sideways.
  const auto crossing = run(false);
  EXPECT_EQ(ProductCells(*crossing), (std::vector<Int3>{{2, 1, 0}}));
  EXPECT_EQ(BlocksAt(*crossing, {1, 0, 0}).size(), 2u);  // blocker and its extension
  EXPECT_EQ(SoundsOf(*crossing, Fx::Push).size(), 1u);
  // Pushing the same way, both go out.
  const auto parallel = run(true);
  EXPECT_EQ(ProductCells(*parallel), (std::vector<Int3>{{2, 1, 0}, {2, 1, 1}}));
  EXPECT_EQ(BlocksAt(*parallel, {0, 1, 1}).size(), 1u);
  EXPECT_EQ(BlocksAt(*parallel, {1, 1, 1}).size(), 1u);
  EXPECT_EQ(SoundsOf(*parallel, Fx::Push).size(), 2u);
}

TEST(Pushers, AnExtensionWithoutItsPusherEndsTheStep) {
  HandGeometry h;
  h.Add<PusherExtensionBlock>({1, 1, 0}, h.Group(), Looking(U::right));
  h.Add<PlatformBlock>({0, 1, 0}, HandGeometry::kFixed);  // behind it, not a pusher
  try {
    Geometry::ComputeNextStep(*h.Build());
    ADD_FAILURE() << "the step went on";
  } catch (const MissingPusherError& e) {
    EXPECT_STREQ(e.what(), "no pusher from pusherextensionblock");
  }
  // With nothing at all behind it, the look-up itself fails.
  HandGeometry alone;
  alone.Add<PusherExtensionBlock>({1, 1, 0}, alone.Group(), Looking(U::right));
  EXPECT_THROW(Geometry::ComputeNextStep(*alone.Build()), KeyNotFoundError);
}

}  // namespace
}  // namespace quillmar
