#pragma once

// A flickering lamp: the scene's main light shows white for 0.1 to 2
// seconds, then for 0.05 to 0.15 seconds a random mix between white and its
// own colour, forever.

#include <functional>

#include "engine/render/lighting.h"
#include "engine/scene_component.h"

namespace quillmar {

class BlinkingLight : public SceneComponent {
 public:
  static constexpr float kOnMin = 0.1f, kOnMax = 2.0f;
  static constexpr float kFlickerMin = 0.05f, kFlickerMax = 0.15f;

  // The light it drives; none: the renderer's main light.
  Lighting* lighting = nullptr;
  // A uniform random number in [lo, hi].
  std::function<float(float lo, float hi)> random;

 protected:
  void Start() override;

 private:
  Color c0_{1, 1, 1, 1};
};

}  // namespace quillmar
