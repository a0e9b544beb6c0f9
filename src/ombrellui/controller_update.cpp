// The per-frame update of both controllers. Each step runs over both
// controllers in index order before the next step begins; the order of the
// steps decides who gets which event, so it follows the algorithm exactly.

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_set>

#include "engine/engine.h"
#include "engine/log.h"
#include "ombrellui/controller.h"
#include "ombrellui/controller_statics.h"
#include "ombrellui/ombrell.h"
#include "ombrellui/vr_manager.h"

namespace quillmar {
namespace {

// Minus infinity marks "no candidate", as a tracker's priority function does, and plus infinity
// goes to a hover that is locked in place.
constexpr float kNegInf = -std::numeric_limits<float>::infinity();
constexpr float kPosInf = std::numeric_limits<float>::infinity();
constexpr uint32_t kTriggerBit = ButtonBit(EControllerButton::Trigger);
constexpr uint32_t kTouchpadBit = ButtonBit(EControllerButton::Touchpad);
constexpr uint32_t kGripBit = ButtonBit(EControllerButton::Grip);
constexpr uint32_t kMenuBit = ButtonBit(EControllerButton::Menu);
constexpr uint32_t kTouchedBit = ButtonBit(EControllerButton::TouchpadTouched);
constexpr uint32_t kStylusBit = ButtonBit(EControllerButton::Stylus);
constexpr uint32_t kTouchpadActions =
    EEventSet::TouchpadAction1 | EEventSet::TouchpadAction2 | EEventSet::TouchpadAction3;

// Handlers run after the whole update belong to no tracker, so their exceptions cannot go through
// a tracker's Report and are logged here instead.
void ReportAfterUpdate(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& exception) {
    Log::Exception(exception);
  } catch (...) {
    Log::Write(LogType::Exception, "unknown exception after the controllers' update");
  }
}

// Unscaled time, so slowing or pausing the game clock does not stretch the touchpad delay.
double Now() { return Timed::unscaledTime().seconds; }

// A tracker without a priority function, or whose function throws, gets minus infinity and drops
// out of the choice. One failing handler therefore does not stop the update of both controllers.
float SafePriority(ControllerTracker& tracker, Controller& controller) {
  if (!tracker.computePriority) return kNegInf;
  try {
    return tracker.computePriority(controller);
  } catch (...) {
    tracker.Report(std::current_exception());
    return kNegInf;
  }
}

}  // namespace

// ReadControllerState only proposes a hover in tracker_hover_next; the conflict step may withdraw
// it, and the leave and enter passes then make it current. Buttons come after that, so a press
// reaches a tracker entered in the same frame.
void Controller::_UpdateAllControllers(std::span<Controller* const> controllers) {
  for (Controller* c : controllers) c->UpdateControllerModel();
  for (Controller* c : controllers) c->ReadControllerState();
  ResolveControllerConflicts(controllers);
  // All leaves run before any enter: when a tracker passes from one hand to the other, it hears
  // onLeave from the first before onEnter from the second.
  for (Controller* c : controllers) {
    if (c->tracker_hover && c->tracker_hover != c->tracker_hover_next) c->LeaveNow();
  }
  for (Controller* c : controllers) {
    if (c->tracker_hover_next && !c->tracker_hover) {
      c->tracker_hover = c->tracker_hover_next;
      c->tracker_hover->_Call(c->tracker_hover->onEnter, *c);
    }
  }
  for (Controller* c : controllers) c->CallButtonDown();
  CallControllersUpdate(controllers);
  for (Controller* c : controllers) c->CallControllerMove();
  for (Controller* c : controllers) c->UpdateHints();
}

