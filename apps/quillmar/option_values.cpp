/*
 * Reads a size by splitting the text at its first 'x' and parsing each half as a whole number.
 */
#include "quillmar/option_values.h"

#include <charconv>

namespace quillmar::cli {

bool ParseSize(std::string_view text, SurfaceSize& size, int max_side) {
  const std::size_t x = text.find('x');
  if (x == std::string_view::npos) return false;
  // The end check refuses leftovers: "640x480x2" fails because "480x2" is not used up.
  const auto read = [max_side](std::string_view part, int& value) {
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    return error == std::errc() && end == part.data() + part.size() && value > 0 && value <= max_side;
  };
  // When the height is bad, size already holds the new width.
  return read(text.substr(0, x), size.width) && read(text.substr(x + 1), size.height);
}

}  // namespace quillmar::cli
