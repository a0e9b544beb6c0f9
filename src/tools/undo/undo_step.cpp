#include "tools/undo/undo_step.h"

#include <stdexcept>
#include <unordered_set>

namespace quillmar {
namespace {

// Throws the error Model::AddBlock would throw half way through, before the
// model is touched: every added cell must be free once the removals are done,
// and no two additions may share a cell.
void CheckAddedCellsFree(const Model& model, const std::vector<Int3>& removed,
                         const std::vector<std::shared_ptr<BaseBlock>>& added) {
  if (added.empty()) return;
  std::unordered_set<Int3, Int3Hash> freed;
  for (const Int3 cell : removed) {
    if (model.BlockAt(cell) != nullptr) freed.insert(cell);
  }
  std::unordered_set<Int3, Int3Hash> filled;
  for (const auto& block : added) {
    if (!block) throw std::invalid_argument("an undo step adds a missing block");
    const Int3 cell = block->position;
    const bool taken_in_model = model.BlockAt(cell) != nullptr && !freed.contains(cell);
    if (taken_in_model || !filled.insert(cell).second) throw CellTakenError(cell);
  }
}

}  // namespace

void UndoStep::AddBlock(std::shared_ptr<BaseBlock> block) { added.push_back(std::move(block)); }

void UndoStep::RemoveBlock(Int3 position) { removed.push_back(position); }

void UndoStep::ChangeMinInputSteps(int n) { min_input_steps = n; }

UndoStep UndoStep::Apply(Model& model) {
  CheckAddedCellsFree(model, removed, added);
  UndoStep inverse;
  // Removals first, so one step can replace the block of a cell.
  for (const Int3 cell : removed) {
    const auto found = model.blocks().find(cell);
    if (found == model.blocks().end()) continue;
    std::shared_ptr<BaseBlock> block = found->second;
    model.RemoveBlock(cell);
    inverse.added.push_back(std::move(block));
  }
  for (std::shared_ptr<BaseBlock>& block : added) {
    const Int3 cell = block->position;
    model.AddBlock(std::move(block));
    inverse.removed.push_back(cell);
  }
  added.clear();
  removed.clear();
  if (min_input_steps != 0) {
    inverse.min_input_steps = model.MinInputSteps();
    model.ChangeMinInputSteps(min_input_steps, /*solutions_remain_valid=*/false);
    min_input_steps = 0;
  }
  return inverse;
}

}  // namespace quillmar