void Controller::UpdateControllerModel() {
  if (!active_and_enabled() || !Statics().manager) return;
  const Model model = Statics().manager->GetControllerModel(*this);
  // The hotspot is placed just when the model changes, so a pose set on it by other code stays
  // until the next change.
  if (model == controller_model) return;
  Log::Info(std::to_string(controller_index) + ": using controller model " + std::string(ControllerModelName(model)));
  controller_model = model;
  SceneNode* hot = hotspot();
  if (!hot) return;
  hot->set_local_scale(Vec3(1));
  const HotspotPose pose = HotspotLocalPose(model, controller_index);
  hot->set_local_position(pose.position);
  hot->set_local_rotation(pose.rotation);
}

// Gives the hotspot's position and its rotation in degrees for each model. Models without a case,
// such as NotReady, keep the defaults set at the top. For Knuckles the two hands mirror each other
// in x, which flips the sign of the x offset and of the y and z angles.
Controller::HotspotPose Controller::HotspotLocalPose(Model model, int index) {
  Vec3 position(0, -0.006f, 0.036f);
  Vec3 euler(0);
  switch (model) {
    case Model::HTCVive: position = {0, -0.0358f, 0.011f}; euler = {58.5f, 0, 0}; break;
    case Model::OculusTouch:
    case Model::Other: position = {0, -0.006f, 0.062f}; break;
    case Model::VRInk: position = {0, 0, 0}; break;
    case Model::Knuckles:
      if (index == 0) {
        position = {0.0139f, -0.025f, -0.0011f};
        euler = {49.072f, 14.316f, 7.233f};
      } else {
        position = {-0.0139f, -0.025f, -0.0011f};
        euler = {49.072f, -14.316f, -7.233f};
      }
      break;
    case Model::PicoNeo3: position = {0, 0.0225f, 0.067f}; break;
    default: break;
  }
  return {position, EulerDegrees(euler)};
}

