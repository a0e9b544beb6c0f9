#pragma once

// The picker's band of level platforms: the levels of the current category
// side by side, each under its miniature in a preview World (a World of its
// own, never the one on display), scrolled sideways by the pointer or the
// touchpad. Picking a level shows its details panel: three solution slots to
// open, copy, erase or un-erase, and, for a solved store level, how its
// result stands among all players'. Opening a slot flies the miniature up
// to full size and opens the level.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/frame_task.h"
#include "engine/ref.h"
#include "engine/scene_component.h"
#include "game/level_platform.h"
#include "levels/records.h"
#include "sim/model.h"
#include "world/world.h"

namespace quillmar {

namespace ui {
class Button;
class Label;
}  // namespace ui
class LevelSharing;
class PanelStats;
class PickLevelGroup;

class LevelPlatformsBand : public SceneComponent {
 public:
  // The render layer of the preview World while its pictures are taken.
  static constexpr int kScreenshotLayer = 12;
  static constexpr SurfaceSize kScreenshotSize{640, 480};
  static constexpr double kFlightSeconds = 0.75;
  static constexpr float kAutoScrollHalfLife = 0.3f;  // seconds
  static constexpr float kAutoScrollNear = 0.6f;      // metres from the middle
  // The sharing panel stands this far in front of the details panel: the
  // pointer takes the nearest panel, and the older one on a tie.
  static constexpr float kSharingInFront = 0.04f;  // metres

  // Scene data.
  PickLevelGroup* pickLevelGroup = nullptr;
  std::string platformTemplate;      // resource path of the platform
  SceneNode* previewWorld = nullptr;  // where the preview World is made
  SceneNode* levelDetailsGobj = nullptr;
  SceneNode* levelStatsGobj = nullptr;
  ui::Label* levelDetailsTitle = nullptr;
  PanelStats* ncyclesStats = nullptr;
  PanelStats* nblocksStats = nullptr;

  std::vector<Ref<LevelPlatform>> platforms;  // in band order
  float max_x = 0;
  Ref<LevelSharing> lsharing;
  std::shared_ptr<LevelFile> selected_level;

  // Kept for the whole run: the level last selected and each category's
  // band position.
  static std::optional<std::string> most_recent_selected_level;
  static std::map<std::string, float> most_recent_scroll_x;

  // The band of the scene, or none.
  static LevelPlatformsBand* current();
  World* preview() const { return preview_.get(); }

  void UpdateContents();
  // Makes the missing pictures of the custom levels, one a frame.
  FrameTask UpdateScreenshots();
  float ScrollBy(float delta);
  void SelectLevel(LevelPlatform* platform, bool sound);
  void MakeNewLevel();
  void OpenEditor(std::shared_ptr<LevelFile> new_level);
  void ShareLevel();
  bool AutoScrolling() const;
  void AutoScroll(LevelPlatform* target);
  // Opens slot `sol_num` of `level` after flying its miniature (whose
  // origin is at `local_null_position` in the preview World) up to full
  // size.
  void BringLevelCloserAndEventuallyOpenIt(std::shared_ptr<LevelFile> level, int sol_num, Vec3 local_null_position);

  // The slot buttons' and side buttons' texts (none: the button is hidden),
  // for tests: index 0 to 2.
  struct SlotButtons {
    std::optional<std::string> slot[3];
    std::optional<std::string> side[3];
  };
  SlotButtons ShownSlotButtons() const;

  static void ResetForTests();

 protected:
  void OnCreate() override;
  void Start() override;
  void OnDestroy() override;

 private:
  void Clear();
  void SelectLevel(const std::shared_ptr<LevelFile>& level, float pos_x, Vec3 local_null_position, bool sound);
  void ShowSlots(const std::shared_ptr<LevelFile>& level, float pos_x, Vec3 local_null_position);
  void RedoSelectionNextFrame(const std::shared_ptr<LevelFile>& level);
  void OpenSlot(const std::shared_ptr<LevelFile>& level, int sol_num, Vec3 local_null_position, ui::Button& button);
  FrameTask AutoScrollTask(Ref<LevelPlatform> target);
  FrameTask TakeScreenshot(size_t index, std::shared_ptr<LevelFile> level);
  LevelPlatform* PlatformOf(const std::shared_ptr<LevelFile>& level) const;

  Ref<World> preview_;
  TaskHandle auto_scroll_;
};

// The level's blocks inside its preview box, moved by `shift`, into
// `preview` (cells already taken there are skipped).
void CopyModelPreview(const Model& level, Int3 vmin, Int3 vmax, Int3 shift, Model& preview);

}  // namespace quillmar
