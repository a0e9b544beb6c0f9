#pragma once

// The undo and redo buttons of the tool box: shown only while their stack
// has a step; taking one applies the top step and, for the next three
// seconds, opens the menu with this button under the hand, so that undoing
// again is one more press and release.

#include "engine/scene_component.h"
#include "tools/tool_interfaces.h"

namespace quillmar {

class CmdUndo : public SceneComponent, public IExecuteCmd, public IOptionalTool {
 public:
  CmdUndo() = default;
  CmdUndo(const CmdUndo&) = default;

  bool isRedo = false;  // scene data: the redo button

  bool ShowTool() override;
  void Execute(Controller& ctrl) override;
};

}  // namespace quillmar
