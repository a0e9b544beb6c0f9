#pragma once

// The player's three volume rows (effects, music, passthrough): one button
// per step, lit up to the step nearest the stored setting. Pressing one
// sets that step, applies it, saves the settings and lights the rows anew.

#include <array>
#include <span>

#include "engine/scene_component.h"

namespace quillmar {

class VolumeSettings : public SceneComponent {
 public:
  static constexpr std::array<float, 7> VOLUMES = {0, 0.25f, 0.5f, 0.7f, 1.0f, 1.4f, 2.0f};
  static constexpr std::array<float, 5> PASSTHROUGH_VOLUMES = {0, 0.11f, 0.25f, 0.5f, 1.0f};

  // The index of the entry nearest `value` (the first one on a tie).
  static int Nearest(std::span<const float> table, float value);
  // The normal colour of button j of a row whose setting is at entry s.
  static Color ButtonColor(int j, int s, int last);

  void Refresh();

 protected:
  void Start() override { Refresh(); }
};

}  // namespace quillmar
