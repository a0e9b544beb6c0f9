/*
 * Lays out parsed markup in a rectangle with the default fonts and checks line breaks, alignment,
 * spacing, truncation and caret lookup. The tests go through Lay, which parses with the default
 * style before laying out. Heights grow upwards: a rectangle's top is y plus height, and later
 * lines have lower baselines. Expected widths are computed from the font's own advances rather
 * than written as fixed numbers.
 */
#include "engine/ui/text_layout.h"

#include <gtest/gtest.h>

#include "engine/ui/utf8.h"

namespace quillmar::ui {
namespace {

const FontSet& Fonts() { return FontSet::Default(); }

TextLayout Lay(const std::string& markup, Rect rect, TextSettings settings = {}) {
  return LayOutText(ParseRichText(markup, TextStyle{}), rect, settings, Fonts());
}

// Collects the characters by the line number each one carries. A line break belongs to the line it
// ends and is left out here, while trailing spaces are kept.
std::string LineText(const TextLayout& layout, int line) {
  std::u32string text;
  for (const LaidChar& c : layout.chars) {
    if (c.line == line && c.code != U'\n') text.push_back(c.code);
  }
  return EncodeUtf8(text);
}

TEST(TextLayoutTest, BreaksAtLineBreaksAndBeforeWordsThatPassTheEdge) {
  const TextLayout two = Lay("<b>Solved</b>\n12 cycles, 34 blocks", {0, 0, 1000, 100});
  ASSERT_EQ(two.lines.size(), 2u);
  EXPECT_EQ(LineText(two, 0), "Solved");
  EXPECT_EQ(LineText(two, 1), "12 cycles, 34 blocks");
  EXPECT_LT(two.lines[1].baseline, two.lines[0].baseline);

  // Advance is for a font size of 1, so it is scaled by the default size of 14 and then by the
  // four letters.
  const float word = Fonts().Advance(FontFace::Regular, U'm') * 14 * 4;
  // Room for 2.2 words takes two words and the space between them, but not a third. The space
  // after the second word stays on the first line, so the next line starts flush at 0.
  const TextLayout wrapped = Lay("mmmm mmmm mmmm", {0, 0, word * 2.2f, 100});
  ASSERT_EQ(wrapped.lines.size(), 2u);
  EXPECT_EQ(LineText(wrapped, 0), "mmmm mmmm ");
  EXPECT_EQ(LineText(wrapped, 1), "mmmm");
  EXPECT_FLOAT_EQ(wrapped.lines[1].left, 0);

  TextSettings no_wrap;
  no_wrap.wrap = false;
  EXPECT_EQ(Lay("mmmm mmmm mmmm", {0, 0, word * 2.2f, 100}, no_wrap).lines.size(), 1u);
  // A word longer than the line breaks between its characters.
  EXPECT_GT(Lay("mmmmmmmmmmmm", {0, 0, word, 100}).lines.size(), 2u);
}

TEST(TextLayoutTest, AlignsLinesAndTheBlock) {
  const Rect rect{10, 20, 300, 100};
  TextSettings settings;
  const TextLayout left = Lay("ab", rect, settings);
  settings.horizontal = HorizontalAlign::Right;
  settings.vertical = VerticalAlign::Bottom;
  const TextLayout right = Lay("ab", rect, settings);
  settings.horizontal = HorizontalAlign::Center;
  settings.vertical = VerticalAlign::Middle;
  const TextLayout centre = Lay("ab", rect, settings);

  EXPECT_FLOAT_EQ(left.lines[0].left, 10);
  // The top edge is 20 + 100 = 120. Likewise the right edge below is 10 + 300 = 310, and the
  // centre is (10 + 150, 20 + 50) = (160, 70).
  EXPECT_FLOAT_EQ(left.lines[0].top, 120);
  EXPECT_NEAR(right.lines[0].right, 310, 1e-3);
  EXPECT_NEAR(right.lines[0].bottom, 20, 1e-3);
  EXPECT_NEAR((centre.lines[0].left + centre.lines[0].right) * 0.5f, 160, 1e-3);
  EXPECT_NEAR((centre.lines[0].top + centre.lines[0].bottom) * 0.5f, 70, 1e-3);
}

TEST(TextLayoutTest, SizesAndTabsSpaceTheCharacters) {
  const TextLayout mixed = Lay("a<size=28>a</size>", {0, 0, 500, 100});
  EXPECT_NEAR(mixed.chars[1].advance, 2 * mixed.chars[0].advance, 1e-3);
  const TextLayout tabbed = Lay("a\tb", {0, 0, 500, 100});
  // Tab stops stand four spaces apart. The "a" is narrower than that, so "b", character 2 after
  // the tab, lands on the first stop.
  const float stop = Fonts().Advance(FontFace::Regular, U' ') * 14 * 4;
  EXPECT_NEAR(tabbed.chars[2].x, stop, 1e-3);
}

TEST(TextLayoutTest, TruncationDropsLinesThatDoNotFit) {
  TextSettings settings;
  settings.overflow = TextOverflow::Truncate;
  const TextLayout layout = Lay("one\ntwo\nthree", {0, 0, 500, 20}, settings);
  // Lines that do not fit stay in the layout; only their characters are marked as not visible.
  ASSERT_EQ(layout.lines.size(), 3u);
  int visible = 0;
  for (const LaidChar& c : layout.chars) visible += c.visible ? 1 : 0;
  EXPECT_EQ(visible, 4);  // "one" and its line break
}

TEST(TextLayoutTest, CaretPositionsAndHitsAgree) {
  const TextLayout layout = Lay("ab cd\nef", {0, 0, 500, 100});
  // The last index is one past the final character, because a caret can also stand after the text:
  // eight characters give nine positions.
  for (int i = 0; i <= static_cast<int>(layout.chars.size()); ++i) {
    SCOPED_TRACE(i);
    const TextLayout::Caret caret = layout.CaretAt(i);
    const LaidLine& line = layout.lines[static_cast<std::size_t>(caret.line)];
    const int back = layout.IndexAt({caret.x, (line.top + line.bottom) * 0.5f});
    // A caret at the end of a line is also the start of the next.
    EXPECT_EQ(layout.CaretAt(back).x, caret.x);
    EXPECT_EQ(layout.CaretAt(back).line, caret.line);
  }
  EXPECT_EQ(layout.CaretAt(6).line, 1);  // after the line break
  // A point above the text takes the first line and one below it the last. The answer here is 5,
  // before the break, since 6 would already be on the second line.
  EXPECT_EQ(layout.IndexAt({1000, 1000}), 5);  // past the end of the first line
  EXPECT_EQ(layout.IndexAt({-5, -1000}), 6);   // the start of the last line
}

TEST(FontSetTest, HasTheSymbolsTheGameShows) {
  EXPECT_TRUE(Fonts().HasGlyph(FontFace::Regular, U'✓'));
  EXPECT_TRUE(Fonts().HasGlyph(FontFace::Regular, U'✖'));
  // The margin lets the bold glyph be as wide as the regular one, or up to 1% narrower.
  EXPECT_GT(Fonts().Advance(FontFace::Bold, U'W'), Fonts().Advance(FontFace::Regular, U'W') * 0.99f);
  EXPECT_GT(Fonts().Rasterize(FontFace::Regular, U'✓', 32).width, 10);
}

}  // namespace
}  // namespace quillmar::ui
