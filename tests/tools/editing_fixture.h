#pragma once

// The editing tools on the small stage: a tool box made in code with the
// block tools of the conveyor, the welder and the conduit, the selection
// tool and the empty hand, and scripted hands that point at cells, press,
// drag and let go through real frames. The stage's World stands at the
// origin unturned, a metre per cell.

#include <map>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "sim/blocks.h"
#include "tools/block_tool.h"
#include "tools/selection_tool.h"
#include "tools_fixture.h"

namespace quillmar {
inline void PrintTo(const Int3& cell, std::ostream* out) {
  *out << cell.ToString();
}
}  // namespace quillmar

namespace quillmar::testing {

// Rotation codes: the identity, and a quarter turn right about up.
constexpr int kIdentityCode = 50;
inline const int kQuarterRightCode =
    RotationInt(UnitVector3Int::right, UnitVector3Int::back).ToByte();

inline Quat About(Vec3 axis, float degrees) {
  return glm::angleAxis(glm::radians(degrees), axis);
}

// A block as a test writes it: tag and rotation code at a cell.
using Placed = std::map<std::tuple<int, int, int>, std::pair<int, int>>;

class EditingTest : public ToolsTest {
 protected:
  static constexpr int kRight = 1, kLeft = 0;

  void SetUp() override {
    ToolsTest::SetUp();
    ToolSelectionUI& box = NewBox();
    box_ = &box;
    conveyor = &AddBlockTool("Conveyor", ConveyorBlock::TAG, {-0.06f, 0});
    welder = &AddBlockTool("Welder", WelderBlock::TAG, {0, 0});
    conduit = &AddBlockTool("Conduit", ConduitBlock::TAG, {0.06f, 0});
    select = &AddEntry(box, "Select", {0.12f, 0}).node().AddComponent<T_Select>();
    empty = &box.node().CreateChild("Empty Hand").AddComponent<T_Block>();
    box.emptyTool = empty;
    Frames();
    ASSERT_TRUE(box.tools_activated());
  }

  T_Block& AddBlockTool(const std::string& name, int tag, Vec2 flat) {
    GrayTool& entry = AddEntry(*box_, name, flat);
    auto& tool = entry.node().AddComponent<T_Block>();
    tool.blockTag = tag;
    tool.toolCanDisable = true;
    return tool;
  }

  // The hand takes the entry's tool (none: the empty hand).
  void Take(int index, const std::string& name) {
    ToolController& hand_tools = ToolSelectionUI::GetToolController(controller(index));
    for (const Ref<GrayTool>& entry : box_->grayed_tools) {
      if (entry->toolName == name) hand_tools.SetSelectedTool(*entry, box_->Now());
    }
    if (name.empty()) hand_tools.selected_tool_name.reset();
    hand_tools.ActivateTool(box_->grayed_tools);
  }

  // Blocks put in the player's model before the tools touch it.
  void Put(int tag, Int3 cell, RotationInt rotation = RotationInt::identity) {
    Model::BlockPtr block = Model::DeserializeBlock(tag);
    block->position = cell;
    block->rotation = rotation;
    World::model->AddBlock(std::move(block));
  }

  static Vec3 At(Vec3 cell) { return World::current->node().TransformPoint(cell); }
  void Point(int index, Vec3 cell) { hand(index).position = At(cell); }
  void Turn(int index, Quat rotation) { hand(index).rotation = rotation; }
  void Stick(int index, Vec2 position) {
    hand(index).state.touchpad_or_joystick_position = position;
  }
  // The trigger goes down on the next frame; the use begins there.
  void Press(int index = kRight) {
    SetTrigger(index, true);
    Frames();
  }
  // The trigger is let go on the next frame, which ends the use.
  void Release(int index = kRight) {
    SetTrigger(index, false);
    Frames();
  }
  // The hand moves to `cell` over `frames` frames.
  void MoveTo(int index, Vec3 cell, int frames = 4) {
    const Vec3 from = hand(index).position, to = At(cell);
    for (int i = 1; i <= frames; ++i) {
      hand(index).position = glm::mix(from, to, static_cast<float>(i) / static_cast<float>(frames));
      Frames();
    }
  }
  // A fresh model and undo stacks, no selection, both hands away from the
  // level, `tool` in the right one, nothing heard, felt or told yet.
  void Afresh(const std::string& tool) {
    World::model = std::make_shared<Model>();
    World::undo_redo = std::make_shared<UndoRedo>();
    World::ReloadWorld();
    World::current->selection.clear();
    for (int i = 0; i < 2; ++i) {
      hand(i) = ScriptedHand{};
      Point(i, Vec3(-2, 3, -2));
    }
    Take(kRight, tool);
    Frames(2);
    sounds.clear();
    events.clear();
    manager().haptic_pulses.clear();
  }
  // The right hand presses on `cell`.
  void Grab(Vec3 cell) {
    Point(kRight, cell);
    Frames();
    Press();
  }
  // It presses on `from` and moves to `to`, still pressing.
  void PressAndMove(Vec3 from, Vec3 to, int frames = 6) {
    Grab(from);
    MoveTo(kRight, to, frames);
  }
  // The same, let go at `to`.
  void Drag(Vec3 from, Vec3 to, int frames = 6) {
    PressAndMove(from, to, frames);
    Release();
  }
  void Click(int index, Vec3 cell) {
    Point(index, cell);
    Frames();
    Press(index);
    Frames();
    Release(index);
  }

  static Placed ModelBlocks() {
    Placed placed;
    for (const auto& [cell, block] : World::model->blocks()) {
      placed[{cell.x, cell.y, cell.z}] = {block->Tag(), block->rotation.ToByte()};
    }
    return placed;
  }
  static size_t Undos() { return World::undo_redo ? World::undo_redo->undos.size() : 0; }
  static size_t Redos() { return World::undo_redo ? World::undo_redo->redos.size() : 0; }
  size_t Pulses() { return manager().haptic_pulses.size(); }
  static std::vector<Int3> Selection() { return World::current->selection; }

  // The overlays shown this frame, by the name of the template they were
  // made from.
  std::vector<std::string> Overlays() const {
    std::vector<std::string> names;
    if (!ToolBase::overlays) return names;
    for (const Ref<Overlay>& overlay : ToolBase::overlays->list()) {
      if (overlay && overlay->overlay_template)
        names.push_back(overlay->overlay_template->node().name());
    }
    return names;
  }

  ToolSelectionUI* box_ = nullptr;
  T_Block *conveyor = nullptr, *welder = nullptr, *conduit = nullptr, *empty = nullptr;
  T_Select* select = nullptr;
};

}  // namespace quillmar::testing
