#pragma once

#include "engine/ui/selectable.h"
#include "engine/ui/ui_event.h"

namespace quillmar::ui {

// Clicked when the pointer is pressed and released on it.
class Button : public Selectable {
 public:
  UiEvent<> on_click;

  bool HandlesUiEvent(UiEventKind kind) const override;
  void OnUiEvent(UiEventKind kind, PointerEventData& data) override;
};

// A control on/off: a click flips it; `graphic` (a check mark) shows while on.
class Toggle : public Selectable {
 public:
  bool is_on = false;
  Graphic* graphic = nullptr;
  UiEvent<bool> on_value_changed;

  void SetIsOn(bool value, bool notify = true);
  bool HandlesUiEvent(UiEventKind kind) const override;
  void OnUiEvent(UiEventKind kind, PointerEventData& data) override;

 protected:
  void Start() override;

 private:
  void ShowGraphic();
};

}  // namespace quillmar::ui
