#pragma once

#include <deque>
#include <vector>

#include "engine/ref.h"

namespace quillmar {

class SceneComponent;
class SceneNode;
class TaskScheduler;

// The engine's side of the component lifecycle: which components are in the
// running world, their callbacks, and destruction at the end of the frame.
// Every callback that throws is logged and the frame goes on.
class Lifecycle {
 public:
  explicit Lifecycle(TaskScheduler& tasks) : tasks_(tasks) {}

  // Brings a component of a live node into the world: OnCreate, then
  // OnEnable when it is active and enabled.
  void Awaken(SceneComponent& component);
  // The same for every component of a new live subtree, in tree order.
  void AwakenSubtree(SceneNode& root);
  // Calls OnEnable or OnDisable on the components of the subtree whose
  // active-and-enabled state changed.
  void RefreshSubtree(SceneNode& root);
  void Refresh(SceneComponent& component);

  void MarkForDestruction(SceneNode& node);
  void MarkForDestruction(SceneComponent& component);
  // Destroys everything marked, including what is marked meanwhile.
  void ProcessDestructions();
  // Destroys a subtree now (scene unloads, engine shutdown).
  void DestroyNow(SceneNode& node);

  void RunUpdates();
  void RunFixedUpdates();

 private:
  void Retire(const std::vector<SceneComponent*>& components);
  std::vector<SceneComponent*> Snapshot() const;

  TaskScheduler& tasks_;
  std::vector<SceneComponent*> live_;  // in creation order; null once destroyed
  struct Doomed {
    Ref<SceneNode> node;  // or
    Ref<SceneComponent> component;
  };
  std::deque<Doomed> doomed_;  // in the order Destroy was called
};

}  // namespace quillmar
