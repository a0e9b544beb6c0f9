#pragma once

// Lays styled runs out in a rectangle: lines broken at "\n" and, with
// wrapping, before a word that would pass the right edge; tabs advance to
// the next stop of four spaces; lines aligned left, centre or right and the
// block top, middle or bottom; with truncation, lines that do not fit in
// the height are left out. Coordinates are the label's, y up.

#include <string>
#include <vector>

#include "engine/ui/font_set.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/rich_text.h"

namespace quillmar::ui {

enum class HorizontalAlign { Left, Center, Right };
enum class VerticalAlign { Top, Middle, Bottom };
enum class TextOverflow { Overflow, Truncate };

struct TextSettings {
  HorizontalAlign horizontal = HorizontalAlign::Left;
  VerticalAlign vertical = VerticalAlign::Top;
  bool wrap = true;
  TextOverflow overflow = TextOverflow::Overflow;
  float line_spacing = 1.0f;
};

// One character of the text, drawn or not (spaces, line breaks).
struct LaidChar {
  char32_t code = 0;
  TextStyle style;
  FontFace face = FontFace::Regular;
  float x = 0;        // pen position on the baseline
  float advance = 0;  // its width
  int line = 0;
  bool visible = true;  // false when its line was truncated
};

struct LaidLine {
  int first_char = 0;  // index into chars
  int end_char = 0;    // one past its last
  float baseline = 0;
  float top = 0, bottom = 0;
  float left = 0, right = 0;  // the extent of its characters, trailing blanks left out
};

struct TextLayout {
  std::vector<LaidChar> chars;
  std::vector<LaidLine> lines;
  float width = 0, height = 0;  // of the laid-out block

  // Where a caret before character `index` (0 to chars.size()) stands: x on
  // its line.
  struct Caret {
    float x = 0;
    int line = 0;
  };
  Caret CaretAt(int index) const;
  // The character boundary nearest to `point`.
  int IndexAt(Vec2 point) const;
};

TextLayout LayOutText(const std::vector<TextRun>& runs, const Rect& rect, const TextSettings& settings,
                      const FontSet& fonts);

}  // namespace quillmar::ui
