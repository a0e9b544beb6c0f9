#pragma once

// One histogram of all players' results of a level (cycles or blocks), ten
// bars, with a marker bobbing above the player's own bucket, or beside the
// bars when the result lies beyond them. On the picker's statistics panel
// and on the success panel.

#include "engine/scene_component.h"
#include "levels/records.h"

namespace quillmar {

class PanelStats : public SceneComponent {
 public:
  static constexpr int kBars = 10;
  static constexpr float kMarkerHeight = 30;  // canvas units above the bars' foot
  static constexpr float kBobHeight = 4;
  static constexpr float kBobSpeed = 5;  // radians a second

  // Scene data: the pointer shape (pointing up as drawn). The panel holds
  // the text "Number Right" and "Stats" with the ten bars.
  SceneNode* marker = nullptr;

  // Group `index` (0 cycles, 1 blocks) of the level's statistics, with the
  // player's result marked.
  void UpdateStats(const LevelFile& level, int index, int local_result);

  // What is shown, for tests.
  int marker_bucket() const { return marker_bucket_; }

 protected:
  void Update() override;

 private:
  int marker_bucket_ = -1;  // none shown
};

}  // namespace quillmar
