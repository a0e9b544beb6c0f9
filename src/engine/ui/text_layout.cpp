/*
 * Places the characters of styled runs in three passes. LineBreaker gives each character a line
 * and an x from that line's start, taking a word that passes the edge down to a new line.
 * LayOutText then measures the lines and stacks them downwards from y = 0, and last shifts lines
 * and characters into the rectangle. CaretAt and IndexAt read the finished result, one from index
 * to position, the other back.
 */
#include "engine/ui/text_layout.h"

#include <algorithm>
#include <cmath>

namespace quillmar::ui {
namespace {

constexpr int kSpacesPerTab = 4;

bool IsBlank(char32_t c) { return c == U' ' || c == U'\t'; }

FontFace FaceOf(const TextStyle& style) { return style.bold ? FontFace::Bold : FontFace::Regular; }

// Breaks characters into lines and sets their x relative to the line start.
class LineBreaker {
 public:
  LineBreaker(TextLayout& layout, const FontSet& fonts, float max_width, bool wrap)
      : layout_(layout), fonts_(fonts), max_width_(max_width), wrap_(wrap) {}

  void Add(char32_t c, const TextStyle& style) {
    LaidChar laid;
    laid.code = c;
    laid.style = style;
    laid.face = fonts_.FaceFor(FaceOf(style), c);
    laid.line = line_;
    if (c == U'\n') {
      laid.x = pen_;
      layout_.chars.push_back(laid);
      NewLine(static_cast<int>(layout_.chars.size()));
      return;
    }
    if (c == U'\t') {
      // With spaces 5 wide, stops lie 20 apart: a pen at 33 advances 7, and one at 20 a full 20.
      // The small term counts a pen that rounding left just short of a stop as being on it, which
      // avoids a tab of almost no width.
      const float stop = fonts_.Advance(FontFace::Regular, U' ') * style.size * kSpacesPerTab;
      laid.advance = stop > 0 ? (std::floor(pen_ / stop + 1e-4f) + 1) * stop - pen_ : 0;
    } else {
      laid.advance = fonts_.Advance(laid.face, c) * style.size;
      // `previous_` is 0 at a line start, so nothing is kerned against the line above; pairs from
      // different faces are not kerned either.
      if (previous_ && previous_face_ == laid.face) {
        pen_ += fonts_.Kerning(laid.face, previous_, c) * style.size;
      }
    }
    laid.x = pen_;
    const bool blank = IsBlank(c);
    if (!blank && (word_start_ < 0)) word_start_ = static_cast<int>(layout_.chars.size());
    if (blank) word_start_ = -1;
    layout_.chars.push_back(laid);
    pen_ += laid.advance;
    previous_ = c;
    previous_face_ = laid.face;
    // Blanks never cause a wrap: they may hang past the edge, and the next word moves down
    // instead.
    if (wrap_ && !blank && pen_ > max_width_ + 1e-3f) WrapCurrentWord();
  }

  int line_count() const { return line_ + 1; }

 private:
  void NewLine(int first_of_next) {
    ++line_;
    line_start_ = first_of_next;
    pen_ = 0;
    previous_ = 0;
    word_start_ = -1;
  }

  // Moves the word being typed to a new line, unless it starts its line (a
  // word longer than the line breaks between characters instead).
  void WrapCurrentWord() {
    const int count = static_cast<int>(layout_.chars.size());
    int first = word_start_;
    // With characters 10 wide and a limit of 50, the "w" of "hello world" ends at 70 and starts a
    // new line. In "abcdef" the word already starts its line, so only the "f" moves. Either way
    // the old line keeps at least one character.
    if (first <= line_start_) {
      if (count - 1 <= line_start_) return;  // a single character wider than the line
      first = count - 1;
    }
    const float shift = layout_.chars[static_cast<std::size_t>(first)].x;
    NewLine(first);
    for (int k = first; k < count; ++k) {
      LaidChar& moved = layout_.chars[static_cast<std::size_t>(k)];
      moved.line = line_;
      moved.x -= shift;
    }
    const LaidChar& last = layout_.chars.back();
    // NewLine reset the pen and the kerning state, but the word goes on, so both resume from its
    // last character.
    pen_ = last.x + last.advance;
    previous_ = last.code;
    previous_face_ = last.face;
    word_start_ = first;
  }

