#pragma once

// The tool-box commands around the level editor: opening it on a custom
// level (the player's own model is put aside meanwhile), its settings
// panel, and the way back to the "Intro" scene.

#include <memory>

#include "engine/frame_task.h"
#include "engine/scene_component.h"
#include "grid/math.h"
#include "sim/model.h"
#include "tools/tool_interfaces.h"

namespace quillmar {

class Controller;

class CmdLevelEditor : public SceneComponent, public IExecuteCmd, public IOptionalTool {
 public:
  // The player's solution model while the editor is open, else none.
  static std::shared_ptr<Model> player_model;

  void Execute(Controller& ctrl) override;
  // Shown for the player's own levels only.
  bool ShowTool() override;
  static void OpenLevelEditor();
};

class CmdSettings : public SceneComponent, public IExecuteCmd {
 public:
  static constexpr float kAhead = 1.2f;  // metres towards the hand
  static constexpr float kDown = 0.3f;   // and below the head, where it is made

  void Execute(Controller& ctrl) override;
  // The settings panel alone in the level's sky, until the player is done.
  static FrameTask ShowSettings(Vec3 head_position, Vec3 ctrl_position);
};

class CmdBackToIntro : public SceneComponent, public IExecuteCmd {
 public:
  void Execute(Controller& ctrl) override;
  static void BackToIntro();
};

}  // namespace quillmar
