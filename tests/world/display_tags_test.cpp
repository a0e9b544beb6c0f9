/*
 * Checks which display tag World::DisplayTag picks for a block, given the Geometry of the moment.
 * Sensors and conduits look up electricity, output numbers index the current tags, rotators look
 * up their cell, and products use their own number alone. Blocks are set up by hand, without
 * running a simulation.
 */
#include <gtest/gtest.h>

#include "world/world.h"
#include "sim/blocks.h"

namespace quillmar {
namespace {

// A sensor and a conduit that moved forward into (0, 0, 1) this cycle: they
// show the electricity of the cell they stood in during the step.
TEST(DisplayTags, SensorsAndConduitsShowTheElectricityOfTheirOldPosition) {
  // The old position is the present one minus the group's move: (0, 0, 1) - (0, 0, 1) = (0, 0, 0).
  // The blocks hold a plain pointer to this group, so it must outlive its use.
  Group moved{UnitVector3Int::forward};
  SensorBlock sensor;
  ConduitBlock conduit;
  for (Block* b : std::initializer_list<Block*>{&sensor, &conduit}) {
    b->position = Int3(0, 0, 1);
    b->group = &moved;
  }
  struct Case {
    const char* what;
    std::vector<Int3> powered;
    int sensor_tag, conduit_tag;
  };
  // The plain TAG means opposite things here: a sensor shows it when powered, a conduit when not.
  const std::vector<Case> cases{
      {"old position powered", {Int3(0, 0, 0)}, SensorBlock::TAG, ConduitBlock::TAG_ACTIVE},
      {"only the new position powered", {Int3(0, 0, 1)}, SensorBlock::TAG_INACTIVE, ConduitBlock::TAG},
      {"nothing powered", {}, SensorBlock::TAG_INACTIVE, ConduitBlock::TAG},
  };
  for (const Case& c : cases) {
    Geometry geom;
    for (const Int3 p : c.powered) geom.electricity.insert(p);
    EXPECT_EQ(World::DisplayTag(sensor, geom), c.sensor_tag) << c.what;
    EXPECT_EQ(World::DisplayTag(conduit, geom), c.conduit_tag) << c.what;
  }
}

TEST(DisplayTags, OutputNumbersShowTheirCurrentTagOr23OutsideTheArray) {
  Geometry geom;
  geom.current_output_tags = std::make_shared<const std::vector<int32_t>>(std::vector<int32_t>{0, 15, 24});
  OutputNumberBlock output;
  struct Case {
    int output_index;
    int tag;
  };
  // Index 1 reads 15, and index 2 reads the entry shown as TAGX. Index 3 is just past the end and
  // -1 before the start, so both fall back to TAG, as does index 0.
  for (const Case c : {Case{1, 15}, Case{2, OutputNumberBlock::TAGX}, Case{3, OutputNumberBlock::TAG},
                       Case{0, OutputNumberBlock::TAG}, Case{-1, OutputNumberBlock::TAG}}) {
    output.output_index = c.output_index;
    EXPECT_EQ(World::DisplayTag(output, geom), c.tag) << "output index " << c.output_index;
  }
  // The array is shared and may be null, so even an index that was valid before must give the
  // fallback.
  geom.current_output_tags = nullptr;
  output.output_index = 1;
  EXPECT_EQ(World::DisplayTag(output, geom), OutputNumberBlock::TAG) << "no tags yet";
}

TEST(DisplayTags, RotatorsShowTheGeometrysRotationTagAtTheirCell) {
  Geometry geom;
  RotatorBlock turning, glowing, idle;
  turning.position = Int3(1, 0, 0);
  glowing.position = Int3(2, 0, 0);
  idle.position = Int3(3, 0, 0);
  // The idle rotator gets no entry on purpose: a cell missing from the map shows the plain TAG.
  geom.rotations[turning.position] = RotatorBlock::TAG_ACTIVE;
  geom.rotations[glowing.position] = RotatorBlock::TAG_AFTERGLOW;
  EXPECT_EQ(World::DisplayTag(turning, geom), RotatorBlock::TAG_ACTIVE);
  EXPECT_EQ(World::DisplayTag(glowing, geom), RotatorBlock::TAG_AFTERGLOW);
  EXPECT_EQ(World::DisplayTag(idle, geom), RotatorBlock::TAG);
  // Product tags count down from 127, so product 3 shows 124.
  ProductBlock product(3);
  EXPECT_EQ(World::DisplayTag(product, geom), 127 - 3);
}

}  // namespace
}  // namespace quillmar
