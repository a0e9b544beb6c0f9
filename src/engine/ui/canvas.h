#pragma once

// The root of a panel: a node with a Canvas and a RectTransform, holding a
// tree of rectangles. The canvas lays the tree out, draws its graphics in
// tree order, and hit-tests screen points.
//
// Screen points: with an event camera, pixels of that camera's picture
// (from its lower-left corner), turned into a ray that meets the panel's
// plane; without one, pixels of the panel's own image: ((x + w·px) · ppu,
// (y + h·py) · ppu) for a canvas point (x, y), w × h its size, (px, py) its
// pivot and ppu `pixels_per_unit`.

#include <optional>
#include <vector>

#include "engine/render/camera.h"
#include "engine/render/render_backend.h"
#include "engine/ui/events.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"

namespace quillmar::ui {

class Canvas : public SceneComponent {
 public:
  int sorting_layer = 0;
  int sorting_order = 0;
  float pixels_per_unit = 1;  // of the panel's own image

  RectTransform& rect_transform() const;
  // The camera whose screen points the hit tests take, with the size of its
  // picture; none: the panel's own image.
  void set_event_camera(const Camera* camera, SurfaceSize picture) {
    event_camera_ = camera;
    event_picture_ = picture;
  }
  const Camera* event_camera() const { return event_camera_; }

  // Places every rectangle of the tree.
  void UpdateLayout();
  // The graphics drawn, in drawing order, with their depth, clip and culled
  // state brought up to date (lays out first).
  const std::vector<Graphic*>& UpdateGraphics();
  // Adds the quads of the whole panel in canvas coordinates.
  void Paint(UiGeometry& out, PaintContext& context);

  // The panel's point under a screen point; false when the ray misses its
  // plane.
  bool ScreenToCanvas(Vec2 screen, Vec2& canvas_point) const;
  // The same in the frame of `node` (a node of this panel).
  bool ScreenToLocal(const SceneNode& node, Vec2 screen, Vec2& local_point) const;
  Vec2 CanvasToScreen(Vec2 canvas_point) const;
  // The world point of a screen point on the panel's plane.
  bool ScreenToWorld(Vec2 screen, Vec3& world) const;

  // Every drawn ray target under the screen point (culled ones, those
  // without depth and those outside their clip are left out), in drawing
  // order, numbered from `first_index`.
  std::vector<RaycastResult> Raycast(Vec2 screen, int first_index = 0);

 private:
  void Collect(SceneNode& node, std::optional<Rect> clip, UiGeometry* out, PaintContext* context);

  const Camera* event_camera_ = nullptr;
  SurfaceSize event_picture_;
  std::vector<Graphic*> graphics_;
};

// The canvas a node belongs to.
Canvas* CanvasOf(const SceneNode& node);

}  // namespace quillmar::ui
