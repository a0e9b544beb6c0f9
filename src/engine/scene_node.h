#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/ref.h"
#include "engine/scene_component.h"
#include "grid/math.h"

namespace quillmar {

class Engine;
class Scene;

// An object of the scene graph: a named transform with ordered children and
// components. Nodes are made by Engine::CreateNode or CreateChild and owned by
// their parent (or, for a root, by its scene); Destroy removes a node and its
// subtree at the end of the frame.
class SceneNode {
 public:
  ~SceneNode();
  SceneNode(const SceneNode&) = delete;
  SceneNode& operator=(const SceneNode&) = delete;

  const std::string& name() const { return name_; }
  void set_name(std::string name) { name_ = std::move(name); }

  // Transform relative to the parent.
  Vec3 local_position() const { return local_position_; }
  Quat local_rotation() const { return local_rotation_; }
  Vec3 local_scale() const { return local_scale_; }
  void set_local_position(Vec3 position) { local_position_ = position; }
  void set_local_rotation(Quat rotation) { local_rotation_ = rotation; }
  void set_local_scale(Vec3 scale) { local_scale_ = scale; }

  // Transform in world space. The world rotation ignores any shear that a
  // non-uniformly scaled parent adds; the matrices below are exact.
  Vec3 position() const;
  Quat rotation() const;
  void set_position(Vec3 position);
  void set_rotation(Quat rotation);
  // The world scale on the node's own axes (exact without shear).
  Vec3 lossy_scale() const;
  Vec3 forward() const { return rotation() * Vec3(0, 0, 1); }
  Vec3 right() const { return rotation() * Vec3(1, 0, 0); }
  Vec3 up() const { return rotation() * Vec3(0, 1, 0); }

  Mat4 LocalMatrix() const;
  Mat4 LocalToWorld() const;
  Mat4 WorldToLocal() const;
  Vec3 TransformPoint(Vec3 local) const;
  Vec3 InverseTransformPoint(Vec3 world) const;
  // Vectors keep their length under scale; directions are only turned.
  Vec3 TransformVector(Vec3 local) const;
  Vec3 InverseTransformVector(Vec3 world) const;
  Vec3 TransformDirection(Vec3 local) const { return rotation() * local; }
  Vec3 InverseTransformDirection(Vec3 world) const { return glm::inverse(rotation()) * world; }

  SceneNode* parent() const { return parent_; }
  const std::vector<std::unique_ptr<SceneNode>>& children() const { return children_; }
  SceneNode& CreateChild(std::string name);
  // Moves the node under `new_parent`, or to the roots of its scene for
  // nullptr, appended after the existing children; keeping the world pose by
  // default. A node cannot move under its own subtree or between a template
  // and the running scenes.
  void SetParent(SceneNode* new_parent, bool keep_world_pose = true);
  int sibling_index() const;
  bool IsDescendantOf(const SceneNode& ancestor) const;
  SceneNode& root();

  bool active_self() const { return active_self_; }
  // Active itself and all its ancestors: only then its components run.
  bool active_in_hierarchy() const;
  // Calls the enable or disable callbacks of the components that change.
  void SetActive(bool active);

  int layer() const { return layer_; }
  void set_layer(int layer) { layer_ = layer; }

  // The first direct child of that name, active or not.
  SceneNode* FindChild(std::string_view name) const;
  // A descendant by slash-separated names of children ("Arm/Hand"), active or
  // not; empty parts are skipped, so "" is this node.
  SceneNode* Find(std::string_view path) const;
  // This node or the first descendant of that name, depth first, active or not.
  SceneNode* FindNamed(std::string_view name) const;
  // "Root/Arm/Hand", for messages.
  std::string PathName() const;

  template <class T, class... Args>
  T& AddComponent(Args&&... args);
  template <class T>
  T* GetComponent() const;
  template <class T>
  std::vector<T*> GetComponents() const;
  // On this node and its descendants, in tree order (a node's own first).
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool include_inactive = false) const;
  // The first T on this node or the nearest ancestor that has one.
  template <class T>
  T* GetComponentInParent() const;
  const std::vector<std::unique_ptr<SceneComponent>>& components() const { return components_; }

  // Marks the node and its subtree for destruction at the end of the frame.
  void Destroy();
  bool being_destroyed() const;
  // Keeps the tree this node belongs to (its root) when a scene is loaded.
  void KeepAcrossSceneLoads();

  Scene& scene() const;
  Engine& engine() const { return *engine_; }
  // Whether the node is part of the running world (not a template asset).
  bool live() const;
  const LifeToken& life_token() const { return life_; }

 private:
  friend class Engine;
  friend class Lifecycle;
  friend class TemplateBuilder;

  SceneNode(Engine& engine, std::string name) : engine_(&engine), name_(std::move(name)) {}
  SceneComponent& Attach(std::unique_ptr<SceneComponent> component);
  std::unique_ptr<SceneNode> DetachFromOwner();
  template <class T>
  void CollectInChildren(std::vector<T*>& out, bool include_inactive) const;

  Engine* engine_;
  std::string name_;
  Vec3 local_position_{0, 0, 0};
  Quat local_rotation_ = kIdentityQuat;
  Vec3 local_scale_{1, 1, 1};
  bool active_self_ = true;
  bool marked_for_destruction_ = false;
  int layer_ = 0;
  SceneNode* parent_ = nullptr;
  Scene* scene_ = nullptr;  // set on roots only
  std::vector<std::unique_ptr<SceneNode>> children_;
  std::vector<std::unique_ptr<SceneComponent>> components_;
  LifeToken life_;
};

template <class T, class... Args>
T& SceneNode::AddComponent(Args&&... args) {
  static_assert(std::is_base_of_v<SceneComponent, T>);
  return static_cast<T&>(Attach(std::make_unique<T>(std::forward<Args>(args)...)));
}

template <class T>
T* SceneNode::GetComponent() const {
  for (const auto& component : components_) {
    if (auto* typed = dynamic_cast<T*>(component.get())) return typed;
  }
  return nullptr;
}

template <class T>
std::vector<T*> SceneNode::GetComponents() const {
  std::vector<T*> found;
  for (const auto& component : components_) {
    if (auto* typed = dynamic_cast<T*>(component.get())) found.push_back(typed);
  }
  return found;
}

template <class T>
void SceneNode::CollectInChildren(std::vector<T*>& out, bool include_inactive) const {
  if (!include_inactive && !active_self_) return;
  for (const auto& component : components_) {
    if (auto* typed = dynamic_cast<T*>(component.get())) out.push_back(typed);
  }
  for (const auto& child : children_) child->CollectInChildren(out, include_inactive);
}

template <class T>
std::vector<T*> SceneNode::GetComponentsInChildren(bool include_inactive) const {
  std::vector<T*> found;
  if (!include_inactive && !active_in_hierarchy()) return found;
  CollectInChildren(found, include_inactive);
  return found;
}

template <class T>
T* SceneNode::GetComponentInParent() const {
  for (const SceneNode* node = this; node; node = node->parent_) {
    if (T* found = node->GetComponent<T>()) return found;
  }
  return nullptr;
}

}  // namespace quillmar
