#pragma once

#include "engine/frame_task.h"
#include "engine/ref.h"

namespace quillmar {

class Engine;
class SceneNode;

// A behaviour attached to a SceneNode. The engine calls, in this order:
// OnCreate when it joins the running world, OnEnable each time it becomes
// enabled and active, Start once before its first Update, Update once per
// frame while enabled and active (in the order the components were created),
// FixedUpdate at each physics step, OnDisable when it stops being enabled and
// active, and OnDestroy at the end of the frame in which it or its node was
// destroyed. A component created during a frame gets its first Start and
// Update in the next frame.
class SceneComponent {
 public:
  SceneComponent() = default;
  virtual ~SceneComponent();
  SceneComponent& operator=(const SceneComponent&) = delete;

  SceneNode& node() const { return *node_; }
  // False only before the component is added to a node.
  bool attached() const { return node_ != nullptr; }
  Engine& engine() const;

  bool enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  // Enabled, on a node active in the hierarchy, and not being destroyed.
  bool active_and_enabled() const;

  // Removes the component at the end of the frame.
  void Destroy();
  bool being_destroyed() const;

  // Runs `task` on this component until it ends or the component is
  // destroyed. The task runs at once up to its first wait.
  TaskHandle StartTask(FrameTask task);
  // Ends every task this component hosts.
  void StopAllTasks();

  const LifeToken& life_token() const { return life_; }

 protected:
  // Copies the component's own fields for a copy of its node; the copy is
  // attached anew and has its own life.
  SceneComponent(const SceneComponent&) : SceneComponent() {}

  virtual void OnCreate() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void FixedUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}

 private:
  friend class SceneNode;
  friend class Lifecycle;
  friend class TemplateBuilder;

  enum class Stage { Detached, Created, Started, Destroying, Destroyed };

  SceneNode* node_ = nullptr;
  Stage stage_ = Stage::Detached;
  bool enabled_ = true;
  bool enable_called_ = false;  // OnEnable ran and OnDisable has not yet
  bool marked_for_destruction_ = false;
  LifeToken life_;
};

}  // namespace quillmar
