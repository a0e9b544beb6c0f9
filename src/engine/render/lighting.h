#pragma once

// The scene's light: an ambient light (a flat colour, or taken from the sky)
// with an intensity, and the main directional light with an intensity.

#include "grid/math.h"

namespace quillmar {

using Color = Vec4;

enum class AmbientMode { Flat, Sky };

struct Lighting {
  AmbientMode ambient_mode = AmbientMode::Flat;
  Color ambient_color{0.3f, 0.3f, 0.3f, 1.0f};
  float ambient_intensity = 1.0f;

  bool light_enabled = true;
  Vec3 light_direction{0.3f, -0.8f, 0.5f};  // the way the light travels
  Color light_color{1, 1, 1, 1};
  float light_intensity = 1.0f;

  // The main light casts shadows from the draws that cast them onto those
  // that receive them, through a shadow map of this many texels a side.
  bool shadows = true;
  int shadow_map_size = 1024;
};

}  // namespace quillmar
