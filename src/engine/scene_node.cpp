/*
 * Keeps the tree of nodes with their poses, activity and components. A node is owned by its
 * parent's children_ or, for a root, by its scene's roots_, and a node finds its scene by climbing
 * to the root. World poses and activity are worked out on demand from the local values along that
 * climb, so nothing needs updating below a node that changes. Changes that may switch components
 * on or off are passed to the engine's lifecycle, but only for nodes in a live scene.
 */
#include "engine/scene_node.h"

#include <algorithm>
#include <stdexcept>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/engine.h"

namespace quillmar {

Scene::~Scene() = default;

std::vector<SceneNode*> Scene::RootNodes() const {
  std::vector<SceneNode*> roots;
  for (const auto& root : roots_) roots.push_back(root.get());
  return roots;
}

SceneNode::~SceneNode() = default;

// --- Transform

Mat4 SceneNode::LocalMatrix() const {
  // glm multiplies each step on the right, so a point is scaled first, then rotated, then moved.
  Mat4 matrix = glm::translate(Mat4(1.0f), local_position_);
  matrix *= glm::mat4_cast(local_rotation_);
  return glm::scale(matrix, local_scale_);
}

Mat4 SceneNode::LocalToWorld() const {
  return parent_ ? parent_->LocalToWorld() * LocalMatrix() : LocalMatrix();
}

// Needs a non-zero scale on every axis up to the root, since a flattened matrix has no inverse.
Mat4 SceneNode::WorldToLocal() const { return glm::inverse(LocalToWorld()); }

Vec3 SceneNode::TransformPoint(Vec3 local) const { return Vec3(LocalToWorld() * Vec4(local, 1)); }
Vec3 SceneNode::InverseTransformPoint(Vec3 world) const {
  return Vec3(WorldToLocal() * Vec4(world, 1));
}
// With w = 0 the translation drops out, so directions and offsets are turned and scaled but not
// moved; points use w = 1.
Vec3 SceneNode::TransformVector(Vec3 local) const { return Vec3(LocalToWorld() * Vec4(local, 0)); }
Vec3 SceneNode::InverseTransformVector(Vec3 world) const {
  return Vec3(WorldToLocal() * Vec4(world, 0));
}

Vec3 SceneNode::position() const { return parent_ ? parent_->TransformPoint(local_position_) : local_position_; }

Quat SceneNode::rotation() const {
  return parent_ ? parent_->rotation() * local_rotation_ : local_rotation_;
}

void SceneNode::set_position(Vec3 position) {
  local_position_ = parent_ ? parent_->InverseTransformPoint(position) : position;
}

void SceneNode::set_rotation(Quat rotation) {
  // World rotation is the parent's times the local one, so the parent's is undone on the left.
  local_rotation_ = parent_ ? glm::inverse(parent_->rotation()) * rotation : rotation;
}

Vec3 SceneNode::lossy_scale() const {
  const Mat4 world = LocalToWorld();
  // Measures the lengths of the matrix columns, so a mirrored axis of scale -2 reads as 2.
  return {glm::length(Vec3(world[0])), glm::length(Vec3(world[1])), glm::length(Vec3(world[2]))};
}

// --- Hierarchy

SceneNode& SceneNode::CreateChild(std::string name) {
  auto child = std::unique_ptr<SceneNode>(new SceneNode(*engine_, std::move(name)));
  child->parent_ = this;
  SceneNode& created = *child;
  children_.push_back(std::move(child));
  return created;
}

// The node must have an owner when this is called. The caller receives the only ownership and must
// store it and set parent_ or scene_ again; until then scene() has nothing to return, and dropping
// the pointer destroys the subtree.
std::unique_ptr<SceneNode> SceneNode::DetachFromOwner() {
  auto& siblings = parent_ ? parent_->children_ : scene_->roots_;
  auto it = std::find_if(siblings.begin(), siblings.end(),
                         [&](const auto& held) { return held.get() == this; });
  std::unique_ptr<SceneNode> self = std::move(*it);
  siblings.erase(it);
  parent_ = nullptr;
  scene_ = nullptr;
  return self;
}

void SceneNode::SetParent(SceneNode* new_parent, bool keep_world_pose) {
  if (new_parent == parent_) return;
  // Such a move would make the subtree own itself, and the loops that climb to the root would
  // never end.
  if (new_parent && (new_parent == this || new_parent->IsDescendantOf(*this))) {
    throw std::logic_error("cannot move node \"" + name_ + "\" under its own subtree");
  }
  // Found before detaching, which clears the links that scene() follows. Without a new parent the
  // node becomes a root of the scene it is already in.
  Scene& target_scene = new_parent ? new_parent->scene() : scene();
  if (target_scene.live() != scene().live()) {
    throw std::logic_error("cannot move node \"" + name_ + "\" between a template and a scene");
  }
  // Taken while the old parent is still linked, because these values are computed through it.
  const Vec3 world_position = position();
  const Quat world_rotation = rotation();
  const Vec3 world_scale = lossy_scale();
  const bool was_active = active_in_hierarchy();

  std::unique_ptr<SceneNode> self = DetachFromOwner();
  if (new_parent) {
    parent_ = new_parent;
    new_parent->children_.push_back(std::move(self));
  } else {
    scene_ = &target_scene;
    target_scene.roots_.push_back(std::move(self));
  }
  if (keep_world_pose) {
    set_position(world_position);
    set_rotation(world_rotation);
    const Vec3 parent_scale = parent_ ? parent_->lossy_scale() : Vec3(1);
    for (int axis = 0; axis < 3; ++axis) {
      // A world scale of 2 under a parent of scale 4 becomes 0.5 locally. An axis the parent
      // flattens to zero cannot be divided out and keeps its local value. With a node rotated
      // under an unevenly scaled parent the result is only approximate.
      if (parent_scale[axis] != 0) local_scale_[axis] = world_scale[axis] / parent_scale[axis];
    }
  }
  // Moving under an inactive parent, or out from under one, changes whether the subtree runs
  // although no active_self_ changed.
  if (live() && was_active != active_in_hierarchy()) engine_->lifecycle().RefreshSubtree(*this);
}

int SceneNode::sibling_index() const {
  const auto& siblings = parent_ ? parent_->children_ : scene_->roots_;
  for (std::size_t i = 0; i < siblings.size(); ++i) {
    if (siblings[i].get() == this) return static_cast<int>(i);
  }
  return -1;
}

bool SceneNode::IsDescendantOf(const SceneNode& ancestor) const {
  // Starts at the parent, so a node is not its own descendant; SetParent tests that case
  // separately.
  for (const SceneNode* node = parent_; node; node = node->parent_) {
    if (node == &ancestor) return true;
  }
  return false;
}

SceneNode& SceneNode::root() {
  SceneNode* node = this;
  while (node->parent_) node = node->parent_;
  return *node;
}

Scene& SceneNode::scene() const {
  const SceneNode* node = this;
  while (node->parent_) node = node->parent_;
  return *node->scene_;
}

bool SceneNode::live() const { return scene().live(); }

// --- Activity

bool SceneNode::active_in_hierarchy() const {
  for (const SceneNode* node = this; node; node = node->parent_) {
    if (!node->active_self_) return false;
  }
  return true;
}

void SceneNode::SetActive(bool active) {
  if (active == active_self_) return;
  // Stored before the refresh, which covers the subtree because the children's activity depends on
  // this flag.
  active_self_ = active;
  if (live()) engine_->lifecycle().RefreshSubtree(*this);
}

// --- Finding

SceneNode* SceneNode::FindChild(std::string_view name) const {
  for (const auto& child : children_) {
    if (child->name_ == name) return child.get();
  }
  return nullptr;
}

SceneNode* SceneNode::Find(std::string_view path) const {
  const SceneNode* node = this;
  while (node && !path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    // Empty parts are skipped, so "/Lid//Hinge" finds the same node as "Lid/Hinge" and an empty
    // path gives this node. A missing name makes node null and ends the loop.
    if (!part.empty()) node = node->FindChild(part);
  }
  return const_cast<SceneNode*>(node);
}

SceneNode* SceneNode::FindNamed(std::string_view name) const {
  if (name_ == name) return const_cast<SceneNode*>(this);
  // Depth first: a match deep in an earlier child is returned before a later direct child.
  for (const auto& child : children_) {
    if (SceneNode* found = child->FindNamed(name)) return found;
  }
  return nullptr;
}

std::string SceneNode::PathName() const {
  return parent_ ? parent_->PathName() + "/" + name_ : name_;
}

// --- Components and destruction

SceneComponent& SceneNode::Attach(std::unique_ptr<SceneComponent> component) {
  // Set before Awaken, since the component reaches its node and engine through this pointer. On a
  // template node the component is stored without being woken.
  component->node_ = this;
  SceneComponent& attached = *component;
  components_.push_back(std::move(component));
  if (live()) engine_->lifecycle().Awaken(attached);
  return attached;
}

void SceneNode::Destroy() {
  if (marked_for_destruction_) return;
  marked_for_destruction_ = true;
  engine_->lifecycle().MarkForDestruction(*this);
}

bool SceneNode::being_destroyed() const {
  // Only the destroyed node carries the mark; its descendants learn of it by climbing.
  for (const SceneNode* node = this; node; node = node->parent_) {
    if (node->marked_for_destruction_) return true;
  }
  return false;
}

void SceneNode::KeepAcrossSceneLoads() {
  // The whole tree moves, even when this is called on a node deep inside it.
  SceneNode& top = root();
  if (!top.live() || top.scene_ == &engine_->kept_scene()) return;
  // SetParent cannot do this move: a root already has a null parent, so it would return at once.
  // Detaching clears scene_, which is why it is set again afterwards.
  std::unique_ptr<SceneNode> self = top.DetachFromOwner();
  top.scene_ = &engine_->kept_scene();
  engine_->kept_scene().roots_.push_back(std::move(self));
}

}  // namespace quillmar
