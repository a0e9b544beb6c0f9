#pragma once

// A text field, single or multi-line. While editing it shows a blinking
// caret and the selection (from the anchor to the focus, in characters);
// typed text replaces the selection, backspace and delete remove it or one
// character. A press places the caret (two quick presses select a word,
// three all), a drag extends the selection. Its text shows, without
// rich-text tags, in `text_component`; `placeholder` shows while it is
// empty. Editing ends when it is deselected or, single-line, at Enter:
// then `on_end_edit` fires; every change fires `on_value_changed`.

#include <string>
#include <string_view>

#include "engine/ui/event_system.h"
#include "engine/ui/label.h"
#include "engine/ui/selectable.h"
#include "engine/ui/ui_event.h"

namespace quillmar::ui {

class InputField : public Selectable, public Overlay {
 public:
  Label* text_component = nullptr;
  Graphic* placeholder = nullptr;
  bool multi_line = false;
  int character_limit = 0;  // 0: none
  bool read_only = false;
  // False for fields that only the pointer may start and end editing
  // (selection by the input system does nothing).
  bool select_activates = true;
  Color caret_color{0.2f, 0.2f, 0.2f, 1};
  Color selection_color{0.66f, 0.8f, 1.0f, 0.75f};
  float caret_width = 1.5f;
  std::u32string characters;  // the text

  UiEvent<const std::string&> on_value_changed;
  UiEvent<const std::string&> on_end_edit;

  std::string text() const;
  // Replaces the text (the caret and selection stay within it) and fires
  // on_value_changed when it changed.
  void SetText(std::string_view utf8, bool notify = true);

  bool editing() const { return editing_; }
  // Whether the blinking caret shows now (editing, nothing selected, in the
  // shown half of its period).
  bool caret_shown() const;
  void ActivateInputField();
  void DeactivateInputField();

  int caret_position() const { return focus_; }
  int selection_anchor() const { return anchor_; }
  int selection_focus() const { return focus_; }
  // Both ends are kept within the text.
  void SetSelection(int anchor, int focus);
  void SetCaret(int position) { SetSelection(position, position); }
  bool has_selection() const { return anchor_ != focus_; }

  // Typed text ("\b" is backspace; a line break ends a single-line edit).
  void TypeText(std::string_view utf8);
  void PressKey(EditKey key, bool shift = false);

  bool HandlesUiEvent(UiEventKind kind) const override;
  void OnUiEvent(UiEventKind kind, PointerEventData& data) override;
  void PopulateOverlay(UiGeometry& out, PaintContext& context) override;

 protected:
  void OnCreate() override;

 private:
  void ReplaceSelection(std::u32string_view inserted);
  void Changed();
  void RefreshLabel();
  int IndexAtPointer(const PointerEventData& data) const;
  void SelectWordAt(int index);
  Mat4 TextToField() const;

  bool editing_ = false;
  int anchor_ = 0;
  int focus_ = 0;
  double blink_start_ = 0;
};

}  // namespace quillmar::ui
