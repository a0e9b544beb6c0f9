/*
 * Turns key events into edits of the input field, keeping the pending preview as the field's
 * selection rather than in a member. Each preview overwrites that selection and selects its own
 * text, and confirming collapses it to a caret. Selecting the field stores the text that Esc
 * restores.
 */
#include "ombrellui/keyboard_vr_input.h"

#include <algorithm>

#include "engine/scene_node.h"
#include "engine/ui/input_field.h"

namespace quillmar {

ui::InputField* KeyboardVRInput::field() const { return node().GetComponent<ui::InputField>(); }

void KeyboardVRInput::OnUiEvent(ui::UiEventKind kind, ui::PointerEventData&) {
  if (kind != ui::UiEventKind::Select) return;
  if (ui::InputField* input = field()) original_text = input->text();
}

void KeyboardVRInput::KeyboardTyping(KeyboardClicker::EKeyState state, const std::string& key) {
  ui::InputField* input = field();
  if (!input) return;
  input->ActivateInputField();
  if (!input->editing()) return;  // a field that cannot be used
  using State = KeyboardClicker::EKeyState;
  const int from = std::min(input->selection_anchor(), input->selection_focus());
  const int to = std::max(input->selection_anchor(), input->selection_focus());
  switch (state) {
    case State::Preview:
      input->SetSelection(from, to);
      if (key.empty()) {
        // Without a selection, Delete would remove the character after the caret, so an empty
        // preview then changes nothing.
        if (from != to) input->PressKey(ui::EditKey::Delete);
      } else {
        input->TypeText(key);
      }
      // With "ab" and the caret at 2, previewing c gives "abc" with 2 to 3 selected; previewing d
      // then gives "abd", and confirming puts the caret at 3.
      input->SetSelection(from, input->caret_position());
      return;
    case State::Confirm:
      input->SetCaret(to);
      return;
    case State::Special_Backspace:
      input->PressKey(ui::EditKey::Backspace);
      input->SetCaret(std::min(from, input->caret_position()));
      return;
    case State::Special_Enter:
      if (input->multi_line) {
        input->SetSelection(from, to);
        input->TypeText("\n");
        input->SetCaret(input->caret_position());
      } else {
        // The edit ends (its handlers hear the text) and the field is ready
        // for more, all of it selected.
        input->DeactivateInputField();
        // Read after the edit has ended, so changes made by its handlers are included; a later Esc
        // restores this text.
        original_text = input->text();
        input->ActivateInputField();
        input->SetSelection(0, static_cast<int>(input->characters.size()));
      }
      onEnter.Invoke(input->text());
      return;
    case State::Special_Esc:
      input->SetText(original_text);
      input->SetSelection(0, static_cast<int>(input->characters.size()));
      onEsc.Invoke();
      return;
    case State::Special_Tab:
      return;
  }
}

}  // namespace quillmar
