/*
 * Takes one step from the undo or redo stack for a tool-box button and emits an event only if the
 * step was applied.
 */
#include "tools/cmd_undo.h"

#include "tools/tool_hooks.h"
#include "tools/tool_selection_ui.h"
#include "world/world.h"

namespace quillmar {

bool CmdUndo::ShowTool() {
  const UndoRedo* stacks = World::undo_redo.get();
  return stacks != nullptr && !(isRedo ? stacks->redos : stacks->undos).empty();
}

void CmdUndo::Execute(Controller& /*ctrl*/) {
  if (ToolSelectionUI* box = ToolSelectionUI::OnDisplay()) {
    // Comes before the checks below, so the menu is anchored even if no step follows.
    box->AnchorNextMenuAt(box->node().InverseTransformPoint(node().position()), ToolSelectionUI::kAnchorSeconds);
  }
  if (!World::model || !World::undo_redo) return;
  if (!World::UndoOrRedo(isRedo)) return;
  if (isRedo) {
    ToolHooks::Emit("redo");
  } else {
    ToolHooks::Emit("undo");
  }
}

}  // namespace quillmar
