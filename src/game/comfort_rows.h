#pragma once

// The comfort rows of the settings panel: "Left-handed" (off, on), "Seated
// height" (a few steps in metres), "Pointer smoothing" (off, low, high) and
// "Large text" (off, on), each a node holding one button per choice, the
// current one lit. Pressing one changes the setting through
// ComfortSettings (saved, written to the events log, applied at once) and
// lights the rows anew. "Seated height Value" shows the offset as it
// stands, which the grip gesture may have set between the steps.

#include <array>

#include "engine/scene_component.h"

namespace quillmar {

class ComfortRows : public SceneComponent {
 public:
  static constexpr std::array<float, 5> SEATED_HEIGHTS = {-0.4f, -0.2f, 0, 0.2f, 0.4f};
  // A step is lit only when the offset is this close to it (metres).
  static constexpr float kSeatedStepTolerance = 0.025f;

  // The normal colour of a choice's button.
  static Color ChoiceColor(bool chosen);

  void Refresh();

 protected:
  void Start() override { Refresh(); }
};

}  // namespace quillmar
