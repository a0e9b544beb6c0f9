#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quillmar {

// Titles, authors and categories come from other players through the level
// server, and a terminal, a log or a text layout obeys some characters
// instead of showing them: the control characters of every class (C0, DEL,
// C1) rewrite a terminal, the bidirectional embeddings, overrides and
// isolates turn the text around it, and the line and paragraph separators
// break a line. These helpers find them and keep them out of sight.

// One of the characters above.
bool IsInvisibleControl(char32_t code_point);

// The first such character of a text, or none; a byte that is not part of
// valid UTF-8 counts as one (given as the byte's value).
std::optional<char32_t> FirstInvisibleControl(std::string_view utf8);

// Code points of the text (continuation bytes are not counted).
size_t CountCodePoints(std::string_view utf8);

// The text without those characters (and without invalid bytes), cut to at
// most max_chars code points: what a panel may show as it is.
std::string PlainText(std::string_view utf8, size_t max_chars);

// The text for a terminal or a log line: those characters (and invalid
// bytes) written as visible escapes ("\x1b", "\u202e"), cut after max_chars
// code points with "..." after it.
std::string PrintableText(std::string_view utf8, size_t max_chars);

}  // namespace quillmar