  TextLayout& layout_;
  const FontSet& fonts_;
  float max_width_;
  bool wrap_;
  int line_ = 0;
  int line_start_ = 0;
  // Index of the current word's first character, -1 between words. It outlives a change of run, so
  // a word in two styles wraps whole.
  int word_start_ = -1;
  float pen_ = 0;
  char32_t previous_ = 0;
  FontFace previous_face_ = FontFace::Regular;
};

}  // namespace

TextLayout LayOutText(const std::vector<TextRun>& runs, const Rect& rect, const TextSettings& settings,
                      const FontSet& fonts) {
  TextLayout layout;
  LineBreaker breaker(layout, fonts, rect.width, settings.wrap);
  TextStyle last_style = runs.empty() ? TextStyle{} : runs.front().style;
  for (const TextRun& run : runs) {
    for (char32_t c : run.text) breaker.Add(c, run.style);
    last_style = run.style;
  }

  // Line extents and heights.
  const int line_count = breaker.line_count();
  layout.lines.assign(static_cast<std::size_t>(line_count), LaidLine{});
  std::vector<float> ascent(layout.lines.size(), 0), descent(layout.lines.size(), 0);
  std::vector<bool> has_chars(layout.lines.size(), false);
  for (int i = 0; i < static_cast<int>(layout.chars.size()); ++i) {
    const LaidChar& c = layout.chars[static_cast<std::size_t>(i)];
    LaidLine& line = layout.lines[static_cast<std::size_t>(c.line)];
    const auto l = static_cast<std::size_t>(c.line);
    if (!has_chars[l]) {
      line.first_char = i;
      line.left = c.x;
      line.right = c.x;
      has_chars[l] = true;
    }
    line.end_char = i + 1;
    // Trailing blanks do not widen the line, so they do not push centred or right-aligned text
    // aside; blanks between words are covered by the next word.
    if (c.code != U'\n' && !IsBlank(c.code)) line.right = std::max(line.right, c.x + c.advance);
    const FontMetrics& m = fonts.metrics(c.face);
    ascent[l] = std::max(ascent[l], m.ascent * c.style.size);
    descent[l] = std::min(descent[l], m.descent * c.style.size);
  }
  float y = 0;
  for (std::size_t l = 0; l < layout.lines.size(); ++l) {
    LaidLine& line = layout.lines[l];
    // Only the last line can be without characters: a line break belongs to the line it ends, and
    // a wrap takes at least one character along.
    if (!has_chars[l]) {
      // An empty line (after a final line break) keeps the height of the last style.
      const FontMetrics& m = fonts.metrics(FaceOf(last_style));
      ascent[l] = m.ascent * last_style.size;
      descent[l] = m.descent * last_style.size;
      line.first_char = line.end_char = static_cast<int>(layout.chars.size());
    }
    // With ascent 8, descent -2 and spacing 1.5 the gap is 5: the baseline lies 8 below the top
    // and the bottom 15 below it. A spacing under 1 does not draw lines closer.
    const float gap = (ascent[l] - descent[l]) * (settings.line_spacing - 1.0f);
    line.top = y;
    line.baseline = y - ascent[l];
    line.bottom = line.baseline + descent[l] - std::max(0.0f, gap);
    y = line.bottom;
    layout.width = std::max(layout.width, line.right - line.left);
  }
  layout.height = -y;

  // Truncation keeps the lines that fit (always the first).
  if (settings.overflow == TextOverflow::Truncate) {
    std::size_t keep = 1;
    while (keep < layout.lines.size() && -layout.lines[keep].bottom <= rect.height + 1e-3f) ++keep;
    // Truncated characters are only marked, not removed, so indices into the text still hold for
    // carets.
    for (LaidChar& c : layout.chars) c.visible = static_cast<std::size_t>(c.line) < keep;
    if (keep < layout.lines.size()) layout.height = -layout.lines[keep - 1].bottom;
  }

  // Alignment: the block in the rectangle, each line in the width.
  float top = rect.y_max();
  // A block 40 high in a rectangle from 0 to 100 gets its top at 70 in the middle and at 40 at the
  // bottom.
  if (settings.vertical == VerticalAlign::Middle) top = rect.y_max() - (rect.height - layout.height) * 0.5f;
  if (settings.vertical == VerticalAlign::Bottom) top = rect.y + layout.height;
  std::vector<float> shift(layout.lines.size(), rect.x);
  for (std::size_t l = 0; l < layout.lines.size(); ++l) {
    LaidLine& line = layout.lines[l];
    const float width = line.right - line.left;
    float x = rect.x - line.left;
    if (settings.horizontal == HorizontalAlign::Center) x += (rect.width - width) * 0.5f;
    if (settings.horizontal == HorizontalAlign::Right) x += rect.width - width;
    shift[l] = x;
    line.left += x;
    line.right += x;
    line.top += top;
    line.baseline += top;
    line.bottom += top;
  }
  // Characters take the same shift as their line, or carets and line extents would disagree.
  for (LaidChar& c : layout.chars) c.x += shift[static_cast<std::size_t>(c.line)];
  return layout;
}

TextLayout::Caret TextLayout::CaretAt(int index) const {
  if (chars.empty()) return {lines.empty() ? 0 : lines[0].left, 0};
  index = std::clamp(index, 0, static_cast<int>(chars.size()));
  if (index < static_cast<int>(chars.size())) {
    const LaidChar& c = chars[static_cast<std::size_t>(index)];
    return {c.x, c.line};
  }
  const LaidChar& last = chars.back();
  // After a final line break the caret stands on the empty line below, not behind the break.
  if (last.code == U'\n') {
    const int line = std::min(last.line + 1, static_cast<int>(lines.size()) - 1);
    return {lines[static_cast<std::size_t>(line)].left, line};
  }
  return {last.x + last.advance, last.line};
}

int TextLayout::IndexAt(Vec2 point) const {
  if (lines.empty()) return 0;
  std::size_t line = lines.size() - 1;
  // Lines run downwards, so the first whose bottom is not above the point is the one; a point
  // below the block keeps the last line.
  for (std::size_t l = 0; l < lines.size(); ++l) {
    if (point.y >= lines[l].bottom) {
      line = l;
      break;
    }
  }
  const LaidLine& laid = lines[line];
  int best = laid.first_char;
  // Boundaries of the line: before each of its characters, and its end
  // unless the line ends in a line break.
  int last = laid.end_char;
  if (last > laid.first_char && chars[static_cast<std::size_t>(last - 1)].code == U'\n') --last;
  float best_distance = std::abs(CaretAt(best).x - point.x);
  for (int i = laid.first_char + 1; i <= last; ++i) {
    const float distance = std::abs(CaretAt(i).x - point.x);
    // The strict comparison gives a tie to the earlier boundary: between boundaries at 10 and 20,
    // x = 15 picks the one at 10.
    if (distance < best_distance) {
      best_distance = distance;
      best = i;
    }
  }
  return best;
}

}  // namespace quillmar::ui
