#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "grid/rotation_int.h"

namespace quillmar {

// What an output accepts of one product kind. The look of the product is
// display data and lives with the game's templates.
struct ProductDefinition {
  // Bit (63 - c) is set when the relative rotation of code c is not acceptable.
  uint64_t rotationMask = 0;

  bool RotationIsAcceptable(RotationInt rotation) const {
    return ((rotationMask >> (63 - rotation.ToByte())) & 1) == 0;
  }
  // Whether the rotation taking the actual orientation onto the target one
  // is acceptable.
  bool RotationIsAcceptable(RotationInt actual_rotation, RotationInt target_rotation) const {
    return RotationIsAcceptable(RotationInt::Inverse(actual_rotation) * target_rotation);
  }
};

// The definitions by product kind, shared read-only by every geometry of a
// run; null when none are loaded.
using ProductDefinitions = std::shared_ptr<const std::vector<ProductDefinition>>;

}  // namespace quillmar