// Turns the raw state into held and down bits, ends the actions whose button was let go, computes
// the pose, and last picks the hover candidate. Trackers get their release events in here, before
// the new pose is computed, so those handlers see the position of the previous frame.
void Controller::ReadControllerState() {
  const bool read = UpdateControllerState();
  std::optional<PrevLocation> old_pose;
  if (!read || !active_and_enabled() || controller_model == Model::NotReady) {
    // Losing the controller counts as letting go of everything. With no bits held, the active
    // trigger, grip and touchpad get their release events below, and the empty tracker_hover_next
    // with the lock cleared makes the update send onLeave afterwards.
    bitmask_buttons = 0;
    bitmask_buttons_down = 0;
    is_tracking_active = false;
    is_tracking_smooth_movements = 0;
    tracker_hover_next = nullptr;
    tracker_hover_lock = 0;
    ResetPoseSamples();
    _old_trigger_variable_pressure = 0;
    _new_trigger_variable_pressure = 0;
  } else {
    const ControllerState& state = *controllerState;
    _old_trigger_variable_pressure = _new_trigger_variable_pressure;
    _new_trigger_variable_pressure = state.trigger_variable_pressure;

    // Held buttons. Squeezed to the end, the trigger latches; easing it off
    // the end while still pressed reads as a release, and squeezing to the
    // end again as a new press.
    const float analog = state.trigger_variable_pressure;
    // Example: pressure 1.0 sets the latch. At 0.95 with trigger_pressed still true, the trigger
    // bit is dropped but the latch stays, so returning to 1.0 gives a new down. Once
    // trigger_pressed goes false below the end, the latch clears too.
    const bool half_released = !(analog > 0.999f) && (bitmask_buttons & TRIGGER_LATCH) && state.trigger_pressed;
    uint32_t held = 0;
    if (state.trigger_pressed && !half_released) held |= kTriggerBit;
    if (state.touchpad_pressed) held |= kTouchpadBit;
    if (state.grip_pressed) held |= kGripBit;
    if (state.menu_pressed) held |= kMenuBit;
    if (state.touchpad_touched || state.touchpad_pressed) held |= kTouchedBit;
    if (state.stylus_pressed) held |= kStylusBit;
    if (analog > 0.999f || half_released) held |= TRIGGER_LATCH;
    // Taken before the mask, so a trigger hidden by the mask still suppresses a grip click.
    const bool trigger_unmasked = (held & kTriggerBit) != 0;
    // The mask holds for a single frame and is then reset to all ones. A masked button reads as
    // released, so if it is still held when the mask is gone it counts as a new press.
    held &= bitmask_buttons_mask;
    bitmask_buttons_mask = 0xffffffffu;
    uint32_t downs = held & ~bitmask_buttons;
    // A trigger squeezed while the grip is held (or the reverse) is part of
    // a grab, not a click of its own.
    if (state.grip_pressed) downs &= ~kTriggerBit;
    if (trigger_unmasked) downs &= ~kGripBit;
    // The held bits keep a suppressed press. If the trigger is squeezed while the grip is held,
    // releasing the grip later does not produce a late trigger down, because the bit is already in
    // bitmask_buttons.
    bitmask_buttons = held;
    bitmask_buttons_down = downs;

    if (is_tracking_active) {
      old_pose = PrevLocation{Timed::unscaledTime(), current_position, current_rotation};
    } else {
      // The first tracked frame never produces a button down.
      bitmask_buttons_down = 0;
      is_tracking_active = true;
    }
  }

  if (active_trigger && !(bitmask_buttons & kTriggerBit)) DeactivateTrigger();
  if (active_grip && !(bitmask_buttons & kGripBit)) DeactivateGrip();
  // The touch ends when the finger lifts. A press action also ends when the pad is released while
  // the finger still rests on it.
  if (active_touchpad && (!(bitmask_buttons & kTouchedBit) ||
                          (!(bitmask_buttons & kTouchpadBit) && active_touchpad_state == ActiveTouchpadState::Action1))) {
    DeactivateTouchpad();
  }
  if (!is_tracking_active) return;

  const float frame_seconds = engine().clock().unscaled_delta_time();
  current_position = ComputePosition();
  current_rotation = ComputeRotation();
  RecordPoseSample();  // the real pose: throws and hints go by how the hand moves
  // The last argument is true when there is no pose from the previous frame, which tells the
  // filter to start afresh instead of blending with old data.
  if (const PoseFilter& filter = pose_filter()) {
    filter(*this, current_position, current_rotation, frame_seconds, !old_pose.has_value());
  }
  UpdateSmoothMovements(old_pose, frame_seconds);

  // A fast squeeze of the trigger jerks the hand: keep the pose from before
  // the squeeze (the sample above keeps the real pose).
  if (_new_trigger_variable_pressure - _old_trigger_variable_pressure > 1.2f * frame_seconds && old_pose) {
    current_position = old_pose->position;
    current_rotation = old_pose->rotation;
  }

  // Hover candidates: the trackers on the nodes of the shapes at the tip and
  // on their ancestors.
  std::vector<SceneNode*> nodes;
  std::unordered_set<SceneNode*> seen;
  for (CollisionShape* shape : GetOverlappingColliders()) {
    for (SceneNode* n = &shape->node(); n; n = n->parent()) {
      // A node already seen had its ancestors added with it, so the walk can stop here. Each node
      // is then looked at once, even if several shapes share a parent.
      if (!seen.insert(n).second) break;
      nodes.push_back(n);
    }
  }
  overlapping_trackers.clear();
  ControllerTracker* best = nullptr;
  float best_priority = kNegInf;
  TrackerMap& hover_trackers = Statics().hover_trackers;
  for (SceneNode* n : nodes) {
    // The loop runs over a copy because the priority functions called in it may add components to
    // the node.
    std::vector<SceneComponent*> components;
    for (const auto& component : n->components()) components.push_back(component.get());
    for (SceneComponent* component : components) {
      auto found = hover_trackers.find(component);
      // The map is keyed by address, so the entry counts only if its tracker still refers to this
      // very component.
      if (found == hover_trackers.end() || found->second->tracker.get() != component) continue;
      TrackerPtr tracker = found->second;
      const float priority = SafePriority(*tracker, *this);
      if (priority == kNegInf) continue;
      // Every candidate is recorded, not just the best one: CallControllersUpdate later tells each
      // overlapped tracker which controllers are in it.
      overlapping_trackers[tracker] = priority;
      tracker->PickIfBetter(priority, best, best_priority);
    }
  }
  // While a button or a manual lock holds the hover, it stays on the same tracker even when the
  // tip has left its shapes. A drag can thus go outside the component.
  if (tracker_hover_lock != 0) {
    tracker_hover_next = tracker_hover;
    tracker_hover_next_priority = kPosInf;
  } else {
    tracker_hover_next = Shared(best);
    tracker_hover_next_priority = best_priority;
  }
}

