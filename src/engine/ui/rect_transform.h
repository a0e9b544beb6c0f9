#pragma once

// Anchored layout of a panel's rectangles, in canvas units (y up).
//
// A RectTransform places its node inside the rectangle of its parent: the
// anchors are fractions of the parent's rectangle (min and max corners); the
// node's rectangle spans the anchored area grown by `size_delta`, and its
// pivot (a fraction of its own rectangle) sits at the anchored point plus
// `anchored_position`. The node's local origin is its pivot, so the layout
// sets the node's local position, and children place themselves the same
// way in its rectangle. A RectTransform without a RectTransform parent (the
// canvas) has the size `size_delta`.

#include "engine/scene_component.h"
#include "grid/math.h"

namespace quillmar::ui {

// An axis-aligned rectangle: lower-left corner and size.
struct Rect {
  float x = 0, y = 0, width = 0, height = 0;

  float x_max() const { return x + width; }
  float y_max() const { return y + height; }
  Vec2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
  bool Contains(Vec2 point) const {
    return point.x >= x && point.x <= x_max() && point.y >= y && point.y <= y_max();
  }
  // The overlap, with zero size when there is none.
  Rect Intersect(const Rect& other) const;
  friend bool operator==(const Rect&, const Rect&) = default;
};

class RectTransform : public SceneComponent {
 public:
  Vec2 anchor_min{0.5f, 0.5f};
  Vec2 anchor_max{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 anchored_position{0, 0};
  Vec2 size_delta{100, 100};

  // Anchors that stretch over the whole parent with these insets.
  void StretchToParent(float left = 0, float bottom = 0, float right = 0, float top = 0);

  // The rectangle in the node's own frame (its pivot at the origin).
  Rect rect() const;
  // The nearest RectTransform above, or none for the canvas.
  RectTransform* parent_rect() const;
  // Sets the local position of this node and of every node below it from
  // the layout (the z coordinate stays).
  void ApplyLayout();

  // Matrix from this node's frame to `ancestor`'s frame.
  Mat4 ToAncestor(const SceneNode& ancestor) const;
};

}  // namespace quillmar::ui
