// The laser pointer's events turned into the pointer events of a panel's
// controls, and the panel keyboard's keys into its text fields.

#include "game/vr_dialog.h"

#include <cmath>
#include <limits>

#include "engine/engine.h"
#include "engine/ui/event_system.h"
#include "engine/ui/rect_transform.h"
#include "ombrellui/controller.h"
#include "tools/tool_hooks.h"

namespace quillmar {
namespace {

// Stands for "not pointed at": no real distance is larger.
constexpr float kNowhere = std::numeric_limits<float>::infinity();
constexpr Color kEditingColor{1, 1, 1, 1};

// Gives the first event system found in the engine, or null if there is none.
ui::EventSystem* PanelEventSystem(Engine& engine) {
  for (ui::EventSystem* found : engine.FindComponentsOfType<ui::EventSystem>()) return found;
  return nullptr;
}

// A press usually lands on a child of the field, such as its text, so the search climbs from the
// node through its parents.
ui::InputField* FieldAround(SceneNode* node) {
  for (SceneNode* at = node; at; at = at->parent()) {
    if (auto* field = at->GetComponent<ui::InputField>()) return field;
  }
  return nullptr;
}

}  // namespace

// A camera already set on the canvas is kept. Without one, FindDistance reports the panel as not
// pointed at.
void VRDialog::Start() {
  ui::Canvas* panel = canvas();
  if (!panel || panel->event_camera()) return;
  if (ControllersDialog* pointer = ControllersDialog::Find()) {
    panel->set_event_camera(&pointer->camera(), ControllersDialog::kPicture);
  }
}

// With force, the bounds test is skipped and the distance to the panel's plane counts even when
// the pointer is past the panel's edge.
float VRDialog::FindDistance(const Camera& camera, bool force) {
  ui::Canvas* panel = canvas();
  if (!panel || !panel->event_camera()) return kNowhere;
  const Vec2 screen = ControllersDialog::ScreenPoint();
  if (!force) {
    Vec2 point;
    if (!panel->ScreenToCanvas(screen, point) || !panel->rect_transform().rect().Contains(point)) return kNowhere;
  }
  Vec3 world;
  if (!panel->ScreenToWorld(screen, world)) return kNowhere;
  // The pointer is a ray: a panel behind the hand is not pointed at.
  if (glm::dot(world - camera.position, camera.forward()) < 0) return kNowhere;
  const float distance = glm::length(world - camera.position);
  // NaN gets past the test for panels behind the hand, because any comparison with NaN is false.
  return std::isnan(distance) ? kNowhere : distance;
}

// The event data lives from here until Leave; the other pointer methods check that it exists
// before they use it.
void VRDialog::Enter(ControllersDialog::Track& track) {
  track.pevent.emplace();
  track.pevent->event_system = PanelEventSystem(engine());
  track.touch_pad_scroll.emplace();
}

void VRDialog::Leave(ControllersDialog::Track& track) {
  track.current_pressed = Ref<SceneNode>();
  track.touch_pad_scroll.reset();
  if (track.pevent) {
    // The hover exit needs the event data, so it has to come before the reset.
    MoveHover(track, nullptr);
    track.pevent.reset();
  }
}

// On a miss the stored position stays as it was unless allow_out_of_bounds is set, which lets a
// drag go on past the controls. The raycast is cleared on a miss either way, so callers then see a
// null node.
bool VRDialog::UpdateCurrentPoint(ui::PointerEventData& data, bool allow_out_of_bounds) {
  ui::Canvas* panel = canvas();
  if (!panel) return false;
  const Vec2 screen = ControllersDialog::ScreenPoint();
  ui::RaycastResult best = ui::BestRaycastResult(panel->Raycast(screen));
  Vec3 world;
  const bool meets_plane = panel->ScreenToWorld(screen, world);
  const bool hit = best.valid() && meets_plane;
  if (hit || allow_out_of_bounds) {
    // Taken before position is overwritten: from (100, 50) to (104, 50) the delta is (4, 0).
    data.delta = screen - data.position;
    data.position = screen;
  }
  if (meets_plane) {
    best.world_position = world;
    best.world_normal = panel->node().forward();
  }
  data.current_raycast = hit ? best : ui::RaycastResult();
  return hit;
}

// A null target ends this track's hover. The caller must make sure track.pevent is set, as it is
// dereferenced here.
void VRDialog::MoveHover(ControllersDialog::Track& track, SceneNode* target) {
  // Controls another hand also points at keep their hover.
  std::vector<SceneNode*> shared;
  for (ControllersDialog::Track& other : track.all_tracks) {
    if (&other == &track || !other.pevent) continue;
    for (const Ref<SceneNode>& hovered : other.pevent->hovered) {
      if (SceneNode* node = hovered.get()) shared.push_back(node);
    }
  }
  ui::EventSystem::HandlePointerExitAndEnter(*track.pevent, target, shared);
}

void VRDialog::Hover(ControllersDialog::Track& track, Controller&, const Camera&) {
  if (!track.pevent) return;
  ui::PointerEventData& data = *track.pevent;
  // While something is pressed the hover stays frozen and only the dragged control gets events,
  // even when the pointer has left it.
  if (!track.current_pressed) {
    UpdateCurrentPoint(data, false);
    MoveHover(track, data.current_raycast.node.get());
  } else {
    UpdateCurrentPoint(data, true);
    if (SceneNode* dragged = data.pointer_drag.get()) ui::Execute(dragged, ui::UiEventKind::Drag, data);
  }
  const Vec2 scroll = track.scroll_delta * kScrollGain;
  // A control being dragged gets the scroll before the one under the pointer.
  SceneNode* under = data.pointer_drag ? data.pointer_drag.get() : data.pointer_enter.get();
  if (scroll != Vec2(0, 0) && under) {
    data.scroll_delta = scroll;
    ui::ExecuteHierarchy(under, ui::UiEventKind::Scroll, data);
    // The same event data serves later events, which must not carry this scroll along.
    data.scroll_delta = Vec2(0, 0);
  }
}

// The press goes up from the hit node until some node handles PointerDown, and that node becomes
// the pressed and dragged one. If none does, the hit node itself counts as pressed, so it can
// still get a click, but nothing is dragged.
void VRDialog::TriggerDown(ControllersDialog::Track& track, const Camera&) {
  if (!track.pevent) return;
  ui::PointerEventData& data = *track.pevent;
  if (!UpdateCurrentPoint(data, false)) return;
  SceneNode* hit = data.current_raycast.node.get();
  data.press_position = data.position;
  data.press_raycast = data.current_raycast;
  data.eligible_for_click = true;
  SceneNode* took = ui::ExecuteHierarchy(hit, ui::UiEventKind::PointerDown, data);
  data.pointer_press = took;
  data.raw_pointer_press = hit;
  if (took) {
    track.current_pressed = took;
    data.pointer_drag = took;
    data.dragging = true;
    ui::Execute(took, ui::UiEventKind::BeginDrag, data);
  } else {
    track.current_pressed = hit;
    data.pointer_drag = nullptr;
  }
  // The field becomes current in the next Update. A press elsewhere only cancels a waiting choice;
  // the current field stays current.
  pending_field_ = Ref<SceneNode>();
  if (ui::InputField* field = FieldAround(hit)) pending_field_ = &field->node();
}

// Ends the press in a fixed order: EndDrag, Drop on what is under the pointer, PointerUp, then the
// click. A release off the controls still ends the drag but gives neither Drop nor click.
void VRDialog::TriggerUp(ControllersDialog::Track& track, const Camera&) {
  if (!track.pevent) {
    track.current_pressed = Ref<SceneNode>();
    return;
  }
  ui::PointerEventData& data = *track.pevent;
  const bool hit = UpdateCurrentPoint(data, false);
  if (SceneNode* dragged = data.pointer_drag.get()) {
    ui::Execute(dragged, ui::UiEventKind::EndDrag, data);
    if (hit) ui::ExecuteHierarchy(data.current_raycast.node.get(), ui::UiEventKind::Drop, data);
    ui::Execute(dragged, ui::UiEventKind::PointerUp, data);
  }
  data.pointer_drag = nullptr;
  data.dragging = false;
  // Read again through the Ref, since the handlers above may have removed the node.
  if (SceneNode* pressed = track.current_pressed.get(); pressed && hit) {
    ui::Execute(pressed, ui::UiEventKind::PointerClick, data);
    ToolHooks::Emit("panel_clicked", {{"panel", node().name()}, {"control", pressed->name()}});
  }
  data.pointer_press = nullptr;
  data.raw_pointer_press = nullptr;
  data.eligible_for_click = false;
  track.current_pressed = Ref<SceneNode>();
}

// Only one field's own colours are saved at a time, so the previous field gets its colours back
// before the new field's are stored. Choosing the current field again changes nothing.
void VRDialog::SetCurrentInputField(ui::InputField* field) {
  if (ui::InputField* previous = current_input_field.get()) {
    if (previous == field) return;
    previous->colors = current_input_field_colors;
    previous->DeactivateInputField();
  }
  current_input_field = field ? Ref<ui::InputField>(field) : Ref<ui::InputField>();
  if (!field) return;
  current_input_field_colors = field->colors;
  field->colors.normal_color = kEditingColor;
  field->colors.highlighted_color = kEditingColor;
  field->colors.selected_color = kEditingColor;
  field->ActivateInputField();
  if (ui::EventSystem* events = PanelEventSystem(engine())) events->SetSelected(&field->node());
}

void VRDialog::TypeInto(ui::InputField& field, const std::string& key) {
  // A single-line title or name holds no tab: the server would refuse it.
  if (key == "\t" && !field.multi_line) return;
  const std::string before = field.text();
  field.TypeText(key);
  // The event carries the field's whole text, not the key, and is sent only on a change: a
  // backspace in an empty field emits nothing.
  if (field.text() != before) ToolHooks::Emit("text_entered", {{"field", field.node().name()}, {"text", field.text()}});
}

// A current field that is hidden counts as none, so its keys are queued for the panel's first
// field instead.
void VRDialog::SendKey(const std::string& key) {
  ui::InputField* field = current_input_field.get();
  if (field && field->node().active_in_hierarchy()) {
    TypeInto(*field, key);
    return;
  }
  const std::vector<ui::InputField*> fields = node().GetComponentsInChildren<ui::InputField>();
  if (fields.empty()) return;  // nothing on this panel takes keys
  pending_field_ = &fields.front()->node();
  pending_keys_.push_back(key);
}

// The waiting field is made current before the waiting keys are typed, so they land in it. Both
// are taken out of their members first; whatever is queued during this call stays for the next
// frame.
void VRDialog::Update() {
  SceneNode* field_node = pending_field_.get();
  pending_field_ = Ref<SceneNode>();
  if (field_node) {
    if (auto* field = field_node->GetComponent<ui::InputField>()) SetCurrentInputField(field);
  }
  std::deque<std::string> keys = std::exchange(pending_keys_, {});
  ui::InputField* field = current_input_field.get();
  if (!field) return;  // the field went away: its keys with it
  for (const std::string& key : keys) TypeInto(*field, key);
}

// Otherwise a choice or key left from before the panel was hidden would take effect when it is
// shown again.
void VRDialog::OnDisable() {
  pending_field_ = Ref<SceneNode>();
  pending_keys_.clear();
}

}  // namespace quillmar
