#pragma once

// What a panel draws: a graphic on a node with a RectTransform fills its
// rectangle (an image, a label). The canvas draws its graphics in tree order
// (a parent under its children) and numbers them by that order: the depth
// that hit tests compare. A graphic is a ray target unless told otherwise;
// masks above it clip both its drawing and its hits.

#include <memory>
#include <optional>

#include "engine/scene_component.h"
#include "engine/scene_node.h"
#include "engine/ui/glyph_atlas.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_geometry.h"

namespace quillmar::ui {

class Canvas;

// What graphics draw with.
struct PaintContext {
  GlyphAtlas& atlas;
  float pixels_per_unit = 1;  // picture pixels per canvas unit, for sharp glyphs
};

class Graphic : public SceneComponent {
 public:
  Color color{1, 1, 1, 1};
  bool raycast_target = true;

  // The colour drawn: `color` times the look of the control it belongs to.
  Color drawn_color() const { return color * tint_; }
  // Set by the control whose look this graphic shows.
  void set_tint(Color tint) { tint_ = tint; }
  Color tint() const { return tint_; }

  RectTransform* rect_transform() const { return node().GetComponent<RectTransform>(); }
  Canvas* canvas() const;

  // Its place in the drawing order of its canvas, or -1 when the canvas did
  // not draw it (inactive, disabled, outside every canvas).
  int depth() const { return depth_; }
  // Entirely outside the masks above it.
  bool culled() const { return culled_; }
  // The masks' rectangle in canvas coordinates, if any.
  const std::optional<Rect>& clip() const { return clip_; }

  // Whether a hit at `local_point` (inside the rectangle) counts.
  virtual bool AcceptsRay(Vec2 /*local_point*/) const { return true; }
  // Adds its quads in its own frame.
  virtual void Populate(UiGeometry& out, const Rect& rect, PaintContext& context) = 0;

 private:
  friend class Canvas;
  Color tint_{1, 1, 1, 1};
  int depth_ = -1;
  bool culled_ = false;
  std::optional<Rect> clip_;
};

// Clips the graphics below it to its rectangle (a scroll view's viewport).
class RectMask : public SceneComponent {};

// Draws after the node's graphics and before its children, in the node's
// frame, clipped like the children (a text field's selection and caret,
// under its text). Not a ray target.
class Overlay {
 public:
  virtual ~Overlay() = default;
  virtual void PopulateOverlay(UiGeometry& out, PaintContext& context) = 0;
};

}  // namespace quillmar::ui
