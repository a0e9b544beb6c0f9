#pragma once

// The panel of a solved store level, alone in a fresh copy of the level's
// sky: the level's name, the solution's cycles and blocks, and where each
// stands among all players' results. Its buttons lead back to the level or
// on to "Intro".

#include <memory>

#include "engine/frame_task.h"
#include "engine/scene_component.h"
#include "levels/records.h"

namespace quillmar {

namespace ui {
class Label;
}
class PanelStats;

class LevelSuccess : public SceneComponent {
 public:
  static constexpr float kAhead = 1.2f;  // metres in front of the head
  static constexpr float kDown = 0.8f;   // and below it, where it is made

  // Scene data.
  ui::Label* text = nullptr;
  ui::Label* titleText = nullptr;
  PanelStats* ncyclesStats = nullptr;
  PanelStats* nblocksStats = nullptr;

  // 0 while open; 1 leaves to "Intro", any other value goes back to the level.
  int32_t finished = 0;
  std::shared_ptr<LevelFile> level;
  std::shared_ptr<SolutionFile> solution;

  // The routine, on the persistent host.
  static FrameTask ShowSuccessPanel();
  void Finished(int f) { finished = f; }

 protected:
  void Start() override;
};

}  // namespace quillmar
