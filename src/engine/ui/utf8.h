#pragma once

// UTF-8 text to code points and back; malformed bytes become U+FFFD.

#include <string>
#include <string_view>

namespace quillmar::ui {

std::u32string DecodeUtf8(std::string_view text);
std::string EncodeUtf8(std::u32string_view text);
std::string EncodeUtf8(char32_t code_point);

}  // namespace quillmar::ui
