#pragma once

// The rich-text tags of labels: <b>, <i>, <size=N>, <color=#rgb>,
// <color=#rgba>, <color=#rrggbb>, <color=#rrggbbaa> (and a few colour
// names), each closed by its </tag>, nested. A tag that is not one of these,
// or is malformed, stays in the text as typed; a closing tag without its
// opening one is dropped. The result is a list of runs of one style.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "grid/math.h"

namespace quillmar::ui {

struct TextStyle {
  bool bold = false;
  bool italic = false;
  float size = 14;
  Color color{1, 1, 1, 1};
  friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

struct TextRun {
  std::u32string text;
  TextStyle style;
};

// Runs of `text` (UTF-8), starting in `base` style; with `rich` false the
// whole text is one run, tags included.
std::vector<TextRun> ParseRichText(std::string_view text, const TextStyle& base, bool rich = true);

// "#rgb", "#rgba", "#rrggbb", "#rrggbbaa" or a colour name ("red", "white",
// ...); none otherwise.
std::optional<Color> ParseColor(std::string_view text);

}  // namespace quillmar::ui
