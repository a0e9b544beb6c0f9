/*
 * Renders a cell as decimal text, such as "(1, -2, 3)".
 */
#include "grid/int3.h"

namespace quillmar {

std::string Int3::ToString() const {
  return "(" + std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(z) + ")";
}

}  // namespace quillmar