// Counts the frames in which the hand really moves, up to SMOOTH_MOVEMENTS_MIN_FRAMES. Frames
// slower than 5 mm per second do not count: with a 0.01 s frame, the move must exceed 0.05 mm.
// Once full, the count is reset only by a jump or a missing old pose. A held button fills it at
// once, even right after a jump.
void Controller::UpdateSmoothMovements(const std::optional<PrevLocation>& old_pose, float frame_seconds) {
  if (!old_pose) {
    is_tracking_smooth_movements = 0;
    return;
  }
  const Vec3 d = current_position - old_pose->position;
  const float d2 = glm::dot(d, d);
  if (d2 > 0.09f) {
    is_tracking_smooth_movements = 0;  // a jump of more than 0.3 m in one frame
  } else {
    if (is_tracking_smooth_movements >= SMOOTH_MOVEMENTS_MIN_FRAMES) return;
    const float step = 0.005f * frame_seconds;
    if (d2 > step * step) ++is_tracking_smooth_movements;
    if (is_tracking_smooth_movements >= SMOOTH_MOVEMENTS_MIN_FRAMES) return;
  }
  if (bitmask_buttons & (kTriggerBit | kTouchpadBit | kGripBit | kMenuBit)) {
    is_tracking_smooth_movements = SMOOTH_MOVEMENTS_MIN_FRAMES;
  }
}

// A tracker that is not concurrent may have one controller at a time. When both controllers want
// the same one, this picks a loser before any enter or leave is sent.
void Controller::ResolveControllerConflicts(std::span<Controller* const> controllers) {
  if (controllers.size() != 2) return;
  Controller& c0 = *controllers[0];
  Controller& c1 = *controllers[1];
  if (!c0.tracker_hover_next || c0.tracker_hover_next != c1.tracker_hover_next ||
      c0.tracker_hover_next->isConcurrent()) {
    return;
  }
  // A touch alone is no click: merely resting a finger on the pad must not take the tracker from
  // the other hand.
  auto clicking = [](const Controller& c) { return (c.bitmask_buttons_down & ~kTouchedBit) != 0; };
  Controller* loser;
  // The tests go from strongest to weakest claim: manual lock of controller 1, any lock of
  // controller 0, lock or click of controller 1, click of controller 0, then priority. Example:
  // controller 0 holds the trigger while controller 1 clicks, so controller 1 loses. On equal
  // priority controller 1 wins, unless controller 0 is touching its pad.
  if (c1.tracker_hover_lock & MANUAL_LOCK) loser = &c0;
  else if (c0.tracker_hover_lock != 0) loser = &c1;
  else if (c1.tracker_hover_lock != 0 || clicking(c1)) loser = &c0;
  else if (clicking(c0)) loser = &c1;
  else if (c0.tracker_hover_next_priority < c1.tracker_hover_next_priority) loser = &c0;
  else if (c1.tracker_hover_next_priority < c0.tracker_hover_next_priority) loser = &c1;
  else loser = (c0.bitmask_buttons & kTouchedBit) ? &c1 : &c0;

  // The loser's actions end first, so the tracker gets its release events while still hovered.
  // With tracker_hover_next empty, the leave pass then sends onLeave if the loser was already
  // inside.
  const TrackerPtr tracker = loser->tracker_hover_next;
  if (loser->active_trigger == tracker) loser->DeactivateTrigger();
  if (loser->active_grip == tracker) loser->DeactivateGrip();
  if (loser->active_touchpad == tracker) loser->DeactivateTouchpad();
  loser->tracker_hover_next = nullptr;
}

