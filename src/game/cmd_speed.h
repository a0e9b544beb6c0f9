#pragma once

// The items of the speed tool box, and the input-speed selector: commands
// the tool box holds and executes with the controller that picked them.

#include <optional>

#include "engine/scene_component.h"
#include "engine/scene_node.h"
#include "tools/tool_interfaces.h"

namespace quillmar {

class Controller;
namespace ui {
class Label;
}

// One speed of the running factory; -42 is the stop item.
class CmdSpeed : public SceneComponent, public IExecuteCmd {
 public:
  float selectGameSpeed = 0;
  // The touchpads' icon while this speed runs: Plain 0, Cancel 1, MenuIcon
  // 2, ScrollWheel 3, RunIcon 4, RunFastIcon 5, PauseIcon 6.
  int touchpadIcon = 0;

  void Execute(Controller& ctrl) override;
};

// The speed box's label of the cycle on display.
class SpeedBoxCycle : public SceneComponent {
 public:
  ui::Label* label = nullptr;

 protected:
  void Update() override;
};

// A column of the numbers 1 to 20 scrolled by the controller's height:
// picking one sets the model's number of steps between inputs, as an edit
// that can be undone.
class CmdSelectSpeed : public SceneComponent, public IExecuteCmd, public IHoverCmd {
 public:
  static constexpr int LAST_NUMBER = 20;
  static constexpr float kSpacing = 60;  // height units between two numbers

  // Scene data.
  SceneNode* canvasTransform = nullptr;
  SceneNode* contentTransform = nullptr;

  std::optional<float> initial_y;  // the selector's own height, at its first reset
  int hover_number = 0;            // the number under the controller; 0 when none

  void HoverReset() override;
  void Hover(Controller& ctrl) override;
  // Scrolls the column for a controller at local height `y` and returns the
  // number then under it, 1 to 20.
  int SetContentPosition(float y);
  void Execute(Controller& ctrl) override;

 protected:
  void OnCreate() override;
};

// Back from the level editor to the player's own model.
class CmdPlayLevel : public SceneComponent, public IExecuteCmd {
 public:
  void Execute(Controller& ctrl) override;
};

}  // namespace quillmar
