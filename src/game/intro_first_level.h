#pragma once

// The "Intro" scene's stand-in for the level picker: it opens the first
// level of the built-in campaign in its first solution slot.

#include "engine/scene_component.h"

namespace quillmar {

class IntroFirstLevel : public SceneComponent {
 protected:
  void Start() override;
};

}  // namespace quillmar
