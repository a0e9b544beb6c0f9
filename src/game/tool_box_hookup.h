#pragma once

// The game's hold on its tools: the tool driver, whose per-frame callback
// (a global controller tracker) gives the tracking controllers to the grip
// gesture and then, while the tool box has them in the hands, to the
// tools; and the tool box on display, which a new one replaces at the next
// frame, once the old one is gone. Installed once per game on a node kept
// across scene loads.

#include <functional>
#include <span>
#include <string>

#include "engine/engine.h"
#include "engine/frame_task.h"
#include "engine/scene_component.h"
#include "ombrellui/controller.h"
#include "tools/scaler_rotater.h"
#include "world/game_templates.h"

namespace quillmar {

class ToolDriver : public SceneComponent {
 public:
  ToolDriver() = default;
  ToolDriver(const ToolDriver&) = default;

  // The grip gesture's step, given the controllers before the tools; empty
  // until the gesture exists.
  static std::function<void(std::span<Controller* const>)> grip_gesture;

  // Shows the tool box of `template_path` (deselect: no hand starts with a
  // tool). A box on display goes now and the new one comes at the next
  // frame. A template that cannot be made is logged.
  static void AddToolSelectionUI(const std::string& template_path, bool deselect);

  // The driver on display (none before InstallTools).
  static ToolDriver* Installed();

 protected:
  void OnCreate() override;

 private:
  FrameTask AddAtNextFrame(std::string template_path, bool deselect);
};

// Installs the tool driver, opens the level's editing tool box with no
// tool in either hand and makes the grip gesture of the World, which must
// be placed by now. The VR library must be started.
void InstallTools(Engine& engine, const GameTemplates& templates);
// The grip gesture of the World on display ("Scaler Rotater"), driven by
// the tool driver before the tools; a gesture made before goes.
ScalerRotater& AddScalerRotater(Engine& engine);
// The gesture made last, none before it or once it is gone.
ScalerRotater* InstalledScalerRotater();
// Cancels the tool in use, so that what it holds out of the model (a
// carried block) is back before the model is saved.
void CancelToolInUse();
// True while the tool box on display has its menu open: the tools are out
// of the hands (the World then highlights nothing).
bool ToolMenuOpen();
// Destroys the tool box and the driver (gone at the end of the frame);
// then ResetToolStatics forgets the rest.
void RemoveTools(Engine& engine);

}  // namespace quillmar
