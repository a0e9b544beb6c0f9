#pragma once

#include "grid/unit_vector3_int.h"

namespace quillmar {

// The identity of one rigid body of blocks. Groups compare by address.
struct Group {
  // How the group moved during the step that produced the current cycle.
  UnitVector3Int movement;
};

}  // namespace quillmar
