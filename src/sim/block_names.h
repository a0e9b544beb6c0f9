#pragma once

#include <string>

#include "sim/blocks.h"

namespace quillmar {

// A person's name for the kind of a block: "conveyor", "product kind 3",
// "wall kind 0 (centre marker)".
std::string BlockKindName(const BaseBlock& block);

}  // namespace quillmar