// The hover and its lock are cleared before the handler runs, so onLeave sees a controller that no
// longer hovers. The local pointer keeps the tracker alive for the call. Active buttons are not
// ended here.
void Controller::LeaveNow() {
  const TrackerPtr left = tracker_hover;
  tracker_hover = nullptr;
  tracker_hover_lock = 0;
  left->_Call(left->onLeave, *this);
  SetPointer("");
}

ControllerTracker* Controller::FindHandler(uint32_t event_set) {
  // A hovered tracker with a handler for the event group comes before all global ones, whatever
  // their priorities.
  if (tracker_hover && tracker_hover->Meets(event_set)) return tracker_hover.get();
  // Over a copy: a priority function may register trackers.
  std::vector<TrackerPtr> globals;
  for (const auto& entry : Statics().global_trackers) globals.push_back(entry.second);
  ControllerTracker* best = nullptr;
  float best_priority = kNegInf;
  for (const TrackerPtr& tracker : globals) {
    if (!tracker->Meets(event_set) || !tracker->isActiveAndEnabled()) continue;
    const float priority = SafePriority(*tracker, *this);
    if (priority == kNegInf) continue;
    tracker->PickIfBetter(priority, best, best_priority);
  }
  // If the best global tracker is not concurrent and the other controller is using it, the event
  // is dropped. It does not pass to the runner-up.
  if (best && !best->isConcurrent()) {
    if (Controller* other = Other(); other && other != this) {
      if (other->tracker_hover.get() == best || other->active_trigger.get() == best ||
          other->active_grip.get() == best || other->active_touchpad.get() == best) {
        return nullptr;
      }
    }
  }
  return best;
}

Controller::TrackerPtr Controller::HandleButtonDown(EControllerButton button, uint32_t event_set) {
  const uint32_t bit = ButtonBit(button);
  if (!(bitmask_buttons_down & bit)) return nullptr;
  const TrackerPtr tracker = Shared(FindHandler(event_set));
  if (!tracker) return nullptr;
  // The lock bit keeps the hover on this tracker until the matching Deactivate call clears it. A
  // menu click has no release step, so a lock for it would never be lifted.
  if (button != EControllerButton::Menu && tracker == tracker_hover) tracker_hover_lock |= bit;
  switch (button) {
    case EControllerButton::Menu: tracker->_Call(tracker->onMenuClick, *this); break;
    case EControllerButton::Grip: tracker->_Call(tracker->onGripDown, *this); break;
    case EControllerButton::Trigger: tracker->_Call(tracker->onTriggerDown, *this); break;
    // A touchpad press calls nothing here: CallButtonDown must first end the running touch action
    // and then sends onTouchPressDown itself.
    default: break;
  }
  return tracker;
}

