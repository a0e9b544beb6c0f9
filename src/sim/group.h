#pragma once

#include <cstdint>

#include "grid/unit_vector3_int.h"

namespace quillmar {

// The identity of one rigid body of blocks. Groups compare by address.
struct Group {
  // How the group moved during the step that produced the current cycle.
  UnitVector3Int movement;
  // Where the step that made this group listed it in ordered_groups, so that
  // the next step finds its compute group without hashing (a group this is
  // wrong for, such as an input's template, is found by hashing instead).
  uint32_t order_index = 0;
};

}  // namespace quillmar
