#include "tools/undo/undo_redo.h"

namespace quillmar {

UndoRedo::StepRef UndoRedo::ApplyForward(Model& model, UndoStep step) {
  // A step the model refuses changes nothing, so the redos stay too.
  auto inverse = std::make_shared<UndoStep>(step.Apply(model));
  redos.clear();
  undos.push_back(inverse);
  return inverse;
}

bool UndoRedo::Undo(Model& model) { return Move(model, undos, redos); }

bool UndoRedo::Redo(Model& model) { return Move(model, redos, undos); }

bool UndoRedo::Move(Model& model, std::vector<StepRef>& from, std::vector<StepRef>& to) {
  if (from.empty()) return false;
  // Applied before it leaves its stack: a step that fails stays where it was.
  auto inverse = std::make_shared<UndoStep>(from.back()->Apply(model));
  from.pop_back();
  to.push_back(std::move(inverse));
  return true;
}

bool UndoRedo::CancelLastStep(Model& model, const UndoStep* if_equal_to) {
  if (if_equal_to == nullptr || undos.empty() || undos.back().get() != if_equal_to) return false;
  undos.back()->Apply(model);
  undos.pop_back();
  return true;
}

}  // namespace quillmar
