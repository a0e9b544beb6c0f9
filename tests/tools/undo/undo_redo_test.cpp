/*
 * Runs edits on a real Model through the undo and redo stacks and checks both stacks and the cells
 * after each move. ApplyForward carries out a step and records its way back on undos, while Undo
 * and Redo shift one entry across to the other stack. Each test gets a fresh model and empty
 * stacks from the fixture.
 */
#include "tools/undo/undo_redo.h"

#include <gtest/gtest.h>

namespace quillmar {
namespace {

// The step only adds and removes nothing, so applying it to a taken cell fails with
// CellTakenError.
UndoStep Place(Int3 position) {
  auto block = std::make_shared<ConveyorBlock>();
  block->position = position;
  UndoStep step;
  step.AddBlock(std::move(block));
  return step;
}

class UndoRedoTest : public ::testing::Test {
 protected:
  Model model;
  UndoRedo stacks;
};

TEST_F(UndoRedoTest, UndoUndoRedoLeavesOneStepOnEachStackAndANewEditEmptiesRedos) {
  stacks.ApplyForward(model, Place(Int3(0, 0, 0)));
  stacks.ApplyForward(model, Place(Int3(1, 0, 0)));
  // Kept only to compare identity later. Undoing moves the block into the redo step, which keeps
  // it alive.
  const BaseBlock* second = model.BlockAt(Int3(1, 0, 0));
  ASSERT_TRUE(stacks.Undo(model));
  ASSERT_TRUE(stacks.Undo(model));
  EXPECT_TRUE(model.blocks().empty());
  // The edits were undone newest first, so the redo brings back (0, 0, 0) and leaves (1, 0, 0)
  // waiting.
  ASSERT_TRUE(stacks.Redo(model));
  EXPECT_EQ(stacks.undos.size(), 1u);
  EXPECT_EQ(stacks.redos.size(), 1u);
  EXPECT_NE(model.BlockAt(Int3(0, 0, 0)), nullptr);
  EXPECT_EQ(model.BlockAt(Int3(1, 0, 0)), nullptr);

  // The step on redos still holds the very block the second edit placed.
  ASSERT_EQ(stacks.redos.back()->added.size(), 1u);
  EXPECT_EQ(stacks.redos.back()->added[0].get(), second);

  stacks.ApplyForward(model, Place(Int3(2, 0, 0)));
  EXPECT_TRUE(stacks.redos.empty());
  EXPECT_EQ(stacks.undos.size(), 2u);
}

TEST_F(UndoRedoTest, AnEmptyStackDoesNothing) {
  EXPECT_FALSE(stacks.Undo(model));
  EXPECT_FALSE(stacks.Redo(model));
  EXPECT_TRUE(stacks.undos.empty());
  EXPECT_TRUE(stacks.redos.empty());
}

TEST_F(UndoRedoTest, CancellingTheLastStepTakesItBackWithoutARedo) {
  const UndoRedo::StepRef older = stacks.ApplyForward(model, Place(Int3(0, 0, 0)));
  const UndoRedo::StepRef latest = stacks.ApplyForward(model, Place(Int3(1, 0, 0)));

  // Only the step on top of undos may be cancelled. A stale or null step is refused and changes
  // nothing.
  EXPECT_FALSE(stacks.CancelLastStep(model, older.get())) << "another edit came in between";
  EXPECT_FALSE(stacks.CancelLastStep(model, nullptr));
  EXPECT_EQ(stacks.undos.size(), 2u);
  EXPECT_NE(model.BlockAt(Int3(0, 0, 0)), nullptr);

  EXPECT_TRUE(stacks.CancelLastStep(model, latest.get()));
  EXPECT_EQ(model.BlockAt(Int3(1, 0, 0)), nullptr);
  EXPECT_EQ(stacks.undos.size(), 1u);
  EXPECT_TRUE(stacks.redos.empty());
}

TEST_F(UndoRedoTest, AFailedEditLeavesTheModelAndTheUndoStackAsTheyWere) {
  stacks.ApplyForward(model, Place(Int3(0, 0, 0)));
  stacks.ApplyForward(model, Place(Int3(1, 0, 0)));
  ASSERT_TRUE(stacks.Undo(model));
  // The cell still holds the first block, so the throw must come before either stack is touched.
  EXPECT_THROW(stacks.ApplyForward(model, Place(Int3(0, 0, 0))), CellTakenError);
  EXPECT_EQ(stacks.undos.size(), 1u);
  EXPECT_EQ(stacks.redos.size(), 1u) << "the undone edit can still be redone";
  EXPECT_EQ(model.blocks().size(), 1u);
  ASSERT_TRUE(stacks.Undo(model));
  EXPECT_TRUE(model.blocks().empty());
}

}  // namespace
}  // namespace quillmar
