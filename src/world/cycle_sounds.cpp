/*
 * Sorts a cycle's effects by sound kind in one pass, keeping the nearest two per kind by squared
 * distance.
 */
#include "world/cycle_sounds.h"

namespace quillmar {

CycleSounds ChooseCycleSounds(std::span<const SoundEffect> effects, Vec3 listener) {
  CycleSounds sounds{};
  for (const SoundEffect& effect : effects) {
    const size_t kind = static_cast<size_t>(effect.sound_name);
    if (kind >= sounds.size()) continue;
    SoundPos& s = sounds[kind];
    const Vec3 d = effect.position - listener;
    const float dist = glm::dot(d, d);
    if (dist < s.dist1) {
      // The old nearest moves down first: squared distances 9 then 4 end as dist1 4, dist2 9.
      s.pos2 = s.pos1;
      s.dist2 = s.dist1;
      s.pos1 = effect.position;
      s.dist1 = dist;
    } else if (dist < s.dist2) {
      s.pos2 = effect.position;
      s.dist2 = dist;
    }
  }
  return sounds;
}

}  // namespace quillmar
