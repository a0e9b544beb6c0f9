#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/collision.h"
#include "engine/engine_fixture.h"
#include "ombrellui/controller.h"
#include "ombrellui/ombrell.h"
#include "ombrellui/scripted_manager.h"

namespace quillmar::testing {

// Engine options whose data root is the game's own data/ (the rig, the
// hint templates, the materials), beside the tests' data.
inline EngineOptions WithGameData(EngineOptions options) {
  const char* root = std::getenv("QUILLMAR_TEST_DATA");
  options.data_root = std::filesystem::path(root ? root : "tests/data") / ".." / ".." / "data";
  return options;
}

// While it lives, the OpenXR loader looks for its runtime in a manifest that
// does not exist: a test that needs "no headset" says so itself, and holds
// on a machine where a runtime is installed and active.
class NoOpenXrRuntime {
 public:
  NoOpenXrRuntime() {
    if (const char* old = std::getenv("XR_RUNTIME_JSON")) saved_ = old;
    const std::filesystem::path absent =
        std::filesystem::path(::testing::TempDir()) / "quillmar-no-openxr-runtime" / "absent.json";
    setenv("XR_RUNTIME_JSON", absent.c_str(), 1);
  }
  ~NoOpenXrRuntime() {
    if (saved_) setenv("XR_RUNTIME_JSON", saved_->c_str(), 1);
    else unsetenv("XR_RUNTIME_JSON");
  }
  NoOpenXrRuntime(const NoOpenXrRuntime&) = delete;
  NoOpenXrRuntime& operator=(const NoOpenXrRuntime&) = delete;

 private:
  std::optional<std::string> saved_;
};

// A component that trackers are registered for.
class Target : public SceneComponent {
 public:
  Target() = default;
  Target(const Target&) = default;
};

// The headless engine with the scripted VR manager: tests set the hands'
// poses and states in `hand(i)` and run real frames.
class VrTest : public EngineTest {
 protected:
  void SetUp() override {
    Ombrell::ResetForTests();
    Ombrell::SetEngine(engine());
    auto manager = std::make_unique<ScriptedVRManager>(engine());
    manager_ = manager.get();
    Ombrell::SetVRManager(std::move(manager));
    ASSERT_EQ(Ombrell::GetControllers().size(), 2u);
  }
  void TearDown() override { Ombrell::ResetForTests(); }

  ScriptedVRManager& manager() { return *manager_; }
  ScriptedHand& hand(int index) { return manager_->live.hands[index]; }
  Controller& controller(int index) { return *Ombrell::GetControllers()[index]; }

  // A node at `position` with a box of `size` and a Target on it.
  Target& MakeTarget(const std::string& name, Vec3 position, Vec3 size = Vec3(0.2f)) {
    SceneNode& node = engine().CreateNode(name);
    node.set_position(position);
    auto& shape = node.AddComponent<CollisionShape>();
    shape.kind = CollisionShape::Kind::Box;
    shape.size = size;
    return node.AddComponent<Target>();
  }

  // Records the events of a tracker as "<name> <event> <controller index>".
  void Record(ControllerTracker& tracker, const std::string& name, bool hover_events = true) {
    auto add = [&](ControllerEvent& event, const std::string& what) {
      event.Add([this, name, what](Controller& c) { events.push_back(name + " " + what + " " + std::to_string(c.index())); });
    };
    if (hover_events) {
      add(tracker.onEnter, "enter");
      add(tracker.onLeave, "leave");
    }
    add(tracker.onTriggerDown, "trigger-down");
    add(tracker.onTriggerUp, "trigger-up");
    add(tracker.onGripDown, "grip-down");
    add(tracker.onGripUp, "grip-up");
    add(tracker.onMenuClick, "menu");
  }
  std::vector<std::string> TakeEvents() { return std::exchange(events, {}); }

  std::vector<std::string> events;

 private:
  ScriptedVRManager* manager_ = nullptr;
};

}  // namespace quillmar::testing
