#pragma once

// One edit of a model, as the cells it empties and the blocks it adds, and
// optionally the input period it sets. Applying a step returns its exact
// inverse, so undo and redo are the same operation on two stacks.

#include <memory>
#include <vector>

#include "grid/int3.h"
#include "sim/blocks.h"
#include "sim/model.h"

namespace quillmar {

class UndoStep {
 public:
  UndoStep() = default;
  UndoStep(UndoStep&&) = default;
  UndoStep& operator=(UndoStep&&) = default;
  // Blocks belong to one step or one model at a time: never copied.
  UndoStep(const UndoStep&) = delete;
  UndoStep& operator=(const UndoStep&) = delete;

  void AddBlock(std::shared_ptr<BaseBlock> block);
  void RemoveBlock(Int3 position);
  void ChangeMinInputSteps(int n);

  // Empties the cells of `removed` (a cell without a block is skipped),
  // then moves the blocks of `added` into the model, then sets the input
  // period when `min_input_steps` is not 0. Returns the inverse: the removed
  // block objects themselves as its additions, the added cells as its
  // removals, the model's previous effective period. The step is spent
  // afterwards (its blocks belong to the model).
  //
  // A block for a cell that stays taken fails with CellTakenError before
  // anything changes, so a failed step loses no block of the model.
  UndoStep Apply(Model& model);

  bool empty() const { return removed.empty() && added.empty() && min_input_steps == 0; }

  std::vector<Int3> removed;                      // in order
  std::vector<std::shared_ptr<BaseBlock>> added;  // each at its own position, in order
  int min_input_steps = 0;                        // 0: the step leaves it alone
};

}  // namespace quillmar
