/*
 * Keeps one hand's choice by entry name and turns it into a tool when a box supplies its entries.
 * AutoSelectTool or SetSelectedTool sets the name, then ActivateTool looks it up, so the choice
 * must come first. Names and times survive DeactivateTool, which only empties the hand.
 */
#include "tools/tool_controller.h"

#include "engine/log.h"

namespace quillmar {

void ToolController::ActivateTool(std::span<const Ref<GrayTool>> grayed_tools) {
  // Cleared first, so a hand whose choice is not offered ends up empty.
  tool = Ref<ToolBase>();
  bool found = false;
  for (const Ref<GrayTool>& entry : grayed_tools) {
    if (!entry || !selected_tool_name || entry->toolName != *selected_tool_name || !entry->ShowTool()) continue;
    if (found) Log::Error("duplicate GrayTool.toolName: " + entry->toolName);
    found = true;
    tool = entry->Tool();
  }
}

void ToolController::DeactivateTool() {
  // Cancel needs the tool reference, so it comes before the reference is dropped.
  Cancel();
  tool = Ref<ToolBase>();
}

void ToolController::Cancel() {
  if (ToolBase* held = tool.get()) held->Cancel();
}

void ToolController::SetSelectedTool(const GrayTool& gray_tool, double now) {
  selected_tool_name = gray_tool.toolName;
  last_selections[gray_tool.toolName] = now;
}

bool ToolController::IsSelectedTool(const GrayTool& gray_tool) const {
  return selected_tool_name && *selected_tool_name == gray_tool.toolName;
}

void ToolController::AutoSelectTool(std::span<const Ref<GrayTool>> grayed_tools, bool deselect) {
  selected_tool_name.reset();
  if (deselect) {
    for (const Ref<GrayTool>& entry : grayed_tools) {
      if (entry) last_selections.erase(entry->toolName);
    }
    return;
  }
  // Below zero, so an initially selected entry at time 0 can win. On equal times the earlier entry
  // stays.
  double best = -1;
  for (const Ref<GrayTool>& entry : grayed_tools) {
    if (!entry || !entry->ShowTool() || entry->ToolDisabled()) continue;
    double t = 0;
    if (const auto chosen = last_selections.find(entry->toolName); chosen != last_selections.end()) {
      t = chosen->second;
    } else if (!entry->initiallySelected) {
      continue;
    }
    if (t > best) {
      best = t;
      selected_tool_name = entry->toolName;
    }
  }
}

}  // namespace quillmar
