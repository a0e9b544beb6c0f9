#pragma once

// The tool components as scene data, and making a tool box from its
// template.
//
//   "ToolSelectionUI": "textHint" (node path), "initialShift", "emptyTool"
//       (path of a node with a tool)
//   "GrayTool": "toolTemplate" (path of a node with an Overlay), "toolName",
//       "textHintColor", "tweakVerticalPosition", "toolNameAlternatePosition",
//       "isCommand", "initiallySelected", "soundName"
//   "Overlay"
//   "CmdUndo": "isRedo"
//   "T_Block": "blockTag" (a stored block tag, or -9999 for the empty
//       hand), "toolCanDisable"
//   "T_Select"
//   "ScalerRotater": "no_scale"

#include <string_view>

#include "engine/component_types.h"
#include "engine/engine.h"
#include "tools/tool_selection_ui.h"

namespace quillmar {

// Once per engine; later calls change nothing.
void RegisterToolComponents(ComponentTypes& types);

// A tool box from the template at `template_path` ("templates/game/Tool
// Box"), as a new root of the current scene. DataError, naming the file and
// the entry, for a template without a ToolSelectionUI or with a command
// entry that has no command, or a block tool whose blockTag names no
// block kind.
ToolSelectionUI& CreateToolSelectionUI(Engine& engine, std::string_view template_path);

// Forgets every static of the tools: the click machine, the hands'
// choices, the grey twins and the seams.
void ResetToolStatics();

}  // namespace quillmar
