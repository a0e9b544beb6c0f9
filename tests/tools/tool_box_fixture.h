#pragma once

// A small tool box made in code: tools of three block kinds (one of them
// disabled in the level), a command, an optional command that is not
// offered, and the undo and redo buttons.

#include <functional>
#include <string>

#include "engine/render/render_components.h"
#include "engine/ui/label.h"
#include "engine/ui/ui_image.h"
#include "tools/cmd_undo.h"
#include "tools/tool_interfaces.h"
#include "tools_fixture.h"

namespace quillmar::testing {

// A tool of one block kind; it never starts a use of its own.
class KindTool : public ToolBase, public IBlockKindTool, public IToolDisabled, public IStartTool {
 public:
  int kind = 0;
  bool disabled = false;
  int starts = 0, cancels = 0, button_clicks = 0;
  std::function<void()> on_cancel;  // also heard once the tool is gone

  bool HandleHover(Controller&) override { return false; }
  void HandleCancel() override {
    ++cancels;
    if (on_cancel) on_cancel();
  }
  void HandleClickToolBoxButton() override { ++button_clicks; }
  int BlockKind() const override { return kind; }
  bool ToolDisabled() override { return disabled; }
  void StartTool() override { ++starts; }
};

class TestCommand : public SceneComponent, public IExecuteCmd, public IOptionalTool, public IHoverCmd {
 public:
  bool shown = true;
  int executed = 0, hovers = 0, resets = 0;
  std::function<void()> action;

  bool ShowTool() override { return shown; }
  void Execute(Controller&) override {
    ++executed;
    if (action) action();
  }
  void HoverReset() override { ++resets; }
  void Hover(Controller&) override { ++hovers; }
};

struct SmallBox {
  ToolSelectionUI* box = nullptr;
  SceneNode* label = nullptr;
  GrayTool *conveyor = nullptr, *welder = nullptr, *hidden = nullptr, *play = nullptr, *optional = nullptr,
           *undo = nullptr, *redo = nullptr;
  KindTool *conveyor_tool = nullptr, *welder_tool = nullptr, *hidden_tool = nullptr;
  TestCommand *play_cmd = nullptr, *optional_cmd = nullptr;
};

class ToolBoxTest : public ToolsTest {
 protected:
  static constexpr Color kPlayHintColor{0.2f, 0.5f, 0.3f, 0.9f};

  Overlay& GhostTemplate(const std::string& name) {
    SceneNode& node = World::services.game_templates->GetTemplateParent().CreateChild(name);
    auto& renderer = node.AddComponent<MeshRendererComponent>();
    renderer.materials = {World::services.game_templates->selectionNormalMaterial};
    return node.AddComponent<Overlay>();
  }

  // A plate of the standard material: what greying changes.
  void AddPlate(GrayTool& entry) {
    auto& renderer = entry.node().CreateChild("plate").AddComponent<MeshRendererComponent>();
    auto material = stage_renderer().NewMaterial("standard");
    material->set_color(Color(0.9f, 0.2f, 0.1f, 1));
    renderer.materials = {material};
  }

  KindTool& AddTool(ToolSelectionUI& box, GrayTool*& entry, const std::string& name, Vec2 flat, int kind) {
    entry = &AddEntry(box, name, flat);
    AddPlate(*entry);
    entry->toolTemplate = &GhostTemplate(name + " ghost");
    auto& tool = entry->node().AddComponent<KindTool>();
    tool.kind = kind;
    return tool;
  }

  template <class Command>
  Command& AddCommand(ToolSelectionUI& box, GrayTool*& entry, const std::string& name, Vec2 flat) {
    entry = &AddEntry(box, name, flat);
    entry->isCommand = true;
    AddPlate(*entry);
    return entry->node().AddComponent<Command>();
  }

  // Six centimetres apart on the panel, the undo buttons below. Started by
  // the frame this runs.
  SmallBox MakeSmallBox(const std::function<void(SmallBox&)>& more = nullptr) {
    SmallBox s;
    ToolSelectionUI& box = NewBox();
    s.box = &box;
    SceneNode& label = box.node().CreateChild("Label");
    label.AddComponent<ui::UiImage>();
    label.CreateChild("Text").AddComponent<ui::Label>();
    box.textHint = s.label = &label;
    s.conveyor_tool = &AddTool(box, s.conveyor, "Conveyor", {-0.12f, 0}, ConveyorBlock::TAG);
    s.welder_tool = &AddTool(box, s.welder, "Welder", {-0.06f, 0}, WelderBlock::TAG);
    s.welder->initiallySelected = true;
    s.hidden_tool = &AddTool(box, s.hidden, "Sensor", {0, 0}, SensorBlock::TAG);
    s.hidden_tool->disabled = true;
    s.play_cmd = &AddCommand<TestCommand>(box, s.play, "Play", {0.06f, 0});
    s.play->textHintColor = kPlayHintColor;
    s.optional_cmd = &AddCommand<TestCommand>(box, s.optional, "Optional", {0.12f, 0});
    s.optional_cmd->shown = false;
    AddCommand<CmdUndo>(box, s.undo, "Undo", {-0.035f, -0.07f});
    AddCommand<CmdUndo>(box, s.redo, "Redo", {0.035f, -0.07f}).isRedo = true;
    if (more) more(s);
    Frames();
    return s;
  }

  // The hand over the point of the panel laid out flat at (x, y), once the
  // menu has placed the box.
  void PointAtFlat(int index, const ToolSelectionUI& box, Vec2 flat, float up = 0) {
    Vec3 bent;
    Quat turn;
    ToolSelectionUI::GetCurvingEffect(Vec3(flat, 0), bent, turn);
    hand(index).position = box.node().TransformPoint(bent + Vec3(0, up, 0));
  }
  void PointAt(int index, const ToolSelectionUI& box, const GrayTool& entry, float up = 0) {
    hand(index).position = box.node().TransformPoint(entry.tool_xyz + Vec3(0, up, 0));
  }
  // Presses (or releases) the tool-box button of a hand and runs the frame.
  void Button(int index, bool held) {
    SetButton(index, held);
    Frames();
  }
  std::string Highlighted(const SmallBox& s) const {
    if (!s.box->selected_menu_option) return "";
    return s.box->grayed_tools[static_cast<size_t>(*s.box->selected_menu_option)]->toolName;
  }
  std::string HeldBy(int index) {
    ToolBase* tool = ToolSelectionUI::GetToolController(controller(index)).tool.get();
    if (tool == nullptr) return "";
    return tool->Entry() != nullptr ? tool->Entry()->toolName : "?";
  }
  Renderer& stage_renderer() { return World::services.game_templates->renderer(); }
};

}  // namespace quillmar::testing
