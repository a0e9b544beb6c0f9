/*
 * Takes components through their stages, from Detached to Destroyed, and calls their callbacks,
 * each inside Guarded so that one exception does not stop the others. Awaken adds a component to
 * live_, which RunUpdates and RunFixedUpdates walk as a copy. Marked nodes and components wait in
 * doomed_ until ProcessDestructions retires and deletes them. Whether OnEnable or OnDisable is due
 * is decided by comparing the wanted state with enable_called_.
 */
#include "engine/lifecycle.h"

#include <exception>

#include "engine/log.h"
#include "engine/scene_component.h"
#include "engine/scene_node.h"
#include "engine/task_scheduler.h"

namespace quillmar {
namespace {

template <class Callback>
void Guarded(Callback&& callback) {
  try {
    callback();
  } catch (const std::exception& error) {
    Log::Exception(error);
  } catch (...) {
    Log::Write(LogType::Exception, "unknown exception in a scene component");
  }
}

// Lists a node's own components before those of its children. Callers finish the list before
// running callbacks, which may change the tree.
void CollectComponents(SceneNode& node, std::vector<SceneComponent*>& out) {
  for (const auto& component : node.components()) out.push_back(component.get());
  for (const auto& child : node.children()) CollectComponents(*child, out);
}

}  // namespace

void Lifecycle::Awaken(SceneComponent& component) {
  if (component.stage_ != SceneComponent::Stage::Detached) return;
  // Set before OnCreate, so a Refresh made from inside OnCreate already treats the component as
  // live; the Refresh below then does nothing if the state is unchanged.
  component.stage_ = SceneComponent::Stage::Created;
  live_.push_back(&component);
  Guarded([&] { component.OnCreate(); });
  Refresh(component);
}

void Lifecycle::AwakenSubtree(SceneNode& root) {
  std::vector<SceneComponent*> components;
  CollectComponents(root, components);
  for (SceneComponent* component : components) Awaken(*component);
}

void Lifecycle::Refresh(SceneComponent& component) {
  const bool live = component.stage_ == SceneComponent::Stage::Created ||
                    component.stage_ == SceneComponent::Stage::Started;
  const bool wanted = live && component.active_and_enabled();
  if (wanted == component.enable_called_) return;
  // Stored before the callback, so that a nested Refresh compares with the new state and does not
  // repeat the same call.
  component.enable_called_ = wanted;
  if (wanted) {
    Guarded([&] { component.OnEnable(); });
  } else {
    Guarded([&] { component.OnDisable(); });
  }
}

void Lifecycle::RefreshSubtree(SceneNode& root) {
  std::vector<SceneComponent*> components;
  CollectComponents(root, components);
  for (SceneComponent* component : components) Refresh(*component);
}

void Lifecycle::MarkForDestruction(SceneNode& node) { doomed_.push_back({&node, {}}); }

void Lifecycle::MarkForDestruction(SceneComponent& component) {
  doomed_.push_back({{}, &component});
}

// All of a subtree is disabled before any of it is destroyed.
void Lifecycle::Retire(const std::vector<SceneComponent*>& components) {
  for (SceneComponent* component : components) {
    if (component->stage_ == SceneComponent::Stage::Detached) continue;
    if (component->enable_called_) {
      component->enable_called_ = false;
      Guarded([&] { component->OnDisable(); });
    }
  }
  for (SceneComponent* component : components) {
    if (component->stage_ == SceneComponent::Stage::Detached) continue;
    // From here on Refresh counts the component as not live, so OnEnable cannot run again.
    component->stage_ = SceneComponent::Stage::Destroying;
    tasks_.StopTasksOf(component);
    Guarded([&] { component->OnDestroy(); });
    component->stage_ = SceneComponent::Stage::Destroyed;
    tasks_.StopTasksOf(component);  // a task OnDestroy started there
    // The entry is nulled and stays until ProcessDestructions ends, which is why the update loops
    // test for null.
    for (auto& entry : live_) {
      if (entry == component) entry = nullptr;
    }
  }
}

void Lifecycle::DestroyNow(SceneNode& node) {
  std::vector<SceneComponent*> components;
  CollectComponents(node, components);
  Retire(components);
  node.DetachFromOwner();  // the returned owner deletes the subtree here
}

void Lifecycle::ProcessDestructions() {
  while (!doomed_.empty()) {
    // Copied and popped first, since the callbacks may mark more; the loop goes on until those are
    // gone too.
    Doomed next = doomed_.front();
    doomed_.pop_front();
    if (SceneNode* node = next.node.get()) {
      DestroyNow(*node);
    } else if (SceneComponent* component = next.component.get()) {
      Retire({component});
      SceneNode& owner = component->node();
      std::erase_if(owner.components_, [&](const auto& held) { return held.get() == component; });
    }
  }
  std::erase(live_, nullptr);
}

std::vector<SceneComponent*> Lifecycle::Snapshot() const { return live_; }

// Components created meanwhile are not in the snapshot: they start next frame.
// Nothing is deleted before ProcessDestructions, so the snapshot stays valid.
void Lifecycle::RunUpdates() {
  const std::vector<SceneComponent*> snapshot = Snapshot();
  for (SceneComponent* component : snapshot) {
    if (!component || component->stage_ != SceneComponent::Stage::Created) continue;
    if (!component->active_and_enabled()) continue;
    // Set before Start, so a Start that throws is not repeated. A component that is inactive now
    // stays Created and gets its Start in a later frame. Every Start of the snapshot comes before
    // the first Update.
    component->stage_ = SceneComponent::Stage::Started;
    Guarded([&] { component->Start(); });
  }
  for (SceneComponent* component : snapshot) {
    if (!component || component->stage_ != SceneComponent::Stage::Started) continue;
    if (!component->active_and_enabled()) continue;
    Guarded([&] { component->Update(); });
  }
}

void Lifecycle::RunFixedUpdates() {
  const std::vector<SceneComponent*> snapshot = Snapshot();
  for (SceneComponent* component : snapshot) {
    // No FixedUpdate comes before Start, which is called from RunUpdates.
    if (!component || component->stage_ != SceneComponent::Stage::Started) continue;
    if (!component->active_and_enabled()) continue;
    Guarded([&] { component->FixedUpdate(); });
  }
}

}  // namespace quillmar
