#pragma once

// The tutorial: numbered text panels floating in the factory of the first
// built-in levels. Game moments (a level loaded, the menu opened or closed,
// a run started, in progress or stopped, blocks placed) decide which texts
// show; the first level looks at what the player built and holds, and
// blinks a ghost of the conveyor to place next. A text is a child of the
// displayed World's node: it moves with the factory and goes with it.

#include <functional>
#include <optional>
#include <string>

#include "engine/ref.h"
#include "engine/scene_component.h"
#include "grid/int3.h"
#include "grid/rotation_int.h"
#include "tools/tool_base.h"
#include "tools/tool_hooks.h"

namespace quillmar {

class Tutorial : public SceneComponent {
 public:
  using EContext = TutorialContext;
  static constexpr float TEXT_SCALE = 0.027f;
  static constexpr float BOB_AMPLITUDE = 0.1f;
  static constexpr float BOB_SPEED = 3.0f;
  // The ghost conveyor blinks: on for 0.75 s of every 1.35 s.
  static constexpr double kGhostPeriod = 1.35, kGhostOn = 0.75;
  static constexpr Vec3 kGhostOffset{0.05f, 0.1f, 0.05f};

  int32_t number = 0;

  struct Statics {
    bool any_text_spawned = false;
    int32_t add_overlay = 0;           // 0 none, 1 ghost at the first place, 2 at the second
    Ref<ToolBase> t_block_conveyor;    // gone with its tool box
    bool saw_blocks_going_into_wall = false;
    bool tutorial_deactivated = false;
  };
  static Statics& statics();
  static const Int3 lvl1_pos1, lvl1_pos2;
  static const RotationInt lvl1_rot1, lvl1_rot2;

  static void MaybeStartTutorial(EContext ctx);
  static void AddOverlays();

  static void RemoveAllTexts();
  static void RemoveSingleText(int number);
  static bool HasText(int number);
  static void SpawnText(int number, bool bob, bool place_near_menu);

  // Seams until the scene loader and the text templates are there: the
  // one-shot queue of the next frame (none: at once), and the making of
  // text `number` under the World's node (none: no text).
  static std::function<void(std::function<void()>)>& one_shot();
  static std::function<SceneNode*(int number, SceneNode& parent)>& text_factory();

  // The texts speak of the A button and the thumbstick; on an HTC Vive the
  // touchpad does both, and in the desktop simulator keys do.
  enum class Wording { Controllers, Vive, Desktop };
  static Wording CurrentWording();
  static std::string Reworded(std::string text, Wording wording);

  static void ResetForTests();

 protected:
  void Start() override;
  void Update() override;

 private:
  static void StartDynamicTutorial(EContext ctx);
  static void FullLevel(EContext ctx, int number, int number2, bool bob);

  bool bob_ = false;
  bool near_menu_ = false;
  Vec3 start_position_{0, 0, 0};
  Quat start_rotation_ = kIdentityQuat;
};

}  // namespace quillmar
