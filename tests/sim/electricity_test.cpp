/*
 * Builds small geometries around a sensor, takes a single step in all but one test, and checks
 * which cells end up in the electricity set, which beams the electricity mesh holds and which
 * laser sounds are played. Power starts at a sensor that sees something, passes to conduits beside
 * it and travels on along the beams that powered conduits send out. Most tests write the geometry
 * by hand, because fixed blocks, group movement and last cycle's electricity can then be set
 * directly. The parameterized suites keep their inputs and expected results in case tables next to
 * the test body.
 */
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
using testing::Segments;
using testing::SoundsOf;
using U = UnitVector3Int;
using testing::Segment;

// What the sensor finds in the cell it looks into. The two extension values differ in where the
// pusher stands: one cell further on, or in the extension's own cell.
enum class InFront { Nothing, Wall, Product, FixedBlock, ExtendedExtension, RetractedExtension };

struct SensorCase {
  // Becomes the last part of the test's name through the generator lambda, so within a suite it
  // must be unique and free of spaces and punctuation.
  const char* name;
  InFront in_front;
  bool powered;
};

class SensorView : public ::testing::TestWithParam<SensorCase> {};

// The sensor at the origin looks right, so (1, 0, 0) is the cell that decides. A sensor counts as
// powered when its own cell is in the electricity set after the step.
TEST_P(SensorView, SeesEveryBlockButALoneExtension) {
  const SensorCase& c = GetParam();
  HandGeometry h;
  h.Add<SensorBlock>({0, 0, 0}, HandGeometry::kFixed, Looking(U::right));
  const Int3 front{1, 0, 0};
  switch (c.in_front) {
    case InFront::Nothing:
      break;
    case InFront::Wall:
      h.Wall(front);
      break;
    case InFront::Product:
      h.Product(front, 3, h.Group());
      break;
    case InFront::FixedBlock:
      h.Add<PlatformBlock>(front, HandGeometry::kFixed);
      break;
    case InFront::ExtendedExtension:
      // The pusher looks back at the sensor from (2, 0, 0), so only its extension reaches into (1,
      // 0, 0). That extension alone must not trigger the sensor.
      h.Add<PusherBlock>({2, 0, 0}, HandGeometry::kFixed, Looking(U::left));
      h.Add<PusherExtensionBlock>(front, h.Group(), Looking(U::left));
      break;
    case InFront::RetractedExtension:
      // Here the pusher shares the cell with its extension, and that is enough to power the
      // sensor.
      h.Add<PusherBlock>(front, HandGeometry::kFixed, Looking(U::right));
      h.Add<PusherExtensionBlock>(front, h.Group(), Looking(U::right));
      break;
  }
  const auto g1 = Geometry::ComputeNextStep(*h.Build());
  EXPECT_EQ(g1->electricity.contains({0, 0, 0}), c.powered);
}

