#pragma once

// KeyboardVRInput: connects the VR keyboard's key events to the text field
// on its node, through the field's own editing (read-only fields and
// character limits hold). A preview replaces the selection (or sits at the
// caret) and stays selected until confirmed; Enter ends the edit of a
// single-line field (its end-of-edit handlers hear the text) and selects
// the text again for more; Esc brings back the text the field had when it
// was selected.

#include <string>

#include "engine/scene_component.h"
#include "engine/ui/events.h"
#include "engine/ui/ui_event.h"
#include "ombrellui/keyboard_clicker.h"

namespace quillmar {

namespace ui {
class InputField;
}

class KeyboardVRInput : public SceneComponent, public ui::UiEventHandler {
 public:
  KeyboardVRInput() = default;
  KeyboardVRInput(const KeyboardVRInput& other) : SceneComponent(other) {}

  ui::UiEvent<const std::string&> onEnter;
  ui::UiEvent<> onEsc;
  std::string original_text;

  void KeyboardTyping(KeyboardClicker::EKeyState state, const std::string& key);

  bool HandlesUiEvent(ui::UiEventKind kind) const override { return kind == ui::UiEventKind::Select; }
  void OnUiEvent(ui::UiEventKind kind, ui::PointerEventData& data) override;

 private:
  ui::InputField* field() const;
};

}  // namespace quillmar
