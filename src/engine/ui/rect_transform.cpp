/*
 * Works out sizes by walking up the parents and positions by walking down the children. rect()
 * reads anchors, pivots and size deltas but no node positions, so it is current even before a
 * layout. ToAncestor multiplies the nodes' local matrices, so after a change ApplyLayout has to
 * run first.
 */
#include "engine/ui/rect_transform.h"

#include <algorithm>

#include "engine/scene_node.h"

namespace quillmar::ui {

Rect Rect::Intersect(const Rect& other) const {
  const float left = std::max(x, other.x);
  const float bottom = std::max(y, other.y);
  const float right = std::min(x_max(), other.x_max());
  const float top = std::min(y_max(), other.y_max());
  return {left, bottom, std::max(0.0f, right - left), std::max(0.0f, top - bottom)};
}

void RectTransform::StretchToParent(float left, float bottom, float right, float top) {
  anchor_min = {0, 0};
  anchor_max = {1, 1};
  size_delta = {-(left + right), -(bottom + top)};
  // With pivot 0.5, insets of 10 left and 30 right give a size_delta of -40 and an anchored x of
  // 10 - 20 = -10. The pivot is read now, so set it before this call.
  anchored_position = Vec2(left, bottom) + size_delta * pivot;
}

RectTransform* RectTransform::parent_rect() const {
  // Looks at the immediate parent node only; when that has no RectTransform, rect() takes
  // size_delta as the whole size.
  SceneNode* parent = node().parent();
  return parent ? parent->GetComponent<RectTransform>() : nullptr;
}

Rect RectTransform::rect() const {
  Vec2 size = size_delta;
  if (const RectTransform* parent = parent_rect()) {
    const Rect outer = parent->rect();
    size += (anchor_max - anchor_min) * Vec2(outer.width, outer.height);
  }
  return {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
}

void RectTransform::ApplyLayout() {
  if (const RectTransform* parent = parent_rect()) {
    const Rect outer = parent->rect();
    const Vec2 outer_min(outer.x, outer.y);
    const Vec2 outer_size(outer.width, outer.height);
    const Vec2 area_min = outer_min + anchor_min * outer_size;
    const Vec2 area_size = (anchor_max - anchor_min) * outer_size;
    // Growing the area by size_delta about the pivot leaves the pivot at
    // its anchored point.
    const Vec2 pivot_point = area_min + pivot * area_size + anchored_position;
    const Vec3 old = node().local_position();
    node().set_local_position(Vec3(pivot_point, old.z));
  }
  for (const auto& child : node().children()) {
    if (auto* child_rect = child->GetComponent<RectTransform>()) child_rect->ApplyLayout();
  }
}

Mat4 RectTransform::ToAncestor(const SceneNode& ancestor) const {
  Mat4 matrix(1);
  // Stops before the ancestor's own matrix. If `ancestor` is not above this node, the walk goes on
  // through the root.
  for (const SceneNode* at = &node(); at && at != &ancestor; at = at->parent()) {
    matrix = at->LocalMatrix() * matrix;
  }
  return matrix;
}

}  // namespace quillmar::ui
