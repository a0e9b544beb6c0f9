#pragma once

// The values of the subcommands' options, read whole: "12x" is no number and
// "640x" no size.

#include <exception>
#include <string>
#include <string_view>
#include <type_traits>

#include "engine/render/render_backend.h"

namespace quillmar::cli {

// False for a missing value (null), a malformed one or one with trailing text.
template <class T>
bool ParseNumber(const std::string* text, T& value) {
  if (text == nullptr) return false;
  try {
    std::size_t used = 0;
    if constexpr (std::is_floating_point_v<T>) {
      value = static_cast<T>(std::stod(*text, &used));
    } else {
      value = static_cast<T>(std::stoll(*text, &used));
    }
    return used == text->size();
  } catch (const std::exception&) {
    return false;
  }
}

// WIDTHxHEIGHT, each side from 1 to max_side.
bool ParseSize(std::string_view text, SurfaceSize& size, int max_side);

}  // namespace quillmar::cli
