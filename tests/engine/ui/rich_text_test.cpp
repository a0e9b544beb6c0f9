/*
 * Runs markup through ParseRichText and compares the runs it returns, text and style, with a table
 * of expected ones. ParseColor and the UTF-8 conversions are then checked by themselves. A run
 * holds decoded characters, so its text goes through EncodeUtf8 before it is compared with the
 * UTF-8 literals.
 */
#include "engine/ui/rich_text.h"

#include <gtest/gtest.h>

#include "engine/ui/utf8.h"

namespace quillmar::ui {
namespace {

// The defaults match the base style the table test passes in, so a row names only what its tags
// change.
struct Expected {
  std::string text;
  bool bold = false;
  bool italic = false;
  float size = 14;
  Color color{1, 1, 1, 1};
};

struct Case {
  std::string markup;
  std::vector<Expected> runs;
};

TEST(RichTextTest, ParsesTheTagsTheGameWrites) {
  // A short colour doubles each digit: #777 means 0x77, or 119 of 255, in each channel.
  const Color grey(0x77 / 255.0f, 0x77 / 255.0f, 0x77 / 255.0f, 1);
  const Color white(1, 1, 1, 1);
  const std::vector<Case> cases = {
      {"<b>Solved</b>\n12 cycles, 34 blocks", {{"Solved", true}, {"\n12 cycles, 34 blocks"}}},
      {"<size=8><color=#777>un-\nerase</color></size>", {{"un-\nerase", false, false, 8, grey}}},
      {"a<i>b<b>c</b></i>d", {{"a"}, {"b", false, true}, {"c", true, true}, {"d"}}},
      {"<color=#ff000080>x</color>", {{"x", false, false, 14, Color(1, 0, 0, 128 / 255.0f)}}},
      {"<color=#00ff00>x</color>y", {{"x", false, false, 14, Color(0, 1, 0, 1)}, {"y"}}},
      {"<color=red>x", {{"x", false, false, 14, Color(1, 0, 0, 1)}}},
      // Not tags, or malformed ones: shown as typed.
      {"a<u>b</u>", {{"a<u>b</u>"}}},
      {"1 < 2 > 0", {{"1 < 2 > 0"}}},
      {"<size=big>x</size>", {{"<size=big>x"}}},
      {"<color=#12>x", {{"<color=#12>x"}}},
      {"<b>x", {{"x", true}}},
      // A closing tag without its opening one is dropped.
      {"x</b>y", {{"xy"}}},
      {"\tTab", {{"\tTab"}}},
      {"✓ ✖", {{"✓ ✖"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.markup);
    const std::vector<TextRun> runs = ParseRichText(c.markup, TextStyle{false, false, 14, white});
    // Must stop the test on a mismatch, since the loop indexes both vectors with the same i.
    ASSERT_EQ(runs.size(), c.runs.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
      EXPECT_EQ(EncodeUtf8(runs[i].text), c.runs[i].text);
      EXPECT_EQ(runs[i].style.bold, c.runs[i].bold);
      EXPECT_EQ(runs[i].style.italic, c.runs[i].italic);
      EXPECT_FLOAT_EQ(runs[i].style.size, c.runs[i].size);
      for (int k = 0; k < 4; ++k) EXPECT_NEAR(runs[i].style.color[k], c.runs[i].color[k], 1e-6) << k;
    }
  }
}

TEST(RichTextTest, PlainTextKeepsTheTags) {
  const auto runs = ParseRichText("<b>x</b>", TextStyle{}, false);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(EncodeUtf8(runs[0].text), "<b>x</b>");
  EXPECT_FALSE(runs[0].style.bold);
}

TEST(RichTextTest, ColoursInEveryForm) {
  EXPECT_EQ(ParseColor("#fff"), Color(1, 1, 1, 1));
  EXPECT_EQ(ParseColor("#0000"), Color(0, 0, 0, 0));
  EXPECT_EQ(ParseColor("#FF0000"), Color(1, 0, 0, 1));
  EXPECT_FALSE(ParseColor("fff"));
  // A leading # is not enough: the digits must be hexadecimal, and five of them fit no accepted
  // form.
  EXPECT_FALSE(ParseColor("#ggg"));
  EXPECT_FALSE(ParseColor("#12345"));
}

TEST(Utf8Test, MalformedBytesBecomeReplacementCharacters) {
  // The literal is split because "\xffb" would be read as one hex escape, swallowing the b.
  EXPECT_EQ(DecodeUtf8("a\xff" "b"), std::u32string(U"a\uFFFDb"));
  // These are the first two of the three bytes of ✓; each stray byte gives its own replacement
  // character.
  EXPECT_EQ(DecodeUtf8("\xe2\x9c"), std::u32string(U"\uFFFD\uFFFD"));
  EXPECT_EQ(EncodeUtf8(DecodeUtf8("✓ é ✖")), "✓ é ✖");
}

}  // namespace
}  // namespace quillmar::ui
