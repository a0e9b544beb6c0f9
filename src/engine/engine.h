#pragma once

// Engine: the one object that owns the frame and everything in it.
//
// A frame (RunFrame), in this order:
//   1. the clock advances by the frame's duration;
//   2. the fixed physics steps due by the game time: FixedUpdate of the
//      components, tasks waiting for a physics step, physics-step callbacks;
//   3. Start of the components that have not started, then their Update;
//   4. FrameTasks whose wait is over;
//   5. the before-render notification;
//   6. the per-camera step of the renderer, when one is plugged in;
//   7. sound: sources follow their nodes, delayed sources start;
//   8. end of the frame: tasks waiting for it, then the destruction of what
//      was destroyed during the frame, then a requested scene load.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio.h"
#include "engine/callback_list.h"
#include "engine/collision.h"
#include "engine/component_types.h"
#include "engine/frame_clock.h"
#include "engine/frame_task.h"
#include "engine/lifecycle.h"
#include "engine/resources.h"
#include "engine/scene.h"
#include "engine/scene_node.h"
#include "engine/task_scheduler.h"

namespace quillmar {

// Where the drawing plugs in: called once per frame after the before-render
// notification, it runs each camera's pre-cull callbacks and draws.
class FrameRenderer {
 public:
  virtual ~FrameRenderer() = default;
  virtual void RenderCameras(Engine& engine) = 0;
};

struct EngineOptions {
  std::filesystem::path data_root = "data";  // scenes, templates, sounds
  std::filesystem::path data_dir;            // gets the log file; none when empty
  AudioOptions audio;
  Ticks fixed_step = SecondsToTicks(0.02);   // of game time
  int max_physics_steps_per_frame = 8;       // the rest of a long frame is dropped
};

class Engine {
 public:
  explicit Engine(EngineOptions options = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Runs one whole frame, `duration` after the previous one. Headless
  // programs and tests choose the duration; the game passes the measured one.
  void RunFrame(Ticks duration);
  const FrameClock& clock() const { return clock_; }
  void set_time_scale(double scale) { clock_.set_time_scale(scale); }
  // The game time of one fixed physics step.
  Ticks fixed_step() const { return options_.fixed_step; }

  // --- Scenes and nodes
  // A new active root node of the current scene, at the origin.
  SceneNode& CreateNode(std::string name);
  Scene& current_scene() { return *current_scene_; }
  // The scene of the nodes kept across scene loads.
  Scene& kept_scene() { return *kept_scene_; }
  // Replaces the current scene at the end of the frame by the scene data
  // "scenes/<name>.json"; an unknown or bad scene is logged and nothing
  // changes. The last request of a frame wins.
  void LoadScene(std::string name);
  // Whether a scene load waits for the end of this frame.
  bool scene_load_pending() const { return scene_load_pending_; }
  // The root nodes of the current scene, then those kept across loads.
  std::vector<SceneNode*> RootNodesAllScenes() const;
  // A node by a slash-separated path whose first part names a root node,
  // active or not; null when there is none.
  SceneNode* FindNode(std::string_view path) const;
  // The first node of that name anywhere, root by root and depth first,
  // active or not; null when there is none.
  SceneNode* FindNodeNamed(std::string_view name) const;
  // Every T in every scene, root by root, in tree order.
  template <class T>
  std::vector<T*> FindComponentsOfType(bool include_inactive = false) const;

  // --- Data
  ComponentTypes& component_types() { return component_types_; }
  Resources& resources() { return *resources_; }
  // A copy of `original` (a template or any node) and its subtree under
  // `parent`, or as a root of the current scene; its components are created
  // and enabled as they would be in scene data.
  SceneNode& Instantiate(const SceneNode& original, SceneNode* parent = nullptr);
  SceneNode& Instantiate(const Template& original, SceneNode* parent = nullptr);

  // --- Frame hooks
  TaskScheduler& tasks() { return tasks_; }
  // A task with no host: it runs until it ends or is stopped.
  TaskHandle StartTask(FrameTask task) { return tasks_.Start(std::move(task), nullptr); }
  CallbackList<>& before_render() { return before_render_; }
  CallbackList<>& physics_step() { return physics_step_; }
  void set_renderer(FrameRenderer* renderer) { renderer_ = renderer; }

  Physics& physics() { return physics_; }
  Audio& audio() { return *audio_; }

 private:
  friend class SceneNode;
  friend class SceneComponent;

  Lifecycle& lifecycle() { return lifecycle_; }
  void RunPhysicsSteps();
  void EndFrame();
  void ApplySceneLoad();

  EngineOptions options_;
  FrameClock clock_;
  TaskScheduler tasks_{clock_};
  Lifecycle lifecycle_{tasks_};
  ComponentTypes component_types_;
  Physics physics_;
  std::unique_ptr<Audio> audio_;
  std::unique_ptr<Scene> kept_scene_;
  std::unique_ptr<Scene> current_scene_;
  std::unique_ptr<Resources> resources_;
  CallbackList<> before_render_;
  CallbackList<> physics_step_;
  FrameRenderer* renderer_ = nullptr;
  Ticks physics_accumulator_ = 0;
  std::string pending_scene_;
  bool scene_load_pending_ = false;
};

template <class T>
std::vector<T*> Engine::FindComponentsOfType(bool include_inactive) const {
  std::vector<T*> found;
  for (SceneNode* root : RootNodesAllScenes()) {
    for (T* component : root->GetComponentsInChildren<T>(include_inactive)) found.push_back(component);
  }
  return found;
}

}  // namespace quillmar
