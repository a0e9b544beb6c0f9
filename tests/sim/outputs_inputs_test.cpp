#include <gtest/gtest.h>

#include "sim/fixture.h"
#include "sim/geometry_updater.h"

namespace quillmar {
namespace {

using testing::BlockAt;
using testing::Facing;
using testing::ModelBuilder;
using testing::ProductCells;
using testing::Steps;
using U = UnitVector3Int;

// An input at (0, 0, 0) releasing to the right, belts along x and then
// forward, and an output at (3, 0, 2): a product released in step s reaches
// the output's cell in step s + 4 and is judged in step s + 5.
ModelBuilder PathLevel(uint8_t input_kind, uint8_t output_kind,
                       RotationInt input_rotation = RotationInt::identity) {
  ModelBuilder m;
  m.Walls({0, -1, 0}, {3, -1, 2})
      .Add<InputConveyorBlock>({0, 0, 0}, Facing(U::right))
      .Product({0, 1, 0}, input_kind, input_rotation)
      .Conveyor({1, 0, 0}, U::right)
      .Conveyor({2, 0, 0}, U::right)
      .Conveyor({3, 0, 0}, U::forward)
      .Conveyor({3, 0, 1}, U::forward)
      .Output({3, 0, 2}, output_kind);
  return m;
}

std::vector<int32_t> Tags(const Geometry& g) { return *g.current_output_tags; }

std::vector<Fx> Sounds(const Geometry& g) {
  std::vector<Fx> sounds;
  for (const SoundEffect& s : g.sound_effects) sounds.push_back(s.sound_name);
  return sounds;
}

TEST(Outputs, CorrectProductsCountDownToComplete) {
  auto g = PathLevel(3, 3).Build();
  ASSERT_EQ(g->settings->inputs[0].denominator, 4);
  g = Steps(g, 5);
  EXPECT_TRUE(Tags(*g).empty());
  // On the output, not judged yet; the next release is on its way.
  EXPECT_EQ(ProductCells(*g), (std::vector<Int3>{{3, 1, 2}, {1, 1, 0}}));
  g = Steps(g, 1);
  EXPECT_EQ(Tags(*g), (std::vector<int32_t>{23, 22}));
  EXPECT_EQ(Sounds(*g), std::vector<Fx>{Fx::Output});
  EXPECT_EQ(g->sound_effects[0].position, Vec3(3, 1, 2));
  EXPECT_EQ(ProductCells(*g).size(), 1u);  // only the next one, on its way
  EXPECT_FALSE(g->ValidCompleteSolution());

  int cycle = 6;
  while (!g->ValidCompleteSolution() && cycle < 100) {
    g = Steps(g, 1);
    ++cycle;
  }
  EXPECT_EQ(cycle, 42);
  EXPECT_EQ(Tags(*g), (std::vector<int32_t>{23, 13}));
  // Further correct products are still taken in; the tag stays.
  g = Steps(g, 4);
  EXPECT_EQ(Tags(*g), (std::vector<int32_t>{23, 13}));
  EXPECT_EQ(Sounds(*g), std::vector<Fx>{Fx::Output});
  EXPECT_TRUE(g->ValidCompleteSolution());
  EXPECT_FALSE(g->is_invalid);
}

TEST(Outputs, AWrongProductStaysAndMarksTheGeometryOnce) {
  auto g = Steps(PathLevel(4, 3).Build(), 6);
  EXPECT_EQ(Tags(*g), (std::vector<int32_t>{23, 24}));
  EXPECT_TRUE(g->is_invalid);
  EXPECT_EQ(Sounds(*g), std::vector<Fx>{Fx::IncorrectOutput});
  const Block* held = BlockAt(*g, {3, 1, 2});
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->group->movement, U::zero);

