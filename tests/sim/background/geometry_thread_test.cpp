#include "sim/background/geometry_thread.h"

#include <gtest/gtest.h>

#include <vector>

#include "sim/background/wait_for.h"
#include "sim/fixture.h"

namespace quillmar {
namespace {

using testing::Facing;
using testing::ModelBuilder;
using testing::WaitFor;
using U = UnitVector3Int;

// An input releasing kind 3 to the right onto belts that end at an output
// expecting output_kind.
std::shared_ptr<const Geometry> BeltLine(uint8_t output_kind) {
  ModelBuilder m;
  m.Walls({0, -1, 0}, {4, -1, 0})
      .Add<InputConveyorBlock>({0, 0, 0}, Facing(U::right))
      .Product({0, 1, 0}, 3)
      .Conveyor({1, 0, 0}, U::right)
      .Conveyor({2, 0, 0}, U::right)
      .Conveyor({3, 0, 0}, U::right)
      .Output({4, 0, 0}, output_kind);
  return m.Build();
}

// What a cycle shows: its blocks' tags and cells, credits and output tags.
std::vector<int64_t> Summary(const Geometry& g) {
  std::vector<int64_t> summary;
  for (const Block* b : g.blocks) {
    summary.insert(summary.end(), {b->Tag(), b->position.x, b->position.y, b->position.z});
  }
  summary.push_back(-1000);
  if (g.current_input_counters) {
    summary.insert(summary.end(), g.current_input_counters->begin(),
                   g.current_input_counters->end());
  }
  summary.insert(summary.end(), g.current_output_tags->begin(), g.current_output_tags->end());
  return summary;
}

TEST(GeometryThread, DeliversTheStepsOfTheRunInOrder) {
  const auto initial = BeltLine(3);
  GeomThread thread(initial);
  auto expected = initial;
  for (int cycle = 1; cycle <= 30; ++cycle) {
    expected = Geometry::ComputeNextStep(*expected);
    GeomThread::GeometryPtr geom;
    ASSERT_TRUE(WaitFor([&] { return thread.TryGetNextGeometry(geom); })) << cycle;
    EXPECT_EQ(Summary(*geom), Summary(*expected)) << cycle;
  }
  thread.Stop();
  EXPECT_TRUE(WaitFor([&] { return thread.Finished(); }));
  EXPECT_FALSE(thread.Failure());
}

TEST(GeometryThread, EndsAfterTheFirstWrongDelivery) {
  // The first product reaches the output wanting kind 4 in cycle 4 and is
  // judged wrong in the step to cycle 5.
  GeomThread thread(BeltLine(4));
  ASSERT_TRUE(WaitFor([&] { return thread.Finished(); }));
  std::vector<GeomThread::GeometryPtr> delivered;
  for (GeomThread::GeometryPtr geom; thread.TryGetNextGeometry(geom);) delivered.push_back(geom);
  ASSERT_EQ(delivered.size(), 5u);
  EXPECT_TRUE(delivered.back()->is_invalid);
  EXPECT_FALSE(delivered[3]->is_invalid);
  EXPECT_FALSE(thread.Failure());
}

}  // namespace
}  // namespace quillmar
