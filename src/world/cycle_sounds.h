#pragma once

// The sounds of one cycle: of each kind, at most the two occurrences
// nearest the listener, so a busy factory never plays a wall of sound.

#include <array>
#include <limits>
#include <span>

#include "sim/geometry_records.h"

namespace quillmar {

struct SoundPos {
  Vec3 pos1{0}, pos2{0};
  float dist1 = std::numeric_limits<float>::infinity();
  float dist2 = std::numeric_limits<float>::infinity();
  bool has1() const { return dist1 != std::numeric_limits<float>::infinity(); }
  bool has2() const { return dist2 != std::numeric_limits<float>::infinity(); }
};

using CycleSounds = std::array<SoundPos, static_cast<size_t>(Fx::_Count)>;

// `listener` and the effects' positions in the same (model) space.
CycleSounds ChooseCycleSounds(std::span<const SoundEffect> effects, Vec3 listener);

}  // namespace quillmar
