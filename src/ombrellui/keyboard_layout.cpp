/*
 * Looks characters up in a constant table indexed by scan code minus 2, after the cases the table
 * does not cover have been handled. A zero entry and a code outside the table both end as an empty
 * string, so a caller needs one test for a key without a character.
 */
#include "ombrellui/keyboard_layout.h"

#include <array>
#include <string_view>

namespace quillmar {
namespace {

struct KeyChars {
  char normal;
  char shifted;
};

// Scan codes 2 to 53; 0 where the key types no character (Backspace, Tab,
// Enter, Ctrl, Shift).
constexpr std::array<KeyChars, 52> kUsLayout = {{
    {'1', '!'}, {'2', '@'}, {'3', '#'}, {'4', '$'}, {'5', '%'}, {'6', '^'}, {'7', '&'},
    {'8', '*'}, {'9', '('}, {'0', ')'}, {'-', '_'}, {'=', '+'}, {0, 0},     {0, 0},
    {'q', 'Q'}, {'w', 'W'}, {'e', 'E'}, {'r', 'R'}, {'t', 'T'}, {'y', 'Y'}, {'u', 'U'},
    {'i', 'I'}, {'o', 'O'}, {'p', 'P'}, {'[', '{'}, {']', '}'}, {0, 0},     {0, 0},
    {'a', 'A'}, {'s', 'S'}, {'d', 'D'}, {'f', 'F'}, {'g', 'G'}, {'h', 'H'}, {'j', 'J'},
    {'k', 'K'}, {'l', 'L'}, {';', ':'}, {'\'', '"'}, {'`', '~'}, {0, 0},    {'\\', '|'},
    {'z', 'Z'}, {'x', 'X'}, {'c', 'C'}, {'v', 'V'}, {'b', 'B'}, {'n', 'N'}, {'m', 'M'},
    {',', '<'}, {'.', '>'}, {'/', '?'},
}};

constexpr int kSpace = 57;
constexpr int kExtra = 86;
constexpr int kBackslash = 43;

}  // namespace

std::string GetCharsFromKeys(int scancode, bool shift, bool altGr) {
  if (altGr) return {};
  if (scancode == kSpace) return shift ? std::string() : std::string(" ");
  // Must come before the range check, which would refuse 86; as 43 it reads entry 41.
  if (scancode == kExtra) scancode = kBackslash;
  if (scancode < 2 || scancode > 53) return {};
  // Code 16 reads entry 14: q, or Q with shift.
  const KeyChars chars = kUsLayout[static_cast<std::size_t>(scancode - 2)];
  const char c = shift ? chars.shifted : chars.normal;
  return c == 0 ? std::string() : std::string(1, c);
}

}  // namespace quillmar
