#include "tools/selection_removal.h"

#include "world/world.h"

namespace quillmar {

void RemoveWholeSelection() {
  World* world = World::current.get();
  if (world == nullptr || !World::model) return;
  UndoStep step;
  for (const Int3 cell : world->selection) step.RemoveBlock(cell);
  world->selection.clear();
  World::ApplyForwardStep(std::move(step));
}

}  // namespace quillmar
