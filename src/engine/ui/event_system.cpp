/*
 * Turns pointer samples into events on scene nodes, and routes text and keys to the selected input
 * field. ProcessPointer finds the node under the pointer, compares the pressed flag with that of
 * the last sample, and then handles press, release, hover, drag and scroll in that order. Each
 * pointer has its own record carried from sample to sample, so its samples must arrive in order.
 * The selection is one node shared by all pointers.
 */
#include "engine/ui/event_system.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/ui/canvas.h"
#include "engine/ui/input_field.h"

namespace quillmar::ui {

void EventSystem::SetSelected(SceneNode* target, PointerEventData* data) {
  if (selected_.get() == target) return;
  PointerEventData scratch;
  scratch.event_system = this;
  PointerEventData& event = data ? *data : scratch;
  SceneNode* previous = selected_.get();
  // Stored before any event goes out, so a Deselect handler already sees the new selection and may
  // change it. The check before Select then skips a target that has been replaced meanwhile.
  selected_ = target;
  if (previous) Execute(previous, UiEventKind::Deselect, event);
  if (target && selected_.get() == target) Execute(target, UiEventKind::Select, event);
}

std::vector<RaycastResult> EventSystem::RaycastAll(Vec2 screen) {
  std::vector<Canvas*> canvases = canvases_;
  if (canvases.empty()) canvases = engine().FindComponentsOfType<Canvas>();
  std::vector<RaycastResult> hits;
  for (Canvas* canvas : canvases) {
    if (!canvas->active_and_enabled()) continue;
    // Passing the running count keeps indices distinct across canvases: after three hits on the
    // first, the next starts at 3.
    std::vector<RaycastResult> found = canvas->Raycast(screen, static_cast<int>(hits.size()));
    hits.insert(hits.end(), found.begin(), found.end());
  }
  return hits;
}

PointerEventData* EventSystem::pointer(int pointer_id) {
  auto it = pointers_.find(pointer_id);
  return it == pointers_.end() ? nullptr : &it->second.data;
}

void EventSystem::RemovePointer(int pointer_id) {
  auto it = pointers_.find(pointer_id);
  if (it == pointers_.end()) return;
  // With no target, the nodes still hovered get their PointerExit before the record is dropped.
  HandlePointerExitAndEnter(it->second.data, nullptr);
  pointers_.erase(it);
}

void EventSystem::ProcessPointer(const PointerInput& input) {
  auto [it, added] = pointers_.try_emplace(input.pointer_id);
  PointerState& state = it->second;
  PointerEventData& data = state.data;
  data.pointer_id = input.pointer_id;
  data.event_system = this;
  // A new pointer has no earlier position, so its first sample must not count as a movement.
  data.delta = added ? Vec2(0) : input.position - data.position;
  data.position = input.position;
  data.scroll_delta = input.scroll;
  data.current_raycast = BestRaycastResult(RaycastAll(input.position));
  SceneNode* target = data.current_raycast.node.get();
  const double now = engine().clock().unscaled_time();

  // Press and release are handled only on the sample where the flag changes; a held pointer goes
  // on to hover and drag alone.
  const bool pressed_now = input.pressed && !state.was_pressed;
  const bool released_now = !input.pressed && state.was_pressed;
  state.was_pressed = input.pressed;
  if (pressed_now) ProcessPress(data, target, now);
  if (released_now) ProcessRelease(data, target);
  HandlePointerExitAndEnter(data, target);
  if (input.pressed) ProcessDrag(data);
  if (data.scroll_delta != Vec2(0)) ExecuteHierarchy(target, UiEventKind::Scroll, data);
}

void EventSystem::ProcessPress(PointerEventData& data, SceneNode* target, double now) {
  data.eligible_for_click = true;
  data.delta = Vec2(0);
  data.dragging = false;
  data.use_drag_threshold = true;
  data.press_position = data.position;
  data.press_raycast = data.current_raycast;
  // A press on nothing selectable clears the selection.
  if (selected_ && GetEventHandler(target, UiEventKind::Select) != selected_.get()) SetSelected(nullptr, &data);

  // A control that handles clicks but not PointerDown is still recorded as pressed, which the
  // release needs to produce a click.
  SceneNode* pressed = ExecuteHierarchy(target, UiEventKind::PointerDown, data);
  if (!pressed) pressed = GetEventHandler(target, UiEventKind::PointerClick);
  // The time runs from press to press. A second press on the same control within the limit makes
  // the count 2; a slower one, or one elsewhere, starts again at 1.
  if (pressed && pressed == data.last_press.get() && now - data.click_time < kMultiClickSeconds) {
    ++data.click_count;
  } else {
    data.click_count = 1;
  }
  data.click_time = now;
  data.pointer_press = pressed;
  data.raw_pointer_press = target;
  data.last_press = pressed;
  data.pointer_drag = GetEventHandler(target, UiEventKind::Drag);
  // A handler may clear `use_drag_threshold` here; ProcessDrag then begins the drag in this same
  // sample, without movement.
  if (data.pointer_drag) Execute(data.pointer_drag.get(), UiEventKind::InitializePotentialDrag, data);
}

void EventSystem::ProcessRelease(PointerEventData& data, SceneNode* target) {
  Execute(data.pointer_press.get(), UiEventKind::PointerUp, data);
  SceneNode* click_handler = GetEventHandler(target, UiEventKind::PointerClick);
  // A click needs the release to find the same handler as the press. A drag within one control can
  // still end as a click; Drop is sent only when there is no click.
  if (data.pointer_press && data.pointer_press.get() == click_handler && data.eligible_for_click) {
    Execute(data.pointer_press.get(), UiEventKind::PointerClick, data);
  } else if (data.dragging && data.pointer_drag) {
    ExecuteHierarchy(target, UiEventKind::Drop, data);
  }
  data.eligible_for_click = false;
  data.pointer_press = nullptr;
  data.raw_pointer_press = nullptr;
  // EndDrag comes after Drop, so the drop target still finds `dragging` and `pointer_drag` set.
  if (data.dragging && data.pointer_drag) Execute(data.pointer_drag.get(), UiEventKind::EndDrag, data);
  data.dragging = false;
  data.pointer_drag = nullptr;
}

void EventSystem::ProcessDrag(PointerEventData& data) {
  if (!data.pointer_drag) return;
  if (!data.dragging) {
    const Vec2 moved = data.position - data.press_position;
    // Squared lengths are compared, which saves a square root: with a threshold of 10, a move of
    // (6, 8) gives 100 >= 100 and starts the drag.
    const bool far_enough = glm::dot(moved, moved) >= drag_threshold * drag_threshold;
    if (data.use_drag_threshold && !far_enough) return;
    Execute(data.pointer_drag.get(), UiEventKind::BeginDrag, data);
    data.dragging = true;
  }
  // A press that turns into a drag of another control is no longer a click.
  if (data.pointer_press && data.pointer_press != data.pointer_drag) {
    Execute(data.pointer_press.get(), UiEventKind::PointerUp, data);
    data.eligible_for_click = false;
    data.pointer_press = nullptr;
    data.raw_pointer_press = nullptr;
  }
  // A pointer held still sends no Drag, unless the threshold was switched off. The sample that
  // starts a drag by moving sends both BeginDrag and Drag.
  if (data.delta != Vec2(0) || !data.use_drag_threshold) Execute(data.pointer_drag.get(), UiEventKind::Drag, data);
}

// `hovered` holds the path to the target, outermost node first. Moving from A/B/C to A/B/D sends
// an exit to C and an enter to D; A and B hear nothing. Nodes in `shared` are tracked in the list
// but get no events.
void EventSystem::HandlePointerExitAndEnter(PointerEventData& data, SceneNode* target,
                                            std::span<SceneNode* const> shared) {
  auto is_shared = [shared](SceneNode* node) { return std::find(shared.begin(), shared.end(), node) != shared.end(); };
  // A null target must go on: if the entered node was destroyed, `pointer_enter` is null too, yet
  // its parents still await their exit.
  if (target == data.pointer_enter.get() && target) return;
  // Unwind the hovered list down to the common parent of the new target.
  while (!data.hovered.empty()) {
    SceneNode* last = data.hovered.back().get();
    // A node destroyed while hovered is dropped without an event.
    if (!last) {
      data.hovered.pop_back();
      continue;
    }
    if (target && (last == target || target->IsDescendantOf(*last))) break;
    data.hovered.pop_back();
    if (!is_shared(last)) Execute(last, UiEventKind::PointerExit, data);
  }
  data.pointer_enter = target;
  if (!target) return;
  SceneNode* stop = data.hovered.empty() ? nullptr : data.hovered.back().get();
  std::vector<SceneNode*> entering;
  for (SceneNode* at = target; at && at != stop; at = at->parent()) entering.push_back(at);
  // Walked backwards, since the path was gathered from the target up: parents are entered before
  // children, the reverse of the exit order.
  for (auto it = entering.rbegin(); it != entering.rend(); ++it) {
    data.hovered.emplace_back(*it);
    if (!is_shared(*it)) Execute(*it, UiEventKind::PointerEnter, data);
  }
}

void EventSystem::SendText(std::string_view utf8) {
  // Text is dropped unless the selected node has an input field that is being edited; SendKey
  // keeps the same rule.
  if (auto* field = selected_ ? selected_->GetComponent<InputField>() : nullptr) {
    if (field->editing()) field->TypeText(utf8);
  }
}

void EventSystem::SendKey(EditKey key, bool shift) {
  if (auto* field = selected_ ? selected_->GetComponent<InputField>() : nullptr) {
    if (field->editing()) field->PressKey(key, shift);
  }
}

void EventSystem::Update() {
  // This event belongs to no pointer, so it carries a fresh record instead of a stored one.
  PointerEventData data;
  data.event_system = this;
  if (selected_) Execute(selected_.get(), UiEventKind::UpdateSelected, data);
}

}  // namespace quillmar::ui