  g = Steps(g, 1);
  EXPECT_EQ(Tags(*g), (std::vector<int32_t>{23, 24}));
  EXPECT_FALSE(g->is_invalid);
  EXPECT_TRUE(g->sound_effects.empty());
  EXPECT_NE(BlockAt(*g, {3, 1, 2}), nullptr);
  EXPECT_FALSE(g->ValidCompleteSolution());
}

struct RotationCase {
  const char* name;
  RotationInt input_rotation;
  bool with_definitions;
  int32_t tag;
};

class OutputRotations : public ::testing::TestWithParam<RotationCase> {};

TEST_P(OutputRotations, AreJudgedByTheProductDefinitions) {
  const RotationCase& c = GetParam();
  // Kind 3 is accepted only in the exact orientation the output shows.
  auto definitions = std::make_shared<std::vector<ProductDefinition>>(13);
  (*definitions)[3].rotationMask = ~(uint64_t{1} << 13);
  const auto g = Steps(PathLevel(3, 3, c.input_rotation)
                         .Build(c.with_definitions ? definitions : nullptr),
                     6);
  EXPECT_EQ(Tags(*g), (std::vector<int32_t>{23, c.tag}));
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, OutputRotations,
    ::testing::Values(RotationCase{"SameOrientation", RotationInt::identity, true, 22},
                      RotationCase{"TurnedWithDefinitions", Facing(U::right), true, 24},
                      RotationCase{"TurnedWithoutDefinitions", Facing(U::right), false, 22}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Outputs, RotationIsAcceptableFallsBackToTheMissingKind) {
  auto definitions = std::make_shared<std::vector<ProductDefinition>>(13);
  (*definitions)[ProductBlock::KIND_MISSING].rotationMask = ~uint64_t{0};
  const RotationInt id = RotationInt::identity;
  EXPECT_TRUE(GeometryUpdater::RotationIsAcceptable(nullptr, 40, id, id));
  EXPECT_TRUE(GeometryUpdater::RotationIsAcceptable(definitions, 3, id, Facing(U::left)));
  EXPECT_FALSE(GeometryUpdater::RotationIsAcceptable(definitions, 40, id, id));

  // A table without the entry of missing kinds fails with a message.
  const auto short_table = std::make_shared<std::vector<ProductDefinition>>(4);
  EXPECT_TRUE(GeometryUpdater::RotationIsAcceptable(short_table, 3, id, Facing(U::left)));
  try {
    GeometryUpdater::RotationIsAcceptable(short_table, 5, id, id);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "no product definition for kind 5");
  }
}

TEST(Outputs, AGroupPartlyOffTheOutputIsNotJudged) {
  // The input releases a bar of two; the output expects one.
  ModelBuilder m = PathLevel(3, 3);
  m.Product({0, 1, -1}, 3);
  auto g = m.Build();
  ASSERT_EQ(g->settings->inputs[0].input_product.size(), 2u);
  g = Steps(g, 8);
  EXPECT_TRUE(Tags(*g).empty());
  EXPECT_FALSE(g->is_invalid);
}

TEST(Outputs, TheTagArrayGrowsToTheJudgedOutput) {
  // Two outputs that nothing reaches are numbered before the one at the path.
  ModelBuilder m = PathLevel(3, 3);
  m.Output({10, 0, -5}, 3).Output({12, 0, -5}, 3);
  auto g = m.Build();
  ASSERT_EQ(g->settings->outputs.size(), 3u);
  ASSERT_EQ(g->settings->outputs[2].output_product[0]->position, Int3(3, 1, 2));
  g = Steps(g, 6);
  EXPECT_EQ(Tags(*g), (std::vector<int32_t>{23, 23, 23, 22}));
  g = Steps(g, 36);
  EXPECT_EQ(Tags(*g), (std::vector<int32_t>{23, 23, 23, 13}));
  EXPECT_FALSE(g->ValidCompleteSolution());  // outputs 1 and 2 never got anything
}

// The stored credits of the only input, step by step.
std::vector<int64_t> Credits(std::shared_ptr<const Geometry> g, int steps) {
  std::vector<int64_t> credits;
  for (int i = 0; i < steps; ++i) {
    g = Geometry::ComputeNextStep(*g);
    credits.push_back(g->current_input_counters->at(0));
  }
  return credits;
}

TEST(Inputs, FireStepTimesPerDenominator) {
  ModelBuilder m;
  m.Add<InputConveyorBlock>({0, 0, 0}, Facing(U::right)).Product({0, 1, 0}, 3).MinInputSteps(3);
  const auto g0 = m.Build();
  ASSERT_EQ(g0->settings->inputs[0].step, 1);
  ASSERT_EQ(g0->settings->inputs[0].denominator, 3);
  EXPECT_EQ(Credits(g0, 7), (std::vector<int64_t>{-2, -1, 0, -2, -1, 0, -2}));
  // Each release is carried off by the input's belt in the same step; it is
  // decided by the belt, before the older products that coast.
  const auto g7 = Steps(g0, 7);
  EXPECT_EQ(ProductCells(*g7), (std::vector<Int3>{{1, 1, 0}, {7, 1, 0}, {4, 1, 0}}));
}

TEST(Inputs, ExtrudedMetalStartsReadyAndIsHeldWhileTheInputIsIdle) {
  ModelBuilder m;
  m.Add<InputConveyorBlock>({0, 0, 0}, Facing(U::right))
      .Product({0, 1, 0}, ProductBlock::KIND_EXTRUDED_METAL)
      .MinInputSteps(3);
  const auto g0 = m.Build();
  EXPECT_EQ(Credits(g0, 5), (std::vector<int64_t>{0, -2, -1, 0, -2}));
  // Released in steps 1 and 2; the second welds to the first at once and
  // the bar stays on the input until step 4. The cube of step 5 joins the
  // bar, which has more cubes and so keeps its place in the block list.
  const std::vector<std::vector<Int3>> expected = {
      {{1, 1, 0}},
      {{0, 1, 0}, {1, 1, 0}},
      {{0, 1, 0}, {1, 1, 0}},
      {{1, 1, 0}, {2, 1, 0}},
      {{1, 1, 0}, {2, 1, 0}, {0, 1, 0}},
  };
  auto g = g0;
  for (size_t step = 0; step < expected.size(); ++step) {
    g = Geometry::ComputeNextStep(*g);
    EXPECT_EQ(ProductCells(*g), expected[step]) << "step " << step + 1;
  }
}

TEST(Inputs, ABlockedInputKeepsItsCreditAndCatchesUp) {
  // A bar of four products rides belts forward through the release cell of
  // an input that fires every third cycle.
  ModelBuilder m;
  m.Add<InputConveyorBlock>({0, 0, 0}).Product({0, 1, 0}, 3).MinInputSteps(3);
  for (int z = -6; z <= -1; ++z) m.Conveyor({0, 0, z}, U::forward);
  for (int z = -6; z <= -3; ++z) m.Product({0, 1, z}, 5);
  const auto g0 = m.Build();
  ASSERT_EQ(g0->settings->inputs.size(), 1u);
  EXPECT_EQ(Credits(g0, 13),
            (std::vector<int64_t>{-2, -1, 0, 1, 2, 3, 4, 2, 0, -2, -1, 0, -2}));
}

}  // namespace
}  // namespace quillmar
