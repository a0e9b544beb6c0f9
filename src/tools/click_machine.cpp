// The per-frame step of the tools: hovering, then one use at a time from
// its press to its accept or cancel.

#include <algorithm>

#include "ombrellui/timed.h"
#include "tools/guarded_call.h"
#include "tools/tool_base.h"
#include "tools/tool_controller.h"
#include "tools/tool_hooks.h"
#include "tools/tool_selection_ui.h"

namespace quillmar {
namespace {

int32_t Bit(const Controller& controller) { return int32_t{1} << controller.index(); }

bool AnyTriggerHeld(std::span<Controller* const> controllers) {
  return std::any_of(controllers.begin(), controllers.end(), [](Controller* c) { return c->triggerPressed(); });
}

}  // namespace

// Runs one of four branches per frame: hover while idle, follow the use while its controller is
// listed, or cancel it through the tool box or directly.
void ToolBase::ControllersUpdate(std::span<Controller* const> controllers) {
  // 1. A controller that is not tracked keeps its bit set: its held
  // trigger is no press once it is tracked again.
  pressing_status_next_frame = ~int32_t{0};
  for (Controller* controller : controllers) {
    // With controller 0 held and controller 1 released, only bit 1 is cleared: a press of 1 in the
    // next frame is new, the hold of 0 is not.
    if (!controller->triggerPressed()) pressing_status_next_frame &= ~Bit(*controller);
  }
  // 2.
  if (overlays) overlays->BeginFrame();
  ToolHooks::AddTutorialOverlays();
  // 3. to 5.
  Controller* follow = follow_ctrl.get();
  if (clicking_status == kIdle) {
    HoverTools(controllers);
  } else if (follow != nullptr && std::find(controllers.begin(), controllers.end(), follow) != controllers.end()) {
    FollowTool(controllers);
  } else if (ToolSelectionUI* box = ToolSelectionUI::OnDisplay()) {
    box->ToolCancel();
  } else {
    CancelFollowTool();
  }
  // 6. to 8. run whatever a tool did above.
  if (overlays) overlays->Done();
  if (clicking_status == kIdle) follow_tb = Ref<ToolBase>();
  // Stored last, so the tools above compared the triggers with those of the frame before;
  // PressDown depends on this.
  pressing_status = pressing_status_next_frame;
}

// During a use both hands answer with the tool in use. When idle, a hand without a tool of its own
// gets the box's empty tool.
ToolBase* ToolBase::ToolOf(Controller& ctrl) {
  if (clicking_status != kIdle) return follow_tb.get();
  ToolSelectionUI* box = ToolSelectionUI::OnDisplay();
  if (box == nullptr) return nullptr;
  if (ToolBase* tool = ToolSelectionUI::GetToolController(ctrl).tool.get()) return tool;
  return box->emptyTool;
}

void ToolBase::HoverTools(std::span<Controller* const> controllers) {
  for (Controller* controller : controllers) {
    ToolBase* tool = ToolOf(*controller);
    if (tool == nullptr) continue;
    bool start = false;
    if (!GuardedCall([&] { start = tool->HandleHover(*controller); })) {
      // A hover that began a use before it failed leaves none behind.
      if (clicking_status != kIdle) AbandonUse(follow_tb.get());
      continue;
    }
    if (start) {
      InitiateTracking(tool, *controller);
      return;  // the later controllers are not hovered in this frame
    }
  }
}

// Tracking may end the use first. If it is still running the tool gets a drag call, otherwise the
// accept, so the ending frame has no HandleDrag.
void ToolBase::FollowTool(std::span<Controller* const> controllers) {
  Controller& follow = *follow_ctrl;
  ToolBase* tb = follow_tb.get();
  // Guarded as well, since tracking asks the tool's own overridable methods.
  if (!GuardedCall([&] { TrackMovements(controllers, tb); })) {
    AbandonUse(tb);
    return;
  }
  Controller* other = nullptr;
  for (Controller* controller : controllers) {
    if (controller != &follow) {
      other = controller;
      break;
    }
  }
  if (clicking_status != kIdle) {
    if (tb != nullptr && !GuardedCall([&] { tb->HandleDrag(follow, other); })) AbandonUse(tb);
    return;
  }
  if (tb == nullptr) return;
  if (!GuardedCall([&] { tb->HandleAccept(); })) {
    AbandonUse(tb);
    return;
  }
  bool again = false;
  // A failure here leaves again false and needs no cancel, because the use has already been
  // accepted.
  GuardedCall([&] { again = tb->ContinueDragAfterAccept(follow, other); });
  if (again) InitiateTracking(tb, follow);
}

// Moves the use from state to state by trigger, distance and time; kIdle tells FollowTool to
// accept. A short press either ends the use or enters kClickMode, where the next press ends it. A
// longer or moving press becomes a drag, which ends on release.
void ToolBase::TrackMovements(std::span<Controller* const> controllers, ToolBase* tb) {
  const Controller& follow = *follow_ctrl;
  const bool held = follow.triggerPressed();
  switch (clicking_status) {
    case kPressed:
      if (!held) {
        clicking_status = tb == nullptr || tb->AlwaysStopAfterTriggerRelease() ? kIdle : kClickMode;
      } else if (glm::distance(follow.position(), initial_ctrl_position) > DISTANCE_MOVEMENT_MIN ||
                 Timed::unscaledTime().seconds - track_start_time > DISTANCE_MOVEMENT_TIME) {
        clicking_status = kDragging;
      }
      break;
    case kDragging:
      if (!held) clicking_status = kIdle;
      break;
    case kClickMode:
      // The conditional binds last: a tool that takes both controllers ends on either trigger, any
      // other only on the following one.
      if (tb != nullptr && tb->DragClickBothControllers() ? AnyTriggerHeld(controllers) : held) {
        clicking_status = kIdle;
      }
      break;
    case kStartedReleased:
      // Waits until no trigger is held, so that a press already under way is not taken for the one
      // that ends the click mode.
      if (!AnyTriggerHeld(controllers)) clicking_status = kClickMode;
      break;
    case kWaitingForPress:
      // Goes straight to dragging, so releasing this press ends the use however short it was.
      if (held) clicking_status = kDragging;
      break;
    default:
      break;
  }
}

// Records the time and place that TrackMovements measures from. With the trigger up, the use
// starts in kStartedReleased.
void ToolBase::InitiateTracking(ToolBase* tb, Controller& ctrl) {
  follow_ctrl = &ctrl;
  track_start_time = Timed::unscaledTime().seconds;
  initial_ctrl_position = ctrl.position();
  clicking_status = ctrl.triggerPressed() ? kPressed : kStartedReleased;
  follow_tb = tb;
}

void ToolBase::StartUsingTool(ToolBase* tb, Controller& ctrl, bool wait_for_press_and_release) {
  InitiateTracking(tb, ctrl);
  // Replaces the state InitiateTracking has just chosen, so a trigger that is already held counts
  // as the press on the next tracked frame.
  if (wait_for_press_and_release) clicking_status = kWaitingForPress;
}

// A tool that failed during its use is cancelled, once.
void ToolBase::AbandonUse(ToolBase* tb) {
  clicking_status = kIdle;
  if (tb != nullptr) tb->Cancel();
}

void ToolBase::Cancel() {
  // Set before the hook runs, so HandleCancel sees no use in progress and a failure in it cannot
  // leave one behind.
  clicking_status = kIdle;
  GuardedCall([&] { HandleCancel(); });
}

void ToolBase::CancelFollowTool() {
  if (clicking_status == kIdle) return;
  if (ToolBase* tb = follow_tb.get()) {
    tb->Cancel();
  } else {
    clicking_status = kIdle;
  }
  follow_tb = Ref<ToolBase>();
}

bool ToolBase::PressDown(const Controller& controller) {
  return controller.triggerPressed() && (pressing_status & Bit(controller)) == 0;
}

void ToolBase::ActivateOverlays() {
  clicking_status = kIdle;
  // With all bits set, a trigger held at this moment is no press until it has been seen released.
  pressing_status = ~int32_t{0};
  if (overlays) overlays->Destroy();
  overlays = std::make_unique<OverlayList>();
}

void ToolBase::DeactivateOverlays() {
  if (overlays) overlays->Destroy();
  overlays.reset();
}

ETouchpadHighlight ToolBase::IsCurrentlyTracking(const Controller& /*ctrl*/) {
  if (touchpad_override) return *touchpad_override;
  if (clicking_status != kIdle) return ETouchpadHighlight::Cancel;
  const ToolSelectionUI* box = ToolSelectionUI::OnDisplay();
  if (box != nullptr && box->tools_activated()) return ETouchpadHighlight::MenuIcon;
  return ETouchpadHighlight::Plain;
}

// Tests the state and not just follow_tb, which can still name the tool after a use has ended
// within the frame.
ToolBase* ToolBase::GetCurrentlyUsedTool() { return clicking_status != kIdle ? follow_tb.get() : nullptr; }

}  // namespace quillmar
