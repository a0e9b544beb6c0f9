#pragma once

// A tool box leaving: a copy of its shown entries that flies off and
// shrinks to nothing in half a second, turning half-way towards where it
// goes. The copy shows the entries' looks only; it survives scene changes.

#include "engine/scene_component.h"
#include "grid/math.h"

namespace quillmar {

class AnimateFadeOut : public SceneComponent {
 public:
  Quat q = kIdentityQuat;  // the turn towards the movement
  double start_time = 0;   // unscaled seconds
  float prev_scale = 1;

 protected:
  void Update() override;
};

}  // namespace quillmar
