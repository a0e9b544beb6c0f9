/*
 * Edits a string of code points whose selection is two indices, an anchor and a focus; when they
 * are equal they mark the caret. Typed text and keys act only while editing, and their changes go
 * through ReplaceSelection, which applies the character limit, then updates the label and tells
 * listeners. Pointer events start editing and turn screen points into indices through the label's
 * layout; the overlay turns indices back into rectangles. Both indices must stay within the text,
 * since ReplaceSelection uses them unchecked.
 */
#include "engine/ui/input_field.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "engine/ui/canvas.h"
#include "engine/ui/utf8.h"

namespace quillmar::ui {
namespace {

constexpr double kBlinkPeriod = 1.0;  // seconds: shown the first half

// Punctuation counts as part of a word: a double click in "a,b c" can select "a,b".
bool IsWordChar(char32_t c) { return c != U' ' && c != U'\t' && c != U'\n'; }

}  // namespace

void InputField::OnCreate() { RefreshLabel(); }

std::string InputField::text() const { return EncodeUtf8(characters); }

void InputField::SetText(std::string_view utf8, bool notify) {
  std::u32string next = DecodeUtf8(utf8);
  if (!multi_line) std::erase(next, U'\n');
  if (character_limit > 0 && next.size() > static_cast<std::size_t>(character_limit)) {
    next.resize(static_cast<std::size_t>(character_limit));
  }
  // Setting the same text again sends no event, so a listener that writes the value back does not
  // start a loop.
  if (next == characters) return;
  characters = std::move(next);
  // Fits the old indices to the new length, so it must follow the assignment: a caret at 10 moves
  // to 4 in a text of 4 characters.
  SetSelection(anchor_, focus_);
  RefreshLabel();
  if (notify) on_value_changed.Invoke(text());
}

void InputField::SetSelection(int anchor, int focus) {
  const int length = static_cast<int>(characters.size());
  anchor_ = std::clamp(anchor, 0, length);
  focus_ = std::clamp(focus, 0, length);
  // Restarts the blink so that the caret shows at once after a move.
  blink_start_ = Now();
}

bool InputField::caret_shown() const {
  if (!editing_ || has_selection()) return false;
  // Shown at 0.3 s, hidden at 0.7 s, shown again at 1.2 s.
  return std::fmod(Now() - blink_start_, kBlinkPeriod) < kBlinkPeriod * 0.5;
}

void InputField::ActivateInputField() {
  if (editing_ || !IsInteractable()) return;
  editing_ = true;
  blink_start_ = Now();
}

void InputField::DeactivateInputField() {
  if (!editing_) return;
  // Cleared before the listeners run, so one that deactivates the field again returns at the check
  // above and the end is sent once.
  editing_ = false;
  anchor_ = focus_;
  on_end_edit.Invoke(text());
}

void InputField::RefreshLabel() {
  if (text_component) {
    text_component->rich_text = false;  // what is typed shows as typed
    text_component->text = text();
  }
  if (placeholder) placeholder->SetEnabled(characters.empty());
}

void InputField::Changed() {
  RefreshLabel();
  blink_start_ = Now();
  on_value_changed.Invoke(text());
}

// Replaces the selected range, or inserts at the caret when there is none; empty input deletes the
// range.
void InputField::ReplaceSelection(std::u32string_view inserted) {
  const auto from = static_cast<std::size_t>(std::min(anchor_, focus_));
  const auto to = static_cast<std::size_t>(std::max(anchor_, focus_));
  std::u32string allowed(inserted);
  if (character_limit > 0) {
    // Selected characters make room: with a limit of 10, a length of 8 and 3 selected, 5 may come
    // in and the rest is cut off.
    const std::size_t room = static_cast<std::size_t>(character_limit) - (characters.size() - (to - from));
    if (allowed.size() > room) allowed.resize(room);
  }
  // Typing at the limit with nothing selected ends here, without a change event.
  if (from == to && allowed.empty()) return;
  characters.replace(from, to - from, allowed);
  const int caret = static_cast<int>(from + allowed.size());
  // Set before Changed, so that listeners find indices that fit the new text.
  anchor_ = focus_ = caret;
  Changed();
}

void InputField::TypeText(std::string_view utf8) {
  if (!editing_ || read_only) return;
  // Characters typed together are one change; backspace and line breaks
  // act between them.
  std::u32string run;
  // For "ab", a backspace and "c", this inserts "ab", lets the backspace remove "b", then inserts
  // "c": three changes.
  auto flush = [&] {
    if (!run.empty()) ReplaceSelection(run);
    run.clear();
  };
  for (char32_t c : DecodeUtf8(utf8)) {
    if (!editing_) return;  // a line break ended a single-line edit
    if (c == U'\b') {
      flush();
      PressKey(EditKey::Backspace);
    } else if (c == U'\n' || c == U'\r') {
      flush();
      PressKey(EditKey::Enter);
    } else if ((c == U'\t' || c >= 0x20) && c != 0x7F) {
      run.push_back(c);
    }
  }
  flush();
}

void InputField::PressKey(EditKey key, bool shift) {
  if (!editing_) return;
  const int length = static_cast<int>(characters.size());
  // With shift the anchor stays and the focus moves, which extends the selection. Left at the
  // start asks for -1, which SetSelection clamps to 0.
  auto move_to = [&](int position) {
    if (shift) {
      SetSelection(anchor_, position);
    } else {
      SetCaret(position);
    }
  };
  switch (key) {
    case EditKey::Backspace:
      if (read_only) return;
      if (!has_selection()) {
        if (focus_ == 0) return;
        // Selects the one character before the caret for removal: a caret at 5 becomes the range 4
        // to 5.
        anchor_ = focus_ - 1;
      }
      ReplaceSelection({});
      return;
    case EditKey::Delete:
      if (read_only) return;
      if (!has_selection()) {
        if (focus_ == length) return;
        anchor_ = focus_ + 1;
      }
      ReplaceSelection({});
      return;
    case EditKey::Left:
      // Without shift a selection collapses to its left end: 3 to 7 gives a caret at 3, wherever
      // the focus was.
      move_to(!shift && has_selection() ? std::min(anchor_, focus_) : focus_ - 1);
      return;
    case EditKey::Right:
      move_to(!shift && has_selection() ? std::max(anchor_, focus_) : focus_ + 1);
      return;
    case EditKey::Home: move_to(0); return;
    case EditKey::End: move_to(length); return;
    case EditKey::SelectAll: SetSelection(0, length); return;
    case EditKey::Enter:
      if (multi_line && !read_only) {
        const char32_t line_break = U'\n';
        ReplaceSelection(std::u32string_view(&line_break, 1));
      } else {
        DeactivateInputField();
      }
      return;
    // Ends the edit just as Enter does on a single line: the typed text is kept, not restored.
    case EditKey::Escape: DeactivateInputField(); return;
  }
}

// Maps the label's frame to the field's by way of the canvas, the ancestor both share; the
// identity when a part is lacking.
Mat4 InputField::TextToField() const {
  const Canvas* canvas = CanvasOf(node());
  const auto* field_rect = node().GetComponent<RectTransform>();
  const auto* text_rect = text_component ? text_component->node().GetComponent<RectTransform>() : nullptr;
  if (!canvas || !field_rect || !text_rect) return Mat4(1);
  return glm::inverse(field_rect->ToAncestor(canvas->node())) * text_rect->ToAncestor(canvas->node());
}

int InputField::IndexAtPointer(const PointerEventData& data) const {
  const Canvas* canvas = CanvasOf(node());
  Vec2 local;
  if (!canvas || !text_component || !canvas->ScreenToLocal(text_component->node(), data.position, local)) {
    // The current focus stands in when the point cannot be mapped, so a drag then leaves the
    // selection as it was.
    return focus_;
  }
  return text_component->Layout().IndexAt(local);
}

// Grows both ways from `index`: in "ab cd", 4 selects 3 to 5, and 2 selects 0 to 2. Between two
// separators nothing is selected.
void InputField::SelectWordAt(int index) {
  const int length = static_cast<int>(characters.size());
  int start = std::clamp(index, 0, length);
  int end = start;
  while (start > 0 && IsWordChar(characters[static_cast<std::size_t>(start - 1)])) --start;
  while (end < length && IsWordChar(characters[static_cast<std::size_t>(end)])) ++end;
  SetSelection(start, end);
}

bool InputField::HandlesUiEvent(UiEventKind kind) const {
  switch (kind) {
    case UiEventKind::BeginDrag:
    case UiEventKind::Drag:
    case UiEventKind::EndDrag:
    case UiEventKind::UpdateSelected:
    // Clicks, like the end of a drag and the update event, are taken though OnUiEvent ignores
    // them; this stops the climb here, so a parent does not get them.
    case UiEventKind::PointerClick:
      return true;
    default:
      return Selectable::HandlesUiEvent(kind);
  }
}

void InputField::OnUiEvent(UiEventKind kind, PointerEventData& data) {
  switch (kind) {
    case UiEventKind::PointerDown: {
      Selectable::OnUiEvent(kind, data);
      if (!IsInteractable()) return;
      ActivateInputField();
      const int index = IndexAtPointer(data);
      if (data.click_count >= 3) {
        SetSelection(0, static_cast<int>(characters.size()));
      } else if (data.click_count == 2) {
        SelectWordAt(index);
      } else {
        SetCaret(index);
      }
      return;
    }
    case UiEventKind::BeginDrag:
    case UiEventKind::Drag:
      // The anchor stays where the press put it and the focus follows the pointer.
      if (editing_) SetSelection(anchor_, IndexAtPointer(data));
      return;
    case UiEventKind::EndDrag:
    case UiEventKind::PointerClick:
    case UiEventKind::UpdateSelected:
      return;
    case UiEventKind::Select:
      Selectable::OnUiEvent(kind, data);
      // When this is off, selecting and deselecting leave the editing state alone, and a press
      // still starts an edit.
      if (select_activates) ActivateInputField();
      return;
    case UiEventKind::Deselect:
      Selectable::OnUiEvent(kind, data);
      if (select_activates) DeactivateInputField();
      return;
    default:
      Selectable::OnUiEvent(kind, data);
  }
}

void InputField::PopulateOverlay(UiGeometry& out, PaintContext& context) {
  if (!editing_ || !text_component) return;
  const TextLayout& layout = text_component->Layout();
  if (layout.lines.empty()) return;
  const Mat4 to_field = TextToField();
  auto add = [&](float x0, float x1, const LaidLine& line, Color color) {
    const Vec2 a(to_field * Vec4(x0, line.bottom, 0, 1));
    const Vec2 b(to_field * Vec4(x1, line.top, 0, 1));
    // The transform may mirror the corners, so the rectangle is rebuilt from the smaller
    // coordinates and absolute sizes.
    out.AddRect({std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)},
                context.atlas.white_uv(), context.atlas.white_uv(), color);
  };
  if (has_selection()) {
    const int from = std::min(anchor_, focus_), to = std::max(anchor_, focus_);
    const TextLayout::Caret start = layout.CaretAt(from), end = layout.CaretAt(to);
    for (int l = start.line; l <= end.line; ++l) {
      const LaidLine& line = layout.lines[static_cast<std::size_t>(l)];
      const float x0 = l == start.line ? start.x : line.left;
      // At least 2 units wide, so that an empty line within the selection still shows.
      const float x1 = l == end.line ? end.x : std::max(line.right, x0 + 2);
      add(x0, x1, line, selection_color);
    }
    return;
  }
  if (!caret_shown()) return;
  const TextLayout::Caret caret = layout.CaretAt(focus_);
  const LaidLine& line = layout.lines[static_cast<std::size_t>(caret.line)];
  add(caret.x, caret.x + caret_width, line, caret_color);
}

}  // namespace quillmar::ui
