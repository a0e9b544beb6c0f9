/*
 * Splits tagged text into runs of one style. ParseRichText walks the decoded characters with a
 * current style and a stack of open tags; ReadTagAt tries to read a tag at each '<', and a refusal
 * makes that '<' an ordinary character. An opening tag saves the current style and changes one
 * part of it, and a closing tag brings the saved style back. Append joins characters to the last
 * run while the style stays equal.
 */
#include "engine/ui/rich_text.h"

#include <charconv>

#include "engine/ui/utf8.h"

namespace quillmar::ui {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

enum class TagKind { Bold, Italic, Size, Color };

struct OpenTag {
  TagKind kind;
  TextStyle before;  // the style the closing tag goes back to
};

// One tag read at `text[start]` == '<': its kind, whether it closes, the
// style it sets, and where it ends; none when it is not a known tag.
struct ReadTag {
  TagKind kind;
  bool closing = false;
  std::optional<float> size;
  std::optional<Color> color;
  std::size_t end = 0;  // one past '>'
};

std::optional<float> ParseSize(std::string_view value) {
  float size = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), size);
  // The whole value must be a number, so "12px" fails, as does an empty value. Writing the test as
  // !(size > 0) also turns away NaN, which a plain size <= 0 would let through.
  if (error != std::errc() || end != value.data() + value.size() || !(size > 0) || size > 1000) {
    return std::nullopt;
  }
  return size;
}

std::optional<ReadTag> ReadTagAt(std::u32string_view text, std::size_t start) {
  // Takes the first '>' after the '<', however far away. In "1 < 2 <b>" the first '<' gives the
  // body " 2 <b", which is no known tag, so it is kept as text and the scan goes on to find the
  // real tag.
  const std::size_t close = text.find(U'>', start);
  if (close == std::u32string_view::npos) return std::nullopt;
  const std::string body = EncodeUtf8(text.substr(start + 1, close - start - 1));
  ReadTag tag;
  tag.end = close + 1;
  std::string_view name = body;
  if (!name.empty() && name[0] == '/') {
    tag.closing = true;
    name.remove_prefix(1);
  }
  std::string_view value;
  if (const std::size_t equals = name.find('='); equals != std::string_view::npos) {
    value = name.substr(equals + 1);
    name = name.substr(0, equals);
    // A closing tag that carries a value is not accepted and stays in the text.
    if (tag.closing) return std::nullopt;
    // Quotes are removed only as a matching pair. The length test keeps a single quote character
    // from counting as both ends, which would make the length below wrap around.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
  }
  if (name == "b" && value.empty()) {
    tag.kind = TagKind::Bold;
  } else if (name == "i" && value.empty()) {
    tag.kind = TagKind::Italic;
  } else if (name == "size") {
    tag.kind = TagKind::Size;
    if (!tag.closing && !(tag.size = ParseSize(value))) return std::nullopt;
  } else if (name == "color") {
    tag.kind = TagKind::Color;
    if (!tag.closing && !(tag.color = ParseColor(value))) return std::nullopt;
  } else {
    return std::nullopt;
  }
  return tag;
}

void Append(std::vector<TextRun>& runs, char32_t c, const TextStyle& style) {
  // Comparing styles rather than tags means a tag pair with nothing inside, or one that sets the
  // style already in use, does not split the run.
  if (runs.empty() || !(runs.back().style == style)) runs.push_back({{}, style});
  runs.back().text.push_back(c);
}

}  // namespace

std::optional<Color> ParseColor(std::string_view text) {
  static const struct {
    std::string_view name;
    Color color;
  } kNames[] = {{"white", {1, 1, 1, 1}},  {"black", {0, 0, 0, 1}},    {"red", {1, 0, 0, 1}},
                {"green", {0, 0.5f, 0, 1}}, {"blue", {0, 0, 1, 1}},   {"yellow", {1, 1, 0, 1}},
                {"grey", {0.5f, 0.5f, 0.5f, 1}}, {"gray", {0.5f, 0.5f, 0.5f, 1}},
                {"orange", {1, 0.65f, 0, 1}}};
  for (const auto& named : kNames) {
    if (text == named.name) return named.color;
  }
  if (text.empty() || text[0] != '#') return std::nullopt;
  const std::string_view hex = text.substr(1);
  // Checking all digits first means `channel` never works with the -1 that HexDigit returns for
  // other characters.
  for (char c : hex) {
    if (HexDigit(c) < 0) return std::nullopt;
  }
  auto channel = [&](std::size_t index, bool short_form) {
    // A short digit stands for itself doubled, and 17 * d equals 16 * d + d: "8" gives 136, the
    // same as "88", so #f80 and #ff8800 are the same colour.
    if (short_form) return static_cast<float>(HexDigit(hex[index]) * 17) / 255.0f;
    return static_cast<float>(HexDigit(hex[2 * index]) * 16 + HexDigit(hex[2 * index + 1])) / 255.0f;
  };
  switch (hex.size()) {
    case 3: return Color(channel(0, true), channel(1, true), channel(2, true), 1);
    case 4: return Color(channel(0, true), channel(1, true), channel(2, true), channel(3, true));
    case 6: return Color(channel(0, false), channel(1, false), channel(2, false), 1);
    case 8: return Color(channel(0, false), channel(1, false), channel(2, false), channel(3, false));
    default: return std::nullopt;
  }
}

std::vector<TextRun> ParseRichText(std::string_view utf8, const TextStyle& base, bool rich) {
  const std::u32string text = DecodeUtf8(utf8);
  std::vector<TextRun> runs;
  if (!rich) {
    if (!text.empty()) runs.push_back({text, base});
    return runs;
  }
  TextStyle style = base;
  std::vector<OpenTag> open;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::optional<ReadTag> tag = text[i] == U'<' ? ReadTagAt(text, i) : std::nullopt;
    if (!tag) {
      Append(runs, text[i], style);
      ++i;
      continue;
    }
    i = tag->end;
    if (tag->closing) {
      // Closes the innermost open tag of its kind, and what was opened inside it.
      for (std::size_t k = open.size(); k-- > 0;) {
        if (open[k].kind != tag->kind) continue;
        // The saved style undoes this tag and those opened inside it. With bold opened, then
        // italic, closing bold returns to the style before both and empties the stack; a later
        // italic close finds no match and is dropped.
        style = open[k].before;
        open.resize(k);
        break;
      }
      continue;
    }
    // Saved before the change below, so closing a size 30 inside a size 20 returns to 20, not to
    // the base size.
    open.push_back({tag->kind, style});
    switch (tag->kind) {
      case TagKind::Bold: style.bold = true; break;
      case TagKind::Italic: style.italic = true; break;
      // Set for certain here: ReadTagAt refuses an opening size or colour tag whose value does not
      // parse.
      case TagKind::Size: style.size = *tag->size; break;
      case TagKind::Color: style.color = *tag->color; break;
    }
  }
  return runs;
}

}  // namespace quillmar::ui
