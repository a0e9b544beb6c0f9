/*
 * Checks that applying an UndoStep changes the model and returns the step that reverses it. Blocks
 * travel by shared pointer between step, model and inverse, so the tests compare object identity
 * and not just positions. Where the model's modified mark matters, it is cleared after the setup,
 * so what is read afterwards comes from the step alone.
 */
#include "tools/undo/undo_step.h"

#include <gtest/gtest.h>

namespace quillmar {
namespace {

// The caller keeps a reference as well, so the block can still be compared after the step has
// handed it over.
template <class T>
std::shared_ptr<T> At(Int3 position) {
  auto block = std::make_shared<T>();
  block->position = position;
  return block;
}

TEST(UndoStep, ReplacingABlockAndUndoingRestoresTheVeryObject) {
  Model model;
  const auto conveyor = At<ConveyorBlock>(Int3(2, 0, 0));
  model.AddBlock(conveyor);
  model.MarkNoLongerModified();
  const auto welder = At<WelderBlock>(Int3(2, 0, 0));

  UndoStep step;
  // Both changes name the same cell. The removal has to free it before the addition is checked, or
  // the replacement would be refused as taken.
  step.RemoveBlock(Int3(2, 0, 0));
  step.AddBlock(welder);
  UndoStep inverse = step.Apply(model);

  EXPECT_EQ(model.BlockAt(Int3(2, 0, 0)), welder.get());
  EXPECT_EQ(model.modified(), Model::Modified::Yes);
  ASSERT_EQ(inverse.removed, std::vector<Int3>{Int3(2, 0, 0)});
  ASSERT_EQ(inverse.added.size(), 1u);
  EXPECT_EQ(inverse.added[0], conveyor) << "the removed block moves into the inverse, never a copy";
  EXPECT_TRUE(step.empty()) << "its blocks now belong to the model";

  // Applying an inverse yields an inverse in turn, which is how a redo is made: this one holds the
  // welder again.
  UndoStep again = inverse.Apply(model);
  EXPECT_EQ(model.BlockAt(Int3(2, 0, 0)), conveyor.get());
  ASSERT_EQ(again.added.size(), 1u);
  EXPECT_EQ(again.added[0], welder);
  EXPECT_EQ(model.blocks().size(), 1u);
}

// Setting the input period is an edit like any other: a solution recorded
// with the old period may no longer hold, so the model is marked as one that
// invalidates solutions, not as one whose solutions remain valid.
TEST(UndoStep, TheInputPeriodInverseIsTheEffectivePeriodBeforeAndInvalidatesSolutions) {
  struct Case {
    int field_before, set, field_after, inverse;
    Model::Modified modified;
  };
  // A field of 0 or below stands for an effective period of 4, so setting 6 over 0 gives the
  // inverse 4, not 0. Over a field of 7 the inverse is 7. A step value of 0 means no change of
  // period: the field stays 5, the inverse is 0 too and the model stays unmodified.
  for (const Case c : {Case{0, 6, 6, 4, Model::Modified::Yes}, Case{-3, 2, 2, 4, Model::Modified::Yes},
                       Case{7, 5, 5, 7, Model::Modified::Yes}, Case{5, 0, 5, 0, Model::Modified::No}}) {
    SCOPED_TRACE("field " + std::to_string(c.field_before) + " set " + std::to_string(c.set));
    Model model;
    model.ChangeMinInputSteps(c.field_before, false);
    model.MarkNoLongerModified();
    UndoStep step;
    step.ChangeMinInputSteps(c.set);
    const UndoStep inverse = step.Apply(model);
    EXPECT_EQ(model.min_input_steps(), c.field_after);
    EXPECT_EQ(inverse.min_input_steps, c.inverse);
    EXPECT_EQ(model.modified(), c.modified);
  }
}

TEST(UndoStep, ACellWithoutABlockLeavesNoTraceInTheInverse) {
  Model model;
  const auto kept = At<ConveyorBlock>(Int3(0, 0, 0));
  model.AddBlock(kept);
  model.MarkNoLongerModified();
  UndoStep step;
  step.RemoveBlock(Int3(5, 5, 5));
  UndoStep inverse = step.Apply(model);
  EXPECT_TRUE(inverse.empty());
  EXPECT_EQ(model.modified(), Model::Modified::No) << "nothing changed";
  // Applying an empty step must be harmless, as an edit that did nothing can still be undone.
  inverse.Apply(model);
  EXPECT_EQ(model.blocks().size(), 1u);
  EXPECT_EQ(model.BlockAt(Int3(0, 0, 0)), kept.get());
}

TEST(UndoStep, RemovalsAndAdditionsKeepTheirOrderInTheInverse) {
  Model model;
  const auto a = At<ConveyorBlock>(Int3(0, 0, 0));
  const auto b = At<PusherBlock>(Int3(1, 0, 0));
  model.AddBlock(a);
  model.AddBlock(b);
  UndoStep step;
  // Removed in the opposite order to how they were added to the model, so the result shows that
  // the inverse follows the step's order: b, then a.
  step.RemoveBlock(Int3(1, 0, 0));
  step.RemoveBlock(Int3(0, 0, 0));
  step.AddBlock(At<WelderBlock>(Int3(3, 0, 0)));
  step.AddBlock(At<WelderBlock>(Int3(4, 0, 0)));
  const UndoStep inverse = step.Apply(model);
  EXPECT_EQ(inverse.removed, (std::vector<Int3>{Int3(3, 0, 0), Int3(4, 0, 0)}));
  ASSERT_EQ(inverse.added.size(), 2u);
  EXPECT_EQ(inverse.added[0], b);
  EXPECT_EQ(inverse.added[1], a);
}

// Adding to a taken cell is refused before the model changes, so the blocks
// the step would have removed are not lost with a half-applied step.
TEST(UndoStep, AddingToATakenCellFailsAndChangesNothing) {
  struct Case {
    const char* name;
    bool remove_first_cell;
    bool add_twice;
  };
  // In the first case (2, 0, 0) is free but (1, 0, 0) is still occupied, so the second addition
  // fails. In the second case (0, 0, 0) is removed twice and filled twice: a repeated removal
  // frees the cell only once, so the two additions collide with each other.
  for (const Case c : {Case{"cell kept in the model", false, false}, Case{"two additions in one cell", true, true}}) {
    SCOPED_TRACE(c.name);
    Model model;
    const auto first = At<ConveyorBlock>(Int3(0, 0, 0));
    const auto taken = At<ConveyorBlock>(Int3(1, 0, 0));
    model.AddBlock(first);
    model.AddBlock(taken);
    model.MarkNoLongerModified();
    UndoStep step;
    if (c.remove_first_cell) step.RemoveBlock(Int3(0, 0, 0));
    step.RemoveBlock(Int3(0, 0, 0));
    step.AddBlock(At<WelderBlock>(c.add_twice ? Int3(0, 0, 0) : Int3(2, 0, 0)));
    step.AddBlock(At<WelderBlock>(c.add_twice ? Int3(0, 0, 0) : Int3(1, 0, 0)));
    // Shows that the period is held back as well when the blocks are refused: it must still read 0
    // below.
    step.ChangeMinInputSteps(9);
    EXPECT_THROW(step.Apply(model), CellTakenError);
    EXPECT_EQ(model.BlockAt(Int3(0, 0, 0)), first.get());
    EXPECT_EQ(model.BlockAt(Int3(1, 0, 0)), taken.get());
    EXPECT_EQ(model.blocks().size(), 2u);
    EXPECT_EQ(model.min_input_steps(), 0);
    EXPECT_EQ(model.modified(), Model::Modified::No);
    EXPECT_EQ(step.added.size(), 2u) << "the step keeps its blocks";
  }
}

}  // namespace
}  // namespace quillmar
