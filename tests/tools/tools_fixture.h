#pragma once

// The tools on a headless stage: a small level's World, the template table
// and the scripted hands of the VR library, with a driver that gives the
// tracking controllers to the tool box on display each frame, as the game
// does. Tests set the hands in `hand(i)` and run real frames of a fixed
// length.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "../world/stage_fixture.h"
#include "engine/log.h"
#include "engine/render/render_data.h"
#include "levels/settings.h"
#include "ombrellui/controller.h"
#include "ombrellui/ombrell.h"
#include "ombrellui/scripted_manager.h"
#include "tools/tool_components.h"
#include "tools/tool_hooks.h"
#include "tools/tool_selection_ui.h"
#include "world/factory_stage.h"

namespace quillmar::testing {

// Gives the controllers to the tool box on display, as the game's driver.
class TestToolDriver : public SceneComponent {
 protected:
  void OnCreate() override {
    Controller::GlobalTracker(*this).onControllersUpdate.Add([](std::span<Controller* const> controllers) {
      if (ToolSelectionUI* box = ToolSelectionUI::OnDisplay()) box->ControllersUpdate(controllers);
    });
  }
};

class ToolsTest : public ::testing::Test {
 protected:
  static constexpr double kFrameSeconds = 1.0 / 50;
  static constexpr SurfaceSize kSize{160, 120};

  void SetUp() override {
    Log::SetEcho(false);
    listener_ = Log::AddListener([this](const LogMessage& message) {
      if (message.type == LogType::Log || message.type == LogType::Warning) return;
      std::lock_guard lock(errors_mutex_);
      errors_.push_back(message.text);
    });
    stage_ = std::make_unique<FactoryStage>(kSize, DefaultResourcesDir());
    stage_->Open(FloorLevel(), std::make_shared<Model>(), "Blue");
    RegisterRenderData(engine(), stage_->renderer());
    RegisterToolComponents(engine().component_types());
    World::services.play_3d = [this](std::string_view name, Vec3, float, float) { sounds.emplace_back(name); };
    Ombrell::ResetForTests();
    Ombrell::SetEngine(engine());
    auto manager = std::make_unique<ScriptedVRManager>(engine());
    manager_ = manager.get();
    Ombrell::SetVRManager(std::move(manager));
    ASSERT_EQ(Ombrell::GetControllers().size(), 2u);
    engine().CreateNode("tool driver").AddComponent<TestToolDriver>();
    ToolHooks::events = [this](std::string_view event, const Json& fields) {
      events.push_back(std::string(event) + (fields.empty() ? "" : " " + fields.dump()));
    };
    // The hands are tracked from the frames before any test presses.
    Frames(2);
  }

  void TearDown() override {
    for (ToolSelectionUI* box : engine().FindComponentsOfType<ToolSelectionUI>(true)) box->node().Destroy();
    engine().RunFrame(0);
    ResetToolStatics();
    Ombrell::ResetForTests();
    stage_.reset();
    Log::RemoveListener(listener_);
    Log::SetEcho(true);
  }

  Engine& engine() { return stage_->engine(); }
  World& world() { return stage_->world(); }
  ScriptedVRManager& manager() { return *manager_; }
  ScriptedHand& hand(int index) { return manager_->live.hands[static_cast<size_t>(index)]; }
  Controller& controller(int index) { return *Ombrell::GetControllers()[static_cast<size_t>(index)]; }

  void Frames(int count = 1, double seconds = kFrameSeconds) {
    for (int i = 0; i < count; ++i) engine().RunFrame(SecondsToTicks(seconds));
  }
  void SetTrigger(int index, bool held) {
    hand(index).state.trigger_pressed = held;
    hand(index).state.trigger_variable_pressure = held ? 1.0f : 0.0f;
  }
  void SetButton(int index, bool held) { hand(index).state.touchpad_pressed = held; }

  // A tool box made in code under a new root node, started by the next frame.
  ToolSelectionUI& NewBox(const std::string& name = "Tool Box") {
    SceneNode& node = engine().CreateNode(name);
    return node.AddComponent<ToolSelectionUI>();
  }
  // An entry of `box` laid out flat at (x, y).
  GrayTool& AddEntry(ToolSelectionUI& box, const std::string& name, Vec2 flat) {
    SceneNode& node = box.node().CreateChild(name);
    node.set_local_position(Vec3(flat, 0));
    auto& entry = node.AddComponent<GrayTool>();
    entry.toolName = name;
    return entry;
  }

  std::vector<std::string> TakeErrors() {
    std::lock_guard lock(errors_mutex_);
    return std::exchange(errors_, {});
  }

  std::vector<std::string> sounds;
  std::vector<std::string> events;

 private:
  std::unique_ptr<FactoryStage> stage_;
  ScriptedVRManager* manager_ = nullptr;
  LogListenerId listener_ = 0;
  std::mutex errors_mutex_;
  std::vector<std::string> errors_;
};

}  // namespace quillmar::testing
