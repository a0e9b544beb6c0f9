/*
 * Lists a direction set's members as comma-separated names; an empty set gives "UnitSet()".
 */
#include "grid/unit_set.h"

namespace quillmar {

std::string UnitSet::ToString() const {
  std::string text = "UnitSet(";
  bool first = true;
  for (UnitVector3Int direction : UnitVector3Int::steps) {
    if (!Contains(direction)) continue;
    if (!first) text += ",";
    text += direction.ToString();
    first = false;
  }
  return text + ")";
}

}  // namespace quillmar
