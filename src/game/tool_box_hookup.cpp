/*
 * Routes the tracked controllers to the grip gesture and the tool box, and replaces either one on
 * request. ToolDriver registers one callback that runs the gesture first and then, if its tools
 * are activated, the box on display. The driver and gesture are held in function-local references,
 * while the box is looked up through ToolSelectionUI. InstallTools sets all of this up and
 * RemoveTools takes it down.
 */
#include "game/tool_box_hookup.h"

#include <exception>

#include "engine/log.h"
#include "game/panel_components.h"
#include "game/tutorial.h"
#include "tools/tool_components.h"
#include "tools/tool_hooks.h"
#include "tools/tool_selection_ui.h"

namespace quillmar {

std::function<void(std::span<Controller* const>)> ToolDriver::grip_gesture;

namespace {

Ref<ToolDriver>& InstalledDriver() {
  static Ref<ToolDriver> driver;
  return driver;
}

Ref<ScalerRotater>& InstalledGesture() {
  static Ref<ScalerRotater> gesture;
  return gesture;
}

}  // namespace

ToolDriver* ToolDriver::Installed() { return InstalledDriver().get(); }

void ToolDriver::OnCreate() {
  InstalledDriver() = this;
  Controller::GlobalTracker(*this).onControllersUpdate.Add([](std::span<Controller* const> controllers) {
    // Outside the check below, so the gesture still gets the controllers while the menu is open.
    if (grip_gesture) grip_gesture(controllers);
    // While the menu is open the tools receive nothing.
    if (ToolSelectionUI* box = ToolSelectionUI::OnDisplay(); box != nullptr && box->tools_activated()) {
      box->ControllersUpdate(controllers);
    }
  });
}

void ToolDriver::AddToolSelectionUI(const std::string& template_path, bool deselect) {
  ToolDriver* driver = Installed();
  if (driver == nullptr) {
    Log::Error("no tool driver to show the tool box " + template_path);
    return;
  }
  if (ToolSelectionUI* shown = ToolSelectionUI::OnDisplay()) {
    shown->node().Destroy();
    // The destroyed box is still there for the rest of this frame, so its successor has to wait.
    // The task belongs to the driver, whose node outlives scene loads.
    driver->StartTask(driver->AddAtNextFrame(template_path, deselect));
    return;
  }
  try {
    ToolSelectionUI& box = CreateToolSelectionUI(driver->engine(), template_path);
    box.deselect_any_tool = deselect;
  } catch (const std::exception& error) {
    Log::Error(std::string("the tool box cannot be shown: ") + error.what());
  }
}

// The path is taken by value because the coroutine resumes a frame later, when a caller's string
// may be gone. It then repeats the whole request, including the check for a box on display.
FrameTask ToolDriver::AddAtNextFrame(std::string template_path, bool deselect) {
  co_await NextFrame();
  AddToolSelectionUI(template_path, deselect);
}

void InstallTools(Engine& engine, const GameTemplates& templates) {
  RegisterToolComponents(engine.component_types());
  RegisterPanelComponents(engine.component_types());
  ToolHooks::maybe_start_tutorial = &Tutorial::MaybeStartTutorial;
  ToolHooks::add_tutorial_overlays = &Tutorial::AddOverlays;
  // A later call keeps the driver, and with it the single controller callback, but still renews
  // the box and the gesture.
  if (ToolDriver::Installed() == nullptr) {
    SceneNode& node = engine.CreateNode("tool driver");
    node.KeepAcrossSceneLoads();
    node.AddComponent<ToolDriver>();
  }
  ToolDriver::AddToolSelectionUI(templates.toolSelectionUI, /*deselect=*/true);
  AddScalerRotater(engine);
}

ScalerRotater& AddScalerRotater(Engine& engine) {
  if (ScalerRotater* old = InstalledGesture().get()) old->node().Destroy();
  ScalerRotater& gesture = engine.CreateNode("Scaler Rotater").AddComponent<ScalerRotater>();
  InstalledGesture() = &gesture;
  ToolDriver::grip_gesture = [](std::span<Controller* const> controllers) {
    // Looked up at each call instead of captured, so a gesture that is being destroyed gets no
    // controllers.
    if (ScalerRotater* shown = InstalledScalerRotater()) shown->ControllersUpdate(controllers);
  };
  return gesture;
}

ScalerRotater* InstalledScalerRotater() {
  ScalerRotater* gesture = InstalledGesture().get();
  // Destroy leaves the component reachable until the frame ends, hence the second test.
  return gesture != nullptr && !gesture->being_destroyed() ? gesture : nullptr;
}

void CancelToolInUse() {
  if (ToolSelectionUI* box = ToolSelectionUI::OnDisplay()) {
    box->ToolCancel();
  } else {
    ToolBase::CancelFollowTool();
  }
}

bool ToolMenuOpen() {
  const ToolSelectionUI* box = ToolSelectionUI::OnDisplay();
  return box != nullptr && !box->tools_activated();
}

void RemoveTools(Engine& engine) {
  // Inactive boxes are included, since a hidden one would otherwise stay behind.
  for (ToolSelectionUI* box : engine.FindComponentsOfType<ToolSelectionUI>(/*include_inactive=*/true)) {
    box->node().Destroy();
  }
  if (ToolDriver* driver = ToolDriver::Installed()) driver->node().Destroy();
  if (ScalerRotater* gesture = InstalledGesture().get()) gesture->node().Destroy();
  // The function is static and does not go away with the nodes.
  ToolDriver::grip_gesture = nullptr;
}

}  // namespace quillmar