// The touchpad works as a state machine. A touch starts in SmallDelay and turns into Action1 when
// pressed, Action2 when the finger slides, or Action3 when time passes or the hand moves. The
// second half runs each frame while the finger is down, even without a new button down.
void Controller::CallButtonDown() {
  if (bitmask_buttons_down != 0) {
    if (!active_trigger) active_trigger = HandleButtonDown(EControllerButton::Trigger, EEventSet::Trigger);
    if (!active_grip) active_grip = HandleButtonDown(EControllerButton::Grip, EEventSet::Grip);
    HandleButtonDown(EControllerButton::Menu, EEventSet::Menu);  // a click: nothing stays active
    if (bitmask_buttons_down & kTouchedBit) {
      touch_original_pos2 = touchpadPosition();
      if (active_touchpad_state == ActiveTouchpadState::None) {
        active_touchpad = Shared(FindHandler(EEventSet::TouchpadAction2 | EEventSet::TouchpadAction3));
        if (active_touchpad) {
          if (active_touchpad == tracker_hover) tracker_hover_lock |= kTouchpadBit;
          active_touchpad_state = ActiveTouchpadState::SmallDelay;
          const uint32_t actions = active_touchpad->event_sets & kTouchpadActions;
          // Clearing the lowest set bit leaves something only if two or more are set: 32 + 128 =
          // 160, and 160 & 159 = 128. For 128 alone, 128 & 127 = 0.
          const bool several = (actions & (actions - 1)) != 0;
          // Only a tracker that could also take another touchpad action
          // waits to see what the finger does.
          active_touchpad_timeout = Now() + (several ? 0.25 : 1e-20);
          touch_original_pos3 = current_position;
        }
      }
    }
    if (bitmask_buttons_down & kTouchpadBit) {
      // A touch already under way keeps the press for its own tracker. If that tracker has no
      // press handlers, the press is ignored and the touch continues.
      const TrackerPtr tracker = active_touchpad ? active_touchpad
                                                 : HandleButtonDown(EControllerButton::Touchpad,
                                                                    EEventSet::TouchpadAction1);
      if (tracker && tracker->Meets(EEventSet::TouchpadAction1)) {
        // Ends the touch before the press begins: a running Action3 gets onTouchUp, while a touch
        // still in SmallDelay disappears without any event.
        StopTouchpadAction();
        active_touchpad_state = ActiveTouchpadState::Action1;
        active_touchpad = tracker;
        tracker->_Call(tracker->onTouchPressDown, *this);
      }
    }
  }

  if (!(bitmask_buttons & kTouchedBit) || (active_touchpad_state != ActiveTouchpadState::None &&
                                           active_touchpad_state != ActiveTouchpadState::SmallDelay)) {
    return;
  }
  // A touch that began where no tracker wanted it looks for one again each frame. It can still
  // become a scroll, but not an Action3, which must start from SmallDelay.
  const TrackerPtr tracker =
      active_touchpad ? active_touchpad
                      : Shared(FindHandler(EEventSet::TouchpadAction2 | EEventSet::TouchpadAction3));
  if (!tracker) return;
  // touch_original_pos2 is left unchanged, so the first onTouchScroll, sent later in this update,
  // includes the travel that passed the 0.22 limit. From here on active_touchpad_timeout is no
  // longer a time but the travel left until the next haptic tick.
  if (tracker->Meets(EEventSet::TouchpadAction2) &&
      glm::length(touchpadPosition() - touch_original_pos2) > 0.22f) {
    active_touchpad_timeout = 0;
    active_touchpad_state = ActiveTouchpadState::Action2;
    active_touchpad = tracker;
    if (tracker == tracker_hover) tracker_hover_lock |= kTouchpadBit;
    scrollWheelVisible |= SWV_SCROLLING;
    RefreshScrollWheel();
  }
  if (active_touchpad_state != ActiveTouchpadState::SmallDelay || !tracker->Meets(EEventSet::TouchpadAction3)) return;
  // The touch becomes Action3 when its delay is over or as soon as the hand has moved more than 8
  // cm.
  if (Now() < active_touchpad_timeout && glm::length(current_position - touch_original_pos3) <= 0.08f) return;
  active_touchpad_state = ActiveTouchpadState::Action3;
  active_touchpad = tracker;
  const Vec3 saved = current_position;
  // onTouchDown sees the position where the finger first touched, not where the hand got to during
  // the delay. The onTouchDrag that follows in this update sees the current one.
  current_position = touch_original_pos3;
  tracker->_Call(tracker->onTouchDown, *this);
  current_position = saved;
}

