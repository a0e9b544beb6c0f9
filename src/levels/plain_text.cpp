/*
 * Walks UTF-8 text from other players one code point at a time, so that characters a terminal or
 * layout would obey can be found, dropped or escaped. DecodeOne reads the front of the view and
 * the callers remove the length it reports, which is at least 1, so their loops end on broken
 * input too. A bad byte travels in the same char32_t as a code point, shifted past the Unicode
 * range, so callers test for it before using the value.
 */
#include "levels/plain_text.h"

#include <cstdio>

namespace quillmar {
namespace {

constexpr char32_t kInvalidByte = 0x110000;  // beyond every code point

struct Decoded {
  char32_t code_point;  // kInvalidByte + the byte for a byte that is not UTF-8
  size_t length;
};

// One code point at the start of a non-empty text. Overlong forms,
// surrogates and values past U+10FFFF are invalid bytes, one at a time.
Decoded DecodeOne(std::string_view text) {
  // char may be signed; without the cast a byte such as 0xE2 would turn negative and the
  // comparisons and shifts below would go wrong.
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  size_t length = 0;
  char32_t value = 0;
  // The lowest value that needs this many bytes; a smaller result is an overlong form.
  char32_t smallest = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, smallest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, smallest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, smallest = 0x10000;
  } else {
    return {kInvalidByte + lead, 1};
  }
  // A sequence cut off at the end of the text: only the lead byte is consumed, and what follows is
  // decoded afresh.
  if (text.size() < length) return {kInvalidByte + lead, 1};
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return {kInvalidByte + lead, 1};
    // Each continuation byte adds six bits. E2 80 AE starts at 2, becomes 0x80, then 0x202E, a
    // right-to-left override.
    value = (value << 6) | (byte(i) & 0x3F);
  }
  // C0 80 passes the loop with value 0, which is below 0x80 and so is refused here.
  if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return {kInvalidByte + lead, 1};
  }
  return {value, length};
}

bool IsInvalidByte(char32_t decoded) { return decoded >= kInvalidByte; }

}  // namespace

bool IsInvisibleControl(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) ||  // C0, DEL, C1
         (c >= 0x202A && c <= 0x202E) ||           // embeddings and overrides
         (c >= 0x2066 && c <= 0x2069) ||           // isolates
         c == 0x2028 || c == 0x2029;               // line and paragraph separators
}

std::optional<char32_t> FirstInvisibleControl(std::string_view utf8) {
  while (!utf8.empty()) {
    const Decoded decoded = DecodeOne(utf8);
    // Invalid bytes are 0x80 or above, so the result alone does not tell a stray byte 0x9B from
    // the real character U+009B.
    if (IsInvalidByte(decoded.code_point)) return decoded.code_point - kInvalidByte;
    if (IsInvisibleControl(decoded.code_point)) return decoded.code_point;
    utf8.remove_prefix(decoded.length);
  }
  return std::nullopt;
}

size_t CountCodePoints(std::string_view utf8) {
  size_t count = 0;
  // Nothing is decoded here, so in broken text a stray continuation byte counts as nothing, though
  // PrintableText shows it as one character.
  for (char c : utf8) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

// Only kept characters count towards max_chars: "a", an escape character and "b" with a limit of 2
// give "ab".
std::string PlainText(std::string_view utf8, size_t max_chars) {
  std::string plain;
  size_t chars = 0;
  while (!utf8.empty() && chars < max_chars) {
    const Decoded decoded = DecodeOne(utf8);
    if (!IsInvalidByte(decoded.code_point) && !IsInvisibleControl(decoded.code_point)) {
      plain.append(utf8.substr(0, decoded.length));
      ++chars;
    }
    utf8.remove_prefix(decoded.length);
  }
  return plain;
}

std::string PrintableText(std::string_view utf8, size_t max_chars) {
  std::string shown;
  size_t chars = 0;
  while (!utf8.empty()) {
    // Tested only while text remains, so the dots mean something was left out: with a limit of 3,
    // "abc" stays whole and "abcd" becomes "abc...". An escape counts as one character, however
    // long it is written.
    if (chars == max_chars) return shown + "...";
    const Decoded decoded = DecodeOne(utf8);
    char escaped[16];
    if (IsInvalidByte(decoded.code_point) || decoded.code_point <= 0xFF) {
      const char32_t value = IsInvalidByte(decoded.code_point) ? decoded.code_point - kInvalidByte : decoded.code_point;
      std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned>(value));
    } else {
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(decoded.code_point));
    }
    const bool hidden = IsInvalidByte(decoded.code_point) || IsInvisibleControl(decoded.code_point);
    // The view into escaped is copied into shown at once, before the buffer goes out of scope.
    shown += hidden ? std::string_view(escaped) : utf8.substr(0, decoded.length);
    utf8.remove_prefix(decoded.length);
    ++chars;
  }
  return shown;
}

}  // namespace quillmar