INSTANTIATE_TEST_SUITE_P(Electricity, SensorView,
                         ::testing::Values(SensorCase{"Nothing", InFront::Nothing, false},
                                           SensorCase{"Wall", InFront::Wall, true},
                                           SensorCase{"Product", InFront::Product, true},
                                           SensorCase{"FixedBlock", InFront::FixedBlock, true},
                                           SensorCase{"ExtendedExtension",
                                                      InFront::ExtendedExtension, false},
                                           SensorCase{"RetractedExtensionInItsPusher",
                                                      InFront::RetractedExtension, true}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// A sensor at the origin that always sees the wall below it.
void AddPoweredSensor(HandGeometry& h) {
  // Looking down from (0, 0, 0) the sensor sees (0, -1, 0), so the wall has to be exactly there.
  // Tests that call this put nothing else in either cell.
  h.Wall({0, -1, 0});
  h.Add<SensorBlock>({0, 0, 0}, HandGeometry::kFixed, Looking(U::down));
}

struct NeighbourCase {
  const char* name;
  U second_facing;
  bool second_powered;
};

class ConduitNeighbours : public ::testing::TestWithParam<NeighbourCase> {};

// The first conduit looks up and so touches the sensor with a side, which lets power in. The
// second touches no sensor and lies on no beam, so it can only be powered by the first.
TEST_P(ConduitNeighbours, PowerNeverEntersAConduitsFront) {
  const NeighbourCase& c = GetParam();
  HandGeometry h;
  AddPoweredSensor(h);
  h.Add<ConduitBlock>({1, 0, 0}, HandGeometry::kFixed, Looking(U::up));
  h.Add<ConduitBlock>({2, 0, 0}, HandGeometry::kFixed, Looking(c.second_facing));
  // Conduits hand power to conduits only, not to the pusher beside them.
  h.Add<PusherBlock>({1, 0, 1}, HandGeometry::kFixed, Looking(U::forward));
  h.Add<PusherExtensionBlock>({1, 0, 1}, h.Group(), Looking(U::forward));
  const auto g1 = Geometry::ComputeNextStep(*h.Build());
  EXPECT_TRUE(g1->electricity.contains({0, 0, 0}));
  EXPECT_TRUE(g1->electricity.contains({1, 0, 0}));
  EXPECT_EQ(g1->electricity.contains({2, 0, 0}), c.second_powered);
  // The pusher at (1, 0, 1) touches the powered conduit and still gets nothing; BeamHits shows
  // that a beam does power a pusher.
  EXPECT_FALSE(g1->electricity.contains({1, 0, 1}));
  // Each powered conduit adds one segment, so the count also proves that an unpowered second
  // conduit sends out no beam.
  EXPECT_EQ(Segments(g1->electricity_mesh).size(), c.second_powered ? 2u : 1u);
}

// From (2, 0, 0), left points at the first conduit in (1, 0, 0), so in that case the front is the
// touching face and power is refused.
INSTANTIATE_TEST_SUITE_P(Electricity, ConduitNeighbours,
                         ::testing::Values(NeighbourCase{"FacingTheFirst", U::left, false},
                                           NeighbourCase{"BackToTheFirst", U::right, true},
                                           NeighbourCase{"SideToTheFirst", U::forward, true}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

enum class Target { Conduit, Pusher, Platform };

struct BeamCase {
  const char* name;
  Target target;
  // Not read for a platform, which is why that case can pass U::zero.
  U target_facing;
  bool target_powered;
};

class BeamHits : public ::testing::TestWithParam<BeamCase> {};

// The conduit above the sensor looks right, so its beam runs along y = 1 from x = 0 through two
// empty cells to the target at x = 3. The near face of that cell is half a cell before its centre,
// at 2.5, whether or not the target takes power.
TEST_P(BeamHits, ABeamStopsAtTheFirstBlockAndPowersItUnlessItHitsAFront) {
  const BeamCase& c = GetParam();
  HandGeometry h;
  AddPoweredSensor(h);
  h.Add<ConduitBlock>({0, 1, 0}, HandGeometry::kFixed, Looking(U::right));
  const Int3 target{3, 1, 0};
  int extension_group = -1;
  switch (c.target) {
    case Target::Conduit:
      h.Add<ConduitBlock>(target, HandGeometry::kFixed, Looking(c.target_facing));
      break;
    case Target::Pusher:
      h.Add<PusherBlock>(target, HandGeometry::kFixed, Looking(c.target_facing));
      extension_group = h.Group();
      h.Add<PusherExtensionBlock>(target, extension_group, Looking(c.target_facing));
      break;
    case Target::Platform:
      h.Add<PlatformBlock>(target, HandGeometry::kFixed);
      break;
  }
  h.Add<PlatformBlock>({5, 1, 0}, HandGeometry::kFixed);  // never reached
  const auto g1 = Geometry::ComputeNextStep(*h.Build());
  EXPECT_TRUE(g1->electricity.contains({0, 1, 0}));
  EXPECT_EQ(g1->electricity.contains(target), c.target_powered);
  // Only the first segment is compared, since a powered target conduit adds a beam of its own.
  const std::vector<Segment> segments = Segments(g1->electricity_mesh);
  // Must be fatal: the next check reads element zero, which an empty vector does not have.
  ASSERT_FALSE(segments.empty());
  // From the conduit's cell to the face the beam hits.
  EXPECT_EQ(segments[0], Segment(At(0, 1, 0), At(2.5f, 1, 0)));
  // The extension starts in the pusher's cell and is pushed out in the very step that powers the
  // pusher. Looking down from (3, 1, 0), it must then stand at (3, 0, 0).
  if (c.target == Target::Pusher) {
    const Block* extension = BlocksAt(*g1, target + static_cast<Int3>(c.target_facing)).front();
    EXPECT_NE(dynamic_cast<const PusherExtensionBlock*>(extension), nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(Electricity, BeamHits,
                         ::testing::Values(BeamCase{"ConduitFront", Target::Conduit, U::left,
                                                    false},
                                           BeamCase{"ConduitBack", Target::Conduit, U::right, true},
                                           BeamCase{"ConduitSide", Target::Conduit, U::up, true},
                                           BeamCase{"PusherBack", Target::Pusher, U::down, true},
                                           BeamCase{"Platform", Target::Platform, U::zero, false}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

struct OpenBeamCase {
  const char* name;
  U facing;
  // Away from the beam's line, as at (7, 5, 5), the block only widens the model's bounds; on the
  // line, as at (60, 1, 0), the beam hits it.
  std::optional<Int3> far_block;
  // For a beam that hits nothing, x is the bound plus two cells walked plus 10000, all in the
  // beam's direction. A bound of 7 gives 7 + 2 + 10000 = 10009, and -100 to the left gives -10102.
  Vec3 end;
};

class OpenBeams : public ::testing::TestWithParam<OpenBeamCase> {};

TEST_P(OpenBeams, EndFarBeyondTheLastCellWalked) {
  const OpenBeamCase& c = GetParam();
  HandGeometry h;
  AddPoweredSensor(h);
  h.Add<ConduitBlock>({0, 1, 0}, HandGeometry::kFixed, Looking(c.facing));
  if (c.far_block) h.Add<PlatformBlock>(*c.far_block, HandGeometry::kFixed);
  const auto g1 = Geometry::ComputeNextStep(*h.Build());
  // Comparing the whole list also proves that there is exactly one beam.
  EXPECT_EQ(Segments(g1->electricity_mesh), (std::vector<Segment>{{At(0, 1, 0), c.end}}));
}

INSTANTIATE_TEST_SUITE_P(
    Electricity, OpenBeams,
    ::testing::Values(
        // The walk goes two cells past the bounds of the model.
        OpenBeamCase{"Right", U::right, std::nullopt, At(10002, 1, 0)},
        OpenBeamCase{"Left", U::left, std::nullopt, At(-10002, 1, 0)},
        OpenBeamCase{"BoundsWidenedByABlock", U::right, Int3{7, 5, 5}, At(10009, 1, 0)},
        OpenBeamCase{"FarBounds", U::right, Int3{100, 5, 5}, At(10102, 1, 0)},
        OpenBeamCase{"FarBoundsBackwards", U::left, Int3{-100, 5, 5}, At(-10102, 1, 0)},
        // A block far along the line stops the beam however long the walk.
        OpenBeamCase{"FarHit", U::right, Int3{60, 1, 0}, At(59.5f, 1, 0)},
        OpenBeamCase{"FarHitBackwards", U::left, Int3{-60, 1, 0}, At(-59.5f, 1, 0)}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Electricity, OnlyANewlyPoweredConduitPlaysItsLaser) {
  // A sensor on a wall watching the floor, with a conduit on its side.
  ModelBuilder m;
  m.Wall({-1, 0, 0}).Wall({0, -1, 0});
  m.Add<SensorBlock>({0, 0, 0}, Looking(U::down)).Add<ConduitBlock>({0, 0, 1}, Looking(U::up));
  const auto g0 = m.Build();
  const auto g1 = Geometry::ComputeNextStep(*g0);
  // Nothing was powered at cycle zero, so the first step counts the conduit as newly powered.
  EXPECT_EQ(SoundsOf(*g1, Fx::Laser), (std::vector<Vec3>{At(0, 0, 1)}));
  const auto g2 = Geometry::ComputeNextStep(*g1);
  EXPECT_TRUE(g2->electricity.contains({0, 0, 1}));
  // The conduit had power in g1 too, so the second step is silent although its beam is still
  // drawn.
  EXPECT_TRUE(SoundsOf(*g2, Fx::Laser).empty());
  EXPECT_EQ(Segments(g2->electricity_mesh).size(), 1u);
}

TEST(Electricity, AConduitMovedSincePoweredIsStillAtItsPreviousCell) {
  // A conduit coasting right stood one cell to its left last cycle; whether
  // it plays its laser depends on the power of that cell.
  auto lasers_when_powered_at = [](Int3 powered_last_cycle) {
    HandGeometry h;
    AddPoweredSensor(h);
    // The group's movement is that of the previous cycle, so the conduit now at (1, 0, 0) was at
    // (0, 0, 0) then.
    h.Add<ConduitBlock>({1, 0, 0}, h.Group(U::right), Looking(U::up));
    // Stands in for the power left by the last cycle, so it has to be set before the step reads
    // it.
    h.geometry().electricity.insert(powered_last_cycle);
    return SoundsOf(*Geometry::ComputeNextStep(*h.Build()), Fx::Laser).size();
  };
  EXPECT_EQ(lasers_when_powered_at({0, 0, 0}), 0u);
  // Power in the conduit's present cell does not count, because the conduit was not there last
  // cycle; it is treated as newly powered and plays its laser.
  EXPECT_EQ(lasers_when_powered_at({1, 0, 0}), 1u);
}

}  // namespace
}  // namespace quillmar