// Tells every overlapped tracker, highest priority first, which controllers are in it, then the
// global trackers which controllers are being tracked.
void Controller::CallControllersUpdate(std::span<Controller* const> controllers) {
  ControllerStatics& statics = Statics();
  Controller& c0 = *controllers[0];
  Controller& c1 = *controllers[controllers.size() > 1 ? 1 : 0];

  std::vector<TrackerPtr> list;
  for (const auto& entry : c1.overlapping_trackers) list.push_back(entry.first);
  if (&c0 != &c1) {
    for (const auto& entry : c0.overlapping_trackers) {
      if (!c1.overlapping_trackers.contains(entry.first)) list.push_back(entry.first);
    }
  }
  // A tracker under both controllers is sorted by the higher of its two priorities. The sort is
  // stable, so equal ones keep the list's order.
  auto priority_of = [&](const TrackerPtr& tracker) {
    float best = kNegInf;
    for (Controller* c : controllers) {
      auto found = c->overlapping_trackers.find(tracker);
      if (found != c->overlapping_trackers.end()) best = std::max(best, found->second);
    }
    return best;
  };
  std::stable_sort(list.begin(), list.end(),
                   [&](const TrackerPtr& a, const TrackerPtr& b) { return priority_of(a) > priority_of(b); });
  auto overlapped_by = [&](const TrackerPtr& tracker) {
    std::vector<Controller*> found;
    for (Controller* c : controllers) {
      if (c->overlapping_trackers.contains(tracker)) found.push_back(c);
    }
    return found;
  };
  for (const TrackerPtr& tracker : list) {
    const std::vector<Controller*> overlapping = overlapped_by(tracker);
    tracker->_Call(tracker->onControllersUpdate, overlapping);
  }
  // A tracker no longer overlapped hears once that no controller is there.
  for (const TrackerPtr& tracker : statics.called_controllers_update) {
    if (!overlapped_by(tracker).empty()) continue;
    tracker->_Call(tracker->onControllersUpdate, std::span<Controller* const>());
  }
  statics.called_controllers_update = list;
  // A controller that is not tracked returns from ReadControllerState before clearing its own map.
  // Without this line its old overlaps would be reported again each frame.
  for (Controller* c : controllers) c->overlapping_trackers.clear();

  std::vector<TrackerPtr> globals;
  for (const auto& entry : statics.global_trackers) globals.push_back(entry.second);
  std::vector<Controller*> tracking;
  for (Controller* c : controllers) {
    if (c->is_tracking_active) tracking.push_back(c);
  }
  for (const TrackerPtr& tracker : globals) tracker->_Call(tracker->onControllersUpdate, tracking);

  statics.after_controllers_update.InvokeAndClear(ReportAfterUpdate, std::span<Controller* const>(tracking));
}

