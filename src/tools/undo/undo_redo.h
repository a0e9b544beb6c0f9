#pragma once

// The undo and redo stacks of one level or solution. Steps are held by
// shared pointer so a tool can keep the inverse of its live preview and
// later ask to take back exactly that step.

#include <memory>
#include <vector>

#include "tools/undo/undo_step.h"

namespace quillmar {

class UndoRedo {
 public:
  using StepRef = std::shared_ptr<UndoStep>;

  // A new edit: empties `redos`, applies `step` to the model and pushes its
  // inverse on `undos`; returns that inverse. CellTakenError leaves the
  // model and `undos` as they were.
  StepRef ApplyForward(Model& model, UndoStep step);

  // Pops the top of `undos` (or `redos`), applies it and pushes the inverse
  // on the other stack. False when the stack is empty.
  bool Undo(Model& model);
  bool Redo(Model& model);

  // Takes back a live preview: when the top of `undos` is that very step,
  // pops and applies it, dropping the inverse (nothing to redo). False, and
  // nothing changes, when another step is on top or `if_equal_to` is null.
  bool CancelLastStep(Model& model, const UndoStep* if_equal_to);

  std::vector<StepRef> undos;
  std::vector<StepRef> redos;

 private:
  static bool Move(Model& model, std::vector<StepRef>& from, std::vector<StepRef>& to);
};

}  // namespace quillmar
