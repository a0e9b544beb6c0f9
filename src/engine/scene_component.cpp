/*
 * Holds a component's enabled and destruction flags and passes the resulting work to the engine's
 * lifecycle and task services, which are reached through its node.
 */
#include "engine/scene_component.h"

#include "engine/engine.h"

namespace quillmar {

SceneComponent::~SceneComponent() = default;

Engine& SceneComponent::engine() const { return node_->engine(); }

void SceneComponent::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  // The flag is set first so that Refresh sees the new state. engine() dereferences node_, so a
  // component not yet attached only stores the flag.
  if (node_ && node_->live()) engine().lifecycle().Refresh(*this);
}

bool SceneComponent::active_and_enabled() const {
  return enabled_ && node_ && !being_destroyed() && node_->active_in_hierarchy();
}

void SceneComponent::Destroy() {
  if (marked_for_destruction_) return;
  marked_for_destruction_ = true;
  engine().lifecycle().MarkForDestruction(*this);
}

bool SceneComponent::being_destroyed() const {
  return marked_for_destruction_ || stage_ == Stage::Destroying || stage_ == Stage::Destroyed ||
         (node_ && node_->being_destroyed());
}

TaskHandle SceneComponent::StartTask(FrameTask task) {
  return engine().tasks().Start(std::move(task), this);
}

void SceneComponent::StopAllTasks() { engine().tasks().StopTasksOf(this); }

}  // namespace quillmar