// Each local pointer keeps its tracker alive during the call, since a handler may end the action
// and clear the field.
void Controller::CallControllerMove() {
  if (const TrackerPtr t = active_trigger) t->_Call(t->onTriggerDrag, *this);
  if (const TrackerPtr t = active_grip) t->_Call(t->onGripDrag, *this);
  if (const TrackerPtr t = active_touchpad) {
    switch (active_touchpad_state) {
      case ActiveTouchpadState::Action1: t->_Call(t->onTouchPressDrag, *this); break;
      case ActiveTouchpadState::Action2: {
        const Vec2 delta = touchpadPosition() - touch_original_pos2;
        touch_original_pos2 = touchpadPosition();
        t->_Call(t->onTouchScroll, *this, delta);
        if (t->isHapticScrollEnabled()) {
          // One tick per 0.1 of touchpad travel; the first movement ticks at once.
          active_touchpad_timeout -= glm::length(delta);
          // Example: after a tick 0.1 is left. A move of 0.06 leaves 0.04, and another 0.06 gives
          // -0.02, which ticks and sets 0.1 again. A long move in one frame gives a single tick.
          if (active_touchpad_timeout < 0) {
            HapticPulse(200);
            active_touchpad_timeout = 0.1;
          }
        }
        break;
      }
      case ActiveTouchpadState::Action3: t->_Call(t->onTouchDrag, *this); break;
      default: break;
    }
  }
  if (const TrackerPtr t = tracker_hover) {
    // onMoveOver pauses while a button holds the hover, as the drag events take its place. A
    // manual lock does not pause it, nor does a touch still in SmallDelay.
    uint32_t blocking = ~MANUAL_LOCK;
    if (active_touchpad && active_touchpad_state == ActiveTouchpadState::SmallDelay) blocking &= ~kTouchpadBit;
    if (!(tracker_hover_lock & blocking)) t->_Call(t->onMoveOver, *this);
  }
}

void Controller::DeactivateTrigger() {
  const TrackerPtr t = active_trigger;
  // The handler runs while active_trigger and the lock bit are still set; both are cleared
  // afterwards.
  t->_Call(t->onTriggerUp, *this);
  if (t == tracker_hover) tracker_hover_lock &= ~kTriggerBit;
  active_trigger = nullptr;
}

void Controller::DeactivateGrip() {
  const TrackerPtr t = active_grip;
  t->_Call(t->onGripUp, *this);
  if (t == tracker_hover) tracker_hover_lock &= ~kGripBit;
  active_grip = nullptr;
}

void Controller::DeactivateTouchpad() {
  const TrackerPtr t = active_touchpad;
  const Vec3 saved = current_position;
  if (active_touchpad_state == ActiveTouchpadState::SmallDelay) {
    // The touch ended before its action began: a quick tap, played whole at
    // the touch-down position.
    active_touchpad_state = ActiveTouchpadState::Action3;
    current_position = touch_original_pos3;
    t->_Call(t->onTouchDown, *this);
    t->_Call(t->onTouchDrag, *this);
  }
  // Runs before the position is restored, so the onTouchUp of a quick tap is also at the
  // touch-down position.
  StopTouchpadAction();
  current_position = saved;
  if (t == tracker_hover) tracker_hover_lock &= ~kTouchpadBit;
  active_touchpad = nullptr;
}

void Controller::StopTouchpadAction() {
  const TrackerPtr t = active_touchpad;
  switch (active_touchpad_state) {
    case ActiveTouchpadState::Action3:
      if (t) t->_Call(t->onTouchUp, *this);
      break;
    case ActiveTouchpadState::Action2:
      scrollWheelVisible &= ~SWV_SCROLLING;
      RefreshScrollWheel();
      break;
    case ActiveTouchpadState::Action1:
      if (t) t->_Call(t->onTouchPressUp, *this);
      break;
    default: break;
  }
  active_touchpad_state = ActiveTouchpadState::None;
  // Restarts the scroll distance from here: after a press ends with the finger still on the pad, a
  // scroll needs another 0.22 of travel.
  touch_original_pos2 = touchpadPosition();
}

void Controller::ForceLeave() {
  for (Controller* c : Ombrell::GetControllers()) c->ForceLeave(nullptr);
}

// A null tracker matches everything. Releases come before the leave, because the Deactivate calls
// compare with tracker_hover to clear their lock bits.
void Controller::ForceLeave(const ControllerTracker* single_tracker) {
  auto matches = [single_tracker](const TrackerPtr& t) { return t && (!single_tracker || t.get() == single_tracker); };
  if (matches(active_trigger)) DeactivateTrigger();
  if (matches(active_grip)) DeactivateGrip();
  if (matches(active_touchpad)) DeactivateTouchpad();
  if (matches(tracker_hover)) LeaveNow();
}

}  // namespace quillmar
