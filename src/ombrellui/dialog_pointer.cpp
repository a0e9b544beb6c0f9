// The controllers' events of a dialog, turned into pointer events of its
// controls: each controller inside has its own pointer, its tip projected
// onto the panel.

#include <cmath>
#include <limits>

#include "engine/engine.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "ombrellui/controller.h"
#include "ombrellui/dialog.h"
#include "ombrellui/dialog_renderer.h"

namespace quillmar {
namespace {

// Feeds a controller's tracker callbacks into the dialog's controls by way of its entry in
// `pointers`, which lives from OnEnter to OnLeave; without an entry no control gets an event.
// Moves, presses, releases and scrolls first call UpdateCurrentPoint, which stores the tip's panel
// position and the hit in the entry's event data, and then send events from there. A press is
// remembered in current_pressed, and while it lasts MouseMove drags instead of changing the hover.
// Handlers that may have altered a control's look schedule a rendering.
constexpr float kScrollProbe = 0.04f;  // metres beside the tip that must still be on the panel

ui::EventSystem* SceneEventSystem(Engine& engine) {
  for (ui::EventSystem* found : engine.FindComponentsOfType<ui::EventSystem>()) return found;
  return nullptr;
}

}  // namespace

void Dialog::RegisterTracker() {
  ControllerTracker& tracker = Controller::HoverTracker(*this);
  Ref<Dialog> self(this);
  // Every handler checks that the dialog is still there.
  auto on = [self](void (Dialog::*handler)(Controller&)) {
    return [self, handler](Controller& controller) {
      if (Dialog* dialog = self.get()) (dialog->*handler)(controller);
    };
  };
  // Touch and press handlers are both registered, and touchpadTouchAct is compared when the event
  // arrives, so changing the flag takes effect without registering again.
  auto when = [self](bool touch_acts, void (Dialog::*handler)(Controller&)) {
    return [self, touch_acts, handler](Controller& controller) {
      Dialog* dialog = self.get();
      if (dialog && dialog->touchpadTouchAct == touch_acts) (dialog->*handler)(controller);
    };
  };
  tracker.computePriority = [self](Controller& controller) {
    Dialog* dialog = self.get();
    // A dialog that is gone ranks below every finite priority.
    return dialog ? dialog->GetPriority(controller) : -std::numeric_limits<float>::infinity();
  };
  tracker.onEnter.Add(on(&Dialog::OnEnter));
  tracker.onMoveOver.Add(on(&Dialog::MouseMove));
  tracker.onLeave.Add(on(&Dialog::OnLeave));
  tracker.onTriggerDown.Add(on(&Dialog::MouseDown));
  tracker.onTriggerDrag.Add(on(&Dialog::MouseMove));
  tracker.onTriggerUp.Add(on(&Dialog::MouseUp));
  tracker.onTouchDown.Add(when(true, &Dialog::MouseDown));
  tracker.onTouchDrag.Add(when(true, &Dialog::MouseMove));
  tracker.onTouchUp.Add(when(true, &Dialog::MouseUp));
  tracker.onTouchPressDown.Add(when(false, &Dialog::MouseDown));
  tracker.onTouchPressDrag.Add(when(false, &Dialog::MouseMove));
  tracker.onTouchPressUp.Add(when(false, &Dialog::MouseUp));
  tracker.onTouchScroll.Add([self](Controller& controller, Vec2 delta) {
    if (Dialog* dialog = self.get()) dialog->OnTouchScroll(controller, delta);
  });
}

float Dialog::GetPriority(Controller& controller) {
  // Trackers of the default distance priority (at most 0) lose to a touched
  // dialog; the nearer of two dialogs behind each other wins.
  const Vec3 normal = node().forward();
  const float facing = glm::dot(normal, normal);
  // A forward of zero length would make the division below 0/0, and a NaN priority compares false
  // with everything.
  if (facing <= 0) return 100;
  const float d = glm::dot(node().position() - controller.position(), normal) / facing;
  // With a unit normal, a tip 0.05 m in front of the panel gives priority 100.05; a tip on the
  // plane or past it gives exactly 100.
  return d > 0 ? 100 + d : 100;
}

Dialog::Pointer* Dialog::PointerOf(const Controller& controller) {
  auto found = pointers.find(controller.index());
  return found == pointers.end() ? nullptr : &found->second;
}

// On a miss, position and delta are already updated, but without allow_out_of_bounds
// current_raycast still holds the previous hit, so callers must test the result before using it.
bool Dialog::UpdateCurrentPoint(Pointer& pointer, Vec3 controller_position, bool allow_out_of_bounds) {
  ui::PointerEventData& data = pointer.pevent;
  const std::vector<DialogRenderer*> renderers = Renderers();
  if (auto* own = node().GetComponent<DialogRenderer>()) {
    const Vec2 position = own->ScreenPoint(controller_position);
    data.delta = position - data.position;
    data.position = position;
  }
  std::vector<ui::RaycastResult> hits;
  for (DialogRenderer* renderer : renderers) {
    // The count of hits so far is passed as first index, so numbering goes on across renderers:
    // after three hits the next one starts at 3.
    std::vector<ui::RaycastResult> found = renderer->CustomRaycast(controller_position, static_cast<int>(hits.size()));
    hits.insert(hits.end(), found.begin(), found.end());
  }
  ui::RaycastResult best = ui::BestRaycastResult(hits);
  if (!best.valid() && !allow_out_of_bounds) return false;
  const Vec3 normal = node().forward();
  best.world_normal = normal;
  const float length2 = glm::dot(normal, normal);
  // Drops the tip perpendicularly onto the panel's plane: with the plane at z = 1, normal (0, 0,
  // 1) and the tip at z = 0.9, the dot product is -0.1 and the result lies at z = 1. A normal too
  // short to divide by leaves the tip's position as it is.
  best.world_position = length2 < std::numeric_limits<float>::min()
                            ? controller_position
                            : controller_position - normal * (glm::dot(controller_position - node().position(), normal) / length2);
  data.current_raycast = best;
  return best.valid();
}

// `hovered` is the chain of entered nodes, outermost first. Only the part that differs gets
// events: going from button A to button B in the same row exits A, stops at the row because B is
// below it, and enters B. A null target exits the whole chain. Returns whether the target changed.
bool Dialog::UpdateHoveringTarget(Pointer& pointer, SceneNode* new_target) {
  ui::PointerEventData& data = pointer.pevent;
  if (new_target == data.pointer_enter.get()) return false;
  while (!data.hovered.empty()) {
    SceneNode* last = data.hovered.back().get();
    // A node destroyed while hovered is dropped without an exit event.
    if (!last) {
      data.hovered.pop_back();
      continue;
    }
    if (new_target && (last == new_target || new_target->IsDescendantOf(*last))) break;
    data.hovered.pop_back();
    ui::Execute(last, ui::UiEventKind::PointerExit, data);
  }
  data.pointer_enter = new_target;
  if (new_target) {
    // From the new target up to the last node still hovered, or to the
    // dialog's own node: entered outermost first.
    SceneNode* stop = data.hovered.empty() ? &node() : data.hovered.back().get();
    std::vector<SceneNode*> entering;
    for (SceneNode* at = new_target; at && at != stop; at = at->parent()) entering.push_back(at);
    for (auto it = entering.rbegin(); it != entering.rend(); ++it) {
      data.hovered.emplace_back(*it);
      ui::Execute(*it, ui::UiEventKind::PointerEnter, data);
    }
  }
  return true;
}

// Starts from a blank pointer even if an entry for this index is left over, so no old press or
// hover chain carries into the new visit.
void Dialog::OnEnter(Controller& controller) {
  Pointer& pointer = pointers[controller.index()];
  pointer = Pointer{};
  pointer.pevent.pointer_id = controller.index();
  pointer.pevent.event_system = SceneEventSystem(engine());
}

// The hover chain is exited before the entry is erased, since the exit events need its data.
void Dialog::OnLeave(Controller& controller) {
  Pointer* pointer = PointerOf(controller);
  if (!pointer) return;
  if (UpdateHoveringTarget(*pointer, nullptr)) ScheduleRendering();
  pointers.erase(controller.index());
}

// Serves plain moves and drags alike. While a press is held the hover chain stays as it was, and
// Drag is sent only if a control took the press.
void Dialog::MouseMove(Controller& controller) {
  Pointer* pointer = PointerOf(controller);
  if (!pointer) return;
  ui::PointerEventData& data = pointer->pevent;
  bool changed = false;
  if (!pointer->current_pressed) {
    const bool hit = UpdateCurrentPoint(*pointer, controller.position(), false);
    changed = UpdateHoveringTarget(*pointer, hit ? data.current_raycast.node.get() : nullptr);
  } else {
    // A drag follows the tip off the panel too, projected onto its plane.
    UpdateCurrentPoint(*pointer, controller.position(), true);
    if (SceneNode* dragged = data.pointer_drag.get()) {
      data.dragging = true;
      ui::Execute(dragged, ui::UiEventKind::Drag, data);
      changed = true;
    }
  }
  if (changed) ScheduleRendering();
  UpdateCursor(controller);
}

void Dialog::UpdateCursor(Controller& controller) {
  SceneNode* cursor = controller.SetPointer("Cursor");
  if (!cursor) return;
  cursor->set_rotation(node().rotation());
  const float z = node().InverseTransformPoint(controller.position()).z;
  // Local z is negative in front of the panel, so the cursor lengthens as the tip backs away: at
  // 400 units per metre, 5 cm is z = -20 and a scale of 1.2. Closer than about 16.7 units it stays
  // at 1.
  cursor->set_local_scale(Vec3(1, 1, std::max(-0.06f * z, 1.0f)));
}

void Dialog::MouseDown(Controller& controller) {
  Pointer* pointer = PointerOf(controller);
  if (!pointer || pointer->current_pressed) return;
  if (!UpdateCurrentPoint(*pointer, controller.position(), false)) return;
  ui::PointerEventData& data = pointer->pevent;
  data.press_position = data.position;
  data.press_raycast = data.current_raycast;
  data.eligible_for_click = true;
  data.click_count = 1;
  data.delta = Vec2(0);
  SceneNode* hit = data.current_raycast.node.get();
  SceneNode* taken = ui::ExecuteHierarchy(hit, ui::UiEventKind::PointerDown, data);
  if (taken) {
    pointer->current_pressed = taken;
    data.pointer_press = taken;
    ui::Execute(taken, ui::UiEventKind::InitializePotentialDrag, data);
    // The drag begins with the press itself, with no distance to travel first, so the next move
    // already sends Drag.
    ui::Execute(taken, ui::UiEventKind::BeginDrag, data);
    data.pointer_drag = taken;
  } else {
    // No control took the press: the hit node is kept so that MouseUp can still click it and
    // another press is refused meanwhile.
    pointer->current_pressed = hit;
    data.pointer_drag = nullptr;
  }
  ScheduleRendering();
}

void Dialog::MouseUp(Controller& controller) {
  Pointer* pointer = PointerOf(controller);
  if (!pointer) return;
  ui::PointerEventData& data = pointer->pevent;
  const bool hit = UpdateCurrentPoint(*pointer, controller.position(), false);
  if (SceneNode* dragged = data.pointer_drag.get()) {
    ui::Execute(dragged, ui::UiEventKind::EndDrag, data);
    if (hit) ui::ExecuteHierarchy(dragged, ui::UiEventKind::Drop, data);
    // Sent off the panel too, so a control that took the press hears of its release; Drop and the
    // click need a hit.
    ui::Execute(dragged, ui::UiEventKind::PointerUp, data);
    data.pointer_drag = nullptr;
    data.dragging = false;
  }
  // Must come before current_pressed is cleared, as the click goes to the node that was pressed.
  if (hit) ui::Execute(pointer->current_pressed.get(), ui::UiEventKind::PointerClick, data);
  pointer->current_pressed = Ref<SceneNode>();
  data.pointer_press = nullptr;
  data.eligible_for_click = false;
  ScheduleRendering();
}

void Dialog::OnTouchScroll(Controller& controller, Vec2 delta) {
  Pointer* pointer = PointerOf(controller);
  if (pointer && UpdateCurrentPoint(*pointer, controller.position(), false)) {
    ui::PointerEventData& data = pointer->pevent;
    data.scroll_delta = delta * kScrollScale;
    SceneNode* taken = ui::ExecuteHierarchy(data.current_raycast.node.get(), ui::UiEventKind::Scroll, data);
    if (!taken && scrollWholeDialog) {
      // The panel moves under the tip, as long as the tip stays on it.
      const Vec2 scroll = data.scroll_delta;
      // The panel moves against the scroll, so the tip travels with it relative to the panel. A
      // positive x makes sx -0.04, and tip - sx * right probes 4 cm to the right, where the tip is
      // heading.
      const float sx = scroll.x > 0 ? -kScrollProbe : kScrollProbe;
      const float sy = scroll.y > 0 ? -kScrollProbe : kScrollProbe;
      const Vec3 tip = controller.position();
      if (UpdateCurrentPoint(*pointer, tip - sx * node().right(), false) &&
          UpdateCurrentPoint(*pointer, tip - sy * node().up(), false)) {
        // Scroll is in panel units: a delta of 0.02 becomes 2 units, which at 400 units per metre
        // moves the panel 0.005 m.
        node().set_position(node().position() - (scroll.x * node().right() + scroll.y * node().up()) / unitsPerMeter);
      }
      // The probes overwrote the pointer's position and raycast; projecting the real tip again
      // replaces them.
      UpdateCurrentPoint(*pointer, tip, false);
    }
    ScheduleRendering();
  }
  controller.SetPointer("");
}

}  // namespace quillmar
