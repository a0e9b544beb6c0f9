#pragma once

// The common base of the editing tools a hand holds, and the one
// click-and-drag machine of the whole game: at most one tool is in use at a
// time, following one controller. Each frame while the tool box has its
// tools in the hands, ControllersUpdate hovers every hand's tool (each shows
// what it would do there) until one asks to start; from then on the trigger,
// the distance moved and the time held decide whether the use is a click or
// a drag, and the tool is told to drag, accept or cancel.
//
// The framework also owns the pool of ghost objects the tools place in the
// World's local frame, and brings controller poses into that frame.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "engine/ref.h"
#include "engine/render/mesh.h"
#include "engine/scene_component.h"
#include "grid/int3.h"
#include "grid/math.h"
#include "ombrellui/controller.h"
#include "tools/overlay.h"

namespace quillmar {

class GrayTool;

// What a controller's touchpad shows (the run commands may force one).
enum class ETouchpadHighlight : int {
  Plain = 0,
  Cancel = 1,
  MenuIcon = 2,
  ScrollWheel = 3,
  RunIcon = 4,
  RunFastIcon = 5,
  PauseIcon = 6,
};

class ToolBase : public SceneComponent {
 public:
  // --- The click machine, shared by all tools
  enum ClickingStatus : int32_t {
    kIdle = 0,             // tools are hovered
    kPressed = 1,          // began with the trigger held: click or drag, not yet known
    kDragging = 2,         // ends when the trigger is released
    kClickMode = 3,        // follows the controller after a click, until a trigger press
    kStartedReleased = 4,  // began without the trigger: waits until no trigger is held
    kWaitingForPress = 5,  // waits for the follow controller's trigger, then drags
  };
  static constexpr float DISTANCE_MOVEMENT_MIN = 0.05f;  // metres
  static constexpr float DISTANCE_MOVEMENT_TIME = 0.7f;  // seconds

  static int32_t clicking_status;
  // Bit i: the trigger of controller i was held, or it was not tracked, in
  // the previous frame (resp. this one, while it is being built).
  static int32_t pressing_status;
  static int32_t pressing_status_next_frame;
  static Ref<Controller> follow_ctrl;
  static Ref<ToolBase> follow_tb;
  static std::unique_ptr<OverlayList> overlays;  // none while the tools are not in the hands
  static double track_start_time;                // unscaled seconds
  static Vec3 initial_ctrl_position;             // world space
  static std::optional<ETouchpadHighlight> touchpad_override;

  ToolBase() = default;

  // --- What a tool supplies
  // Idle: shows what the tool would do with `ctrl`; true starts a use.
  virtual bool HandleHover(Controller& ctrl) = 0;
  // The use ended normally (a release after a drag, a click, a press in
  // click mode).
  virtual void HandleAccept() {}
  virtual void HandleCancel() {}
  // After an accept, true starts a new use with the same controller at once.
  virtual bool ContinueDragAfterAccept(Controller& /*follow_ctrl*/, Controller* /*other_ctrl*/) { return false; }
  // Each frame of a use after the one it began in.
  virtual void HandleDrag(Controller& /*follow_ctrl*/, Controller* /*other_ctrl*/) {}
  // True: a release before the press became a drag ends the use.
  virtual bool AlwaysStopAfterTriggerRelease() { return false; }
  // True: in click mode, a trigger press on any controller ends the use.
  virtual bool DragClickBothControllers() { return false; }
  // The hand holding this tool pressed the tool-box button: forget what
  // the tool was pointing at.
  virtual void HandleClickToolBoxButton() {}

  // --- The framework
  // The per-frame step; `controllers` are the tracking ones, in index order.
  static void ControllersUpdate(std::span<Controller* const> controllers);
  static void ActivateOverlays();
  static void DeactivateOverlays();
  static void CancelFollowTool();
  static void StartUsingTool(ToolBase* tb, Controller& ctrl, bool wait_for_press_and_release);
  // The trigger went down this frame (held now, not in the previous frame).
  static bool PressDown(const Controller& controller);
  // The controller in the World's local frame, where cells are positions.
  static Vec3 GetPos(const Controller& controller);
  // The cell at a position of the World's frame: each coordinate to the
  // nearest integer, halves to the even one.
  static Int3 CellAt(Vec3 position);
  static Quat GetRot(const Controller& controller);
  // The named sound effect, fully spatial, at the grid position `pos`.
  static void PlayAtBlock(std::string_view sound_name, Int3 pos);
  static Overlay* OverlayPointer(Vec3 position, Quat rotation, const Overlay* overlay_template);
  // The overlay centred on `bounds` (World frame), scaled to its size.
  static Overlay* OverlayBoxEdges(const Bounds& bounds, const Overlay* overlay_template);
  static ETouchpadHighlight IsCurrentlyTracking(const Controller& ctrl);
  static ToolBase* GetCurrentlyUsedTool();

  // Ends the use of this tool: idle, then HandleCancel (logged if it throws).
  void Cancel();
  // The faded ghost of this tool's entry at `position`, `rotation`.
  void OverlayPointerFade(Vec3 position, Quat rotation);
  // Makes the ghost template of a block tool's entry from the look of
  // block `tag`, and gives the tool in the hand that look.
  void InitializeFromBlockType(int tag);
  // The tool-box entry this tool belongs to (on the same node).
  GrayTool* Entry() const;

  static void ResetForTests();

 protected:
  ToolBase(const ToolBase&) = default;

 private:
  static void InitiateTracking(ToolBase* tb, Controller& ctrl);
  static void HoverTools(std::span<Controller* const> controllers);
  static void FollowTool(std::span<Controller* const> controllers);
  static void TrackMovements(std::span<Controller* const> controllers, ToolBase* tb);
  static void AbandonUse(ToolBase* tb);
  static ToolBase* ToolOf(Controller& ctrl);
};

}  // namespace quillmar
