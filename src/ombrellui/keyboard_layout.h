#pragma once

// The characters of a key by its PC scan code (set 1): the US English
// layout, normal and shifted, for scan codes 2 to 53; 57 is a space (none
// shifted), 86 the same as 43 (backslash and bar). Every other code, and
// every AltGr combination, gives nothing.

#include <string>

namespace quillmar {

std::string GetCharsFromKeys(int scancode, bool shift, bool altGr);

}  // namespace quillmar
