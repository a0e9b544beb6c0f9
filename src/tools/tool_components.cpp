/*
 * Ties the tool components to the names that scene data uses for them, and makes a tool box from a
 * template. Creation loads the template, checks all its command entries and block tools, and only
 * then instantiates it, so a DataError leaves no box behind in the scene. The statics the tools
 * share are reset here in one place, because they outlive any single box.
 */
#include "tools/tool_components.h"

#include <string>

#include "engine/ui/ui_components.h"
#include "tools/block_tool.h"
#include "tools/cmd_undo.h"
#include "tools/grayed_materials.h"
#include "tools/scaler_rotater.h"
#include "tools/selection_tool.h"
#include "tools/tool_hooks.h"
#include "tools/tool_interfaces.h"

namespace quillmar {
namespace {

// The JSON path of `node` inside the template whose top node is `top`.
std::string WhereIn(const SceneNode& top, const SceneNode& node) {
  // Built from the node upwards, so each step goes in front. A node of sibling index 1 under a
  // child of index 0 gives "/children/0/children/1"; the top node itself gives an empty path.
  std::string where;
  for (const SceneNode* n = &node; n != &top && n->parent() != nullptr; n = n->parent()) {
    where = "/children/" + std::to_string(n->sibling_index()) + where;
  }
  return where;
}

}  // namespace

// The UI types are checked separately from the tool types, since something else may have
// registered them already.
void RegisterToolComponents(ComponentTypes& types) {
  // The tool box's label is a panel, as are the controllers' hints.
  if (types.Find("RectTransform") == nullptr) ui::RegisterUiComponents(types);
  // This one type stands for the whole set below, so a type added to the list needs no check of
  // its own.
  if (types.Find("ToolSelectionUI") != nullptr) return;
  // The strings are the keys used in templates. Renaming one breaks the templates that use it,
  // even if the C++ member keeps its name.
  types.Register<ToolSelectionUI>("ToolSelectionUI")
      .Field("textHint", &ToolSelectionUI::textHint)
      .Field("initialShift", &ToolSelectionUI::initialShift)
      .Field("emptyTool", &ToolSelectionUI::emptyTool);
  types.Register<GrayTool>("GrayTool")
      .Field("toolTemplate", &GrayTool::toolTemplate)
      .Field("toolName", &GrayTool::toolName)
      .Field("textHintColor", &GrayTool::textHintColor)
      .Field("tweakVerticalPosition", &GrayTool::tweakVerticalPosition)
      .Field("toolNameAlternatePosition", &GrayTool::toolNameAlternatePosition)
      .Field("isCommand", &GrayTool::isCommand)
      .Field("initiallySelected", &GrayTool::initiallySelected)
      .Field("soundName", &GrayTool::soundName);
  types.Register<Overlay>("Overlay");
  types.Register<CmdUndo>("CmdUndo").Field("isRedo", &CmdUndo::isRedo);
  types.Register<T_Block>("T_Block")
      .Field("blockTag", &T_Block::blockTag)
      .Field("toolCanDisable", &T_Block::toolCanDisable);
  types.Register<T_Select>("T_Select");
  types.Register<ScalerRotater>("ScalerRotater").Field("no_scale", &ScalerRotater::no_scale);
}

ToolSelectionUI& CreateToolSelectionUI(Engine& engine, std::string_view template_path) {
  Resources& resources = engine.resources();
  const Template box = resources.LoadTemplate(template_path);
  const std::string file = resources.FileOf(template_path, ".json").string();
  // Both this check and the return at the end look at the top node, so the ToolSelectionUI has to
  // sit there and not on a child.
  if (box.root->GetComponent<ToolSelectionUI>() == nullptr) throw DataError(file, "", "a tool box needs a ToolSelectionUI");
  // A command entry without its command would fail only when the player
  // takes it.
  for (const GrayTool* entry : box.root->GetComponentsInChildren<GrayTool>(/*include_inactive=*/true)) {
    // Inactive entries are checked as well, since an entry hidden now may be shown later.
    if (entry->isCommand && entry->node().GetComponent<IExecuteCmd>() == nullptr) {
      throw DataError(file, WhereIn(*box.root, entry->node()),
                      "the command entry \"" + entry->toolName + "\" has no command component");
    }
  }
  // A block tool of no block kind would place blocks no file can hold.
  for (const T_Block* tool : box.root->GetComponentsInChildren<T_Block>(/*include_inactive=*/true)) {
    if (!T_Block::NamesBlockKind(tool->blockTag)) {
      throw DataError(file, WhereIn(*box.root, tool->node()),
                      "the block tool \"" + tool->node().name() + "\" has blockTag " + std::to_string(tool->blockTag) +
                          ", which names no block kind");
    }
  }
  return *engine.Instantiate(box).GetComponent<ToolSelectionUI>();
}

// A static added to one of these classes must be cleared in that class's own ResetForTests to be
// covered here.
void ResetToolStatics() {
  ToolBase::ResetForTests();
  ToolSelectionUI::ResetForTests();
  ColorizePointer::ResetForTests();
  ToolHooks::ResetForTests();
}

}  // namespace quillmar
