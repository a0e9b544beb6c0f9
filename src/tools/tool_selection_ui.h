#pragma once

// The tool box: the menu of tools and commands that opens around the hand
// while the player holds the primary face button. Its entries (GrayTool)
// stand on a curved panel; moving the hand over an entry highlights it and
// releasing the button takes it: a tool becomes the tool of that hand, a
// command runs. Pressing the button while pointing at a block of the model
// picks that block's tool instead, and pointing into the highlighted
// selection deletes the selection.
//
// One tool box is on display at a time. While its menu is closed the
// tools are in the hands and the game runs them each frame
// (ControllersUpdate); while it is open they are out of the hands. Only the
// hand that opened the menu drives it; the other hand's button waits until
// the menu is closed.

#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/engine.h"
#include "engine/ref.h"
#include "engine/scene_component.h"
#include "engine/ui/ui_painter.h"
#include "ombrellui/controller.h"
#include "tools/gray_tool.h"
#include "tools/tool_base.h"
#include "tools/tool_controller.h"

namespace quillmar {

class ToolSelectionUI : public SceneComponent {
 public:
  static constexpr float CURVING_EFFECT = 0.5f;  // radius in metres of the curved panel
  static constexpr int kHighlightPulse = 500;    // microseconds
  static constexpr double kAnchorSeconds = 3.0;

  ToolSelectionUI() = default;
  ToolSelectionUI(const ToolSelectionUI& other);

  // --- Scene data
  SceneNode* textHint = nullptr;  // the label naming the highlighted entry
  // The entry position (tool-box frame) placed under the hand as the menu
  // opens.
  Vec3 initialShift{0};
  ToolBase* emptyTool = nullptr;  // held by a hand with no tool; may be none

  // Placed under the hand instead of initialShift until the frame time
  // modifiedShiftTimeout (0: not set); the undo buttons set them.
  Vec3 modifiedInitialShift{0};
  double modifiedShiftTimeout = 0;
  std::vector<Ref<GrayTool>> grayed_tools;  // every entry, in hierarchy order
  static std::deque<ToolController> ctrl_info;  // by controller index, kept across tool boxes
  bool deselect_any_tool = false;  // set by whoever makes the box: start with no tool chosen
  bool menu_open = false;
  std::optional<int32_t> selected_menu_option;  // the highlighted entry
  Vec3 shift{0};  // the hand on the curved panel, tool-box frame
  Vec3 previousControllerPos{0};
  double force_move_toolbox = 0;  // frame time the menu opened

  // The tool box on display: none before one is made and from the moment
  // it is destroyed.
  static ToolSelectionUI* OnDisplay();
  bool tools_activated() const { return tools_activated_; }
  // The hand whose button holds the menu open, or none.
  Controller* menu_controller() const { return menu_ctrl_.get(); }

  // Cancels the tool in use and every hand's tool.
  void ToolCancel();
  ToolBase* GetTool(int index) const;
  ToolBase* GetTool(Controller& controller) const;
  template <class T>
  std::vector<T*> GetToolsOfType() const;
  static std::vector<ToolController*> GetToolControllers();
  // The hand's choice, made on first use (its tool taken at once while
  // the tools are in the hands).
  static ToolController& GetToolController(Controller& controller);
  void AutoSelectTools(bool deselect);
  void StartupActivate();
  // Leaves a shrinking copy of the shown entries flying off along
  // `movement` (commands that switch boxes or scenes).
  void AnimateFadeOutToolSelection(Vec3 movement);
  // Runs the tools while they are in the hands.
  void ControllersUpdate(std::span<Controller* const> controllers);
  // Opens the menu in the next `seconds` with the entry at `local_position`
  // (tool-box frame) under the hand.
  void AnchorNextMenuAt(Vec3 local_position, double seconds);
  // The frame time of tool choices and menu animations: unscaled seconds.
  double Now() const;

  // The button of the tool box (the touchpad press).
  void Gt_onToolBoxDown(Controller& controller);
  void Gt_onToolBoxDrag(Controller& controller);
  void Gt_onToolBoxUp(Controller& controller);

  // An entry laid out flat at (x, y), bent onto the panel's cylinder.
  static void GetCurvingEffect(Vec3 flat, Vec3& bent, Quat& turn);
  // For a left-handed player the tools' entries of every box stand as a
  // mirror image of the scene data (x becomes -x about the box's centre):
  // the left hand makes the moves a right hand makes in the box as laid
  // out. Commands keep their places, which read left to right (undo before
  // redo, slow before fast). The box on display is laid out again at once.
  static void SetToolsMirrored(bool mirrored);
  static bool tools_mirrored();
  // The yaw in degrees, in [0, 360), that the menu faces when it opens
  // for `controller`.
  static float GetControllerMainEulerAngle(const Controller& controller);

  static void ResetForTests();

 protected:
  void OnCreate() override;
  void Start() override;
  void OnDestroy() override;

 private:
  void AdjustGrayTool(GrayTool& entry);
  static void LayOut(GrayTool& entry);
  void ActivateTools();
  void DeactivateTools();
  bool PickByPointing(Controller& controller);
  void OpenMenu(Controller& controller);
  void ShowGrayedTools();
  void HideGrayedTools();
  void PlaceTextHint(GrayTool& entry);
  FrameTask RestoreTextHintAtNextPhysicsStep(Vec3 local_position);
  void ShowCursor(Controller& controller);
  void MoveToolbox(Controller& controller);
  void ComputeShiftFromFixedToolbox(const Controller& controller);
  void Compare(int32_t index, float factor, float& closest_visible, float& closest, std::optional<int32_t>& candidate);
  GrayTool* Selected() const;

  bool tools_activated_ = false;
  Ref<Controller> menu_ctrl_;
  int64_t menu_opened_frame_ = -1;
  std::unique_ptr<ui::UiPainter> painter_;
  std::unique_ptr<ui::WorldPanels> panels_;

  static Ref<ToolSelectionUI> on_display_;
};

template <class T>
std::vector<T*> ToolSelectionUI::GetToolsOfType() const {
  std::vector<T*> found;
  for (const Ref<GrayTool>& entry : grayed_tools) {
    if (!entry) continue;
    if (T* typed = entry->node().GetComponent<T>()) found.push_back(typed);
  }
  return found;
}

}  // namespace quillmar
