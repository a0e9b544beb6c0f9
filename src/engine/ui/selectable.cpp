/*
 * Keeps the pointer and selection state of a control and tints its target graphic to match. Events
 * set flags, state() ranks them into one state, and RefreshLook starts a fade to that state's
 * colour, which Update carries on frame by frame. Enabling and disabling set the colour at once.
 */
#include "engine/ui/selectable.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/ui/event_system.h"

namespace quillmar::ui {

SelectionState Selectable::state() const {
  if (!IsInteractable()) return SelectionState::Disabled;
  // The order is the priority: a press shows over a selection, and a selected control does not
  // change its look when the pointer moves over it.
  if (pointer_down_) return SelectionState::Pressed;
  if (has_selection_) return SelectionState::Selected;
  if (pointer_inside_) return SelectionState::Highlighted;
  return SelectionState::Normal;
}

void Selectable::SetInteractable(bool value) {
  if (interactable == value) return;
  interactable = value;
  RefreshLook();
}

Color Selectable::TargetColor() const {
  Color c = colors.normal_color;
  switch (state()) {
    case SelectionState::Normal: c = colors.normal_color; break;
    case SelectionState::Highlighted: c = colors.highlighted_color; break;
    case SelectionState::Pressed: c = colors.pressed_color; break;
    case SelectionState::Selected: c = colors.selected_color; break;
    case SelectionState::Disabled: c = colors.disabled_color; break;
  }
  return c * colors.color_multiplier;
}

// Unscaled time keeps fades running at their own pace when game time is slowed. The engine is not
// asked while the component is unattached.
double Selectable::Now() const { return attached() ? engine().clock().unscaled_time() : 0.0; }

void Selectable::RefreshLook(bool instant) {
  if (!target_graphic) return;
  const Color target = TargetColor();
  if (instant || colors.fade_duration <= 0) {
    fading_ = false;
    target_graphic->set_tint(target);
    return;
  }
  // Starting from the tint now shown lets a new fade take over from an unfinished one without a
  // jump.
  fade_from_ = target_graphic->tint();
  fade_to_ = target;
  fade_start_ = Now();
  fading_ = true;
}

void Selectable::Update() {
  if (!fading_ || !target_graphic) return;
  // With a duration of 0.1, 0.025 seconds in gives t = 0.25, a quarter of the way. The clamp stops
  // a late frame from going past the target.
  const double t = std::clamp((Now() - fade_start_) / colors.fade_duration, 0.0, 1.0);
  target_graphic->set_tint(fade_from_ + (fade_to_ - fade_from_) * static_cast<float>(t));
  if (t >= 1.0) fading_ = false;
}

void Selectable::OnEnable() { RefreshLook(true); }

void Selectable::OnDisable() {
  // Cleared so that the control does not come back pressed, highlighted or selected from before it
  // was disabled.
  pointer_inside_ = pointer_down_ = has_selection_ = false;
  RefreshLook(true);
}

bool Selectable::HandlesUiEvent(UiEventKind kind) const {
  switch (kind) {
    case UiEventKind::PointerEnter:
    case UiEventKind::PointerExit:
    case UiEventKind::PointerDown:
    case UiEventKind::PointerUp:
    case UiEventKind::Select:
    case UiEventKind::Deselect:
      return true;
    default:
      return false;
  }
}

void Selectable::OnUiEvent(UiEventKind kind, PointerEventData& data) {
  switch (kind) {
    case UiEventKind::PointerEnter: pointer_inside_ = true; break;
    case UiEventKind::PointerExit: pointer_inside_ = false; break;
    case UiEventKind::PointerDown:
      if (!IsInteractable()) break;
      pointer_down_ = true;
      // has_selection_ is not set here; it changes with the Select and Deselect events.
      if (data.event_system) data.event_system->SetSelected(&node(), &data);
      break;
    case UiEventKind::PointerUp: pointer_down_ = false; break;
    case UiEventKind::Select: has_selection_ = true; break;
    case UiEventKind::Deselect: has_selection_ = false; break;
    // Returns without RefreshLook, so an event not handled here does not restart a fade.
    default: return;
  }
  RefreshLook();
}

}  // namespace quillmar::ui
