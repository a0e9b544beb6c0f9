#pragma once

// What one hand holds: its tool, the name of the entry it chose and when
// it chose each entry it ever took, so that a new tool box gives each hand
// back the most recent choice it still offers.

#include <map>
#include <optional>
#include <span>
#include <string>

#include "engine/ref.h"
#include "ombrellui/controller.h"
#include "tools/gray_tool.h"
#include "tools/tool_base.h"

namespace quillmar {

class ToolController {
 public:
  Ref<Controller> ctrl;
  Ref<ToolBase> tool;  // in the hand now, or none
  std::optional<std::string> selected_tool_name;
  std::map<std::string, double, std::less<>> last_selections;  // frame time of each choice

  void Initialize(Controller& controller) { ctrl = &controller; }
  // The tool of the chosen entry, when it is shown; two shown entries of
  // that name log an error and the later one wins.
  void ActivateTool(std::span<const Ref<GrayTool>> grayed_tools);
  void DeactivateTool();
  void Cancel();
  void SetSelectedTool(const GrayTool& gray_tool, double now);
  bool IsSelectedTool(const GrayTool& gray_tool) const;
  // The most recently chosen entry that is shown and enabled (entries
  // marked initially selected count as chosen at time 0); with `deselect`,
  // nothing, and the choices of these entries are forgotten.
  void AutoSelectTool(std::span<const Ref<GrayTool>> grayed_tools, bool deselect);
};

}  // namespace quillmar
