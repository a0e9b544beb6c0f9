/*
 * Turns pointer clicks into listener calls for push buttons and two-state controls. Both classes
 * take the click themselves, pass other event kinds to Selectable, and ignore clicks while not
 * interactable.
 */
#include "engine/ui/button.h"

namespace quillmar::ui {

bool Button::HandlesUiEvent(UiEventKind kind) const {
  return kind == UiEventKind::PointerClick || Selectable::HandlesUiEvent(kind);
}

void Button::OnUiEvent(UiEventKind kind, PointerEventData& data) {
  if (kind != UiEventKind::PointerClick) {
    Selectable::OnUiEvent(kind, data);
    return;
  }
  if (IsInteractable()) on_click.Invoke();
}

void Toggle::Start() { ShowGraphic(); }

void Toggle::ShowGraphic() {
  if (graphic) graphic->SetEnabled(is_on);
}

// Setting the current value does nothing, so listeners hear real changes only. Field and graphic
// are updated before they run.
void Toggle::SetIsOn(bool value, bool notify) {
  if (is_on == value) return;
  is_on = value;
  ShowGraphic();
  if (notify) on_value_changed.Invoke(is_on);
}

bool Toggle::HandlesUiEvent(UiEventKind kind) const {
  return kind == UiEventKind::PointerClick || Selectable::HandlesUiEvent(kind);
}

void Toggle::OnUiEvent(UiEventKind kind, PointerEventData& data) {
  if (kind != UiEventKind::PointerClick) {
    Selectable::OnUiEvent(kind, data);
    return;
  }
  if (IsInteractable()) SetIsOn(!is_on);
}

}  // namespace quillmar::ui
