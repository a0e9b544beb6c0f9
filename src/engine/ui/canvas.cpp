/*
 * Lays out a tree of rectangles, lists its graphics in drawing order, and converts points between
 * screen, canvas and node frames. Collect is the tree walk behind both UpdateGraphics and Paint;
 * it emits geometry only when Paint gives it an output. Raycast refreshes the same list and tests
 * the point against the clips and rectangles found there. Screen conversions take one of two
 * routes, depending on whether an event camera is set.
 */
#include "engine/ui/canvas.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "engine/scene_node.h"

namespace quillmar::ui {

Canvas* CanvasOf(const SceneNode& node) { return node.GetComponentInParent<Canvas>(); }

Canvas* Graphic::canvas() const { return CanvasOf(node()); }

RectTransform& Canvas::rect_transform() const {
  auto* transform = node().GetComponent<RectTransform>();
  if (!transform) throw std::logic_error("the canvas node " + node().PathName() + " has no RectTransform");
  return *transform;
}

void Canvas::UpdateLayout() { rect_transform().ApplyLayout(); }

// The result refers to the member list, which the next UpdateGraphics, Raycast or Paint clears and
// refills.
const std::vector<Graphic*>& Canvas::UpdateGraphics() {
  UpdateLayout();
  // The previous list may hold graphics destroyed since: start afresh.
  graphics_.clear();
  // Depth -1 means not drawn. Collect passes over inactive nodes and disabled graphics, which
  // would otherwise keep the depth of an earlier walk.
  for (Graphic* graphic : node().GetComponentsInChildren<Graphic>(true)) graphic->depth_ = -1;
  if (node().active_in_hierarchy()) Collect(node(), std::nullopt, nullptr, nullptr);
  return graphics_;
}

void Canvas::Paint(UiGeometry& out, PaintContext& context) {
  UpdateLayout();
  for (Graphic* graphic : node().GetComponentsInChildren<Graphic>(true)) graphic->depth_ = -1;
  graphics_.clear();
  if (node().active_in_hierarchy()) Collect(node(), std::nullopt, &out, &context);
}

// Depth-first, a node before its children, so a child has a higher depth than its parent and draws
// over it. `clip` is in canvas coordinates; `context` is read only when `out` is set.
void Canvas::Collect(SceneNode& at, std::optional<Rect> clip, UiGeometry* out, PaintContext* context) {
  if (!at.active_self()) return;
  const auto* transform = at.GetComponent<RectTransform>();
  const Mat4 to_canvas = transform ? transform->ToAncestor(node()) : Mat4(1);
  const Rect rect = transform ? transform->rect() : Rect{};
  for (const auto& component : at.components()) {
    auto* graphic = dynamic_cast<Graphic*>(component.get());
    if (!graphic || !graphic->enabled() || component->being_destroyed()) continue;
    graphic->depth_ = static_cast<int>(graphics_.size());
    graphic->clip_ = clip;
    // Taking the minimum and the absolute difference keeps the size non-negative when a mirrored
    // node swaps its corners: x values of 10 and -30 give a start of -30 and a width of 40.
    const Vec2 a(to_canvas * Vec4(rect.x, rect.y, 0, 1));
    const Vec2 b(to_canvas * Vec4(rect.x_max(), rect.y_max(), 0, 1));
    const Rect bounds{std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
    // Without a clip nothing is culled. A culled graphic still takes a depth and a place in the
    // list; only its geometry is skipped.
    graphic->culled_ = clip && (clip->Intersect(bounds).width <= 0 || clip->Intersect(bounds).height <= 0);
    graphics_.push_back(graphic);
    if (out && !graphic->culled_) {
      out->Begin(to_canvas, clip);
      graphic->Populate(*out, rect, *context);
    }
  }
  // A node's mask limits its overlays and children, not its own graphics, which used the inherited
  // clip above. Nested masks combine by intersection.
  std::optional<Rect> inner = clip;
  if (transform && at.GetComponent<RectMask>()) {
    const Vec2 a(to_canvas * Vec4(rect.x, rect.y, 0, 1));
    const Vec2 b(to_canvas * Vec4(rect.x_max(), rect.y_max(), 0, 1));
    const Rect own{std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
    inner = clip ? clip->Intersect(own) : own;
  }
  // Overlays go over the node's own graphics and under its children. They take no depth here.
  if (out) {
    for (const auto& component : at.components()) {
      auto* overlay = dynamic_cast<Overlay*>(component.get());
      if (!overlay || !component->active_and_enabled()) continue;
      out->Begin(to_canvas, inner);
      overlay->PopulateOverlay(*out, *context);
    }
  }
  for (const auto& child : at.children()) {
    if (!child->being_destroyed()) Collect(*child, inner, out, context);
  }
}

bool Canvas::ScreenToWorld(Vec2 screen, Vec3& world) const {
  if (!event_camera_) {
    Vec2 point;
    if (!ScreenToCanvas(screen, point)) return false;
    world = node().TransformPoint(Vec3(point, 0));
    return true;
  }
  const Camera& camera = *event_camera_;
  // The viewport holds fractions of the picture. With a picture 800 wide, viewport x 0.5 and width
  // 0.5, screen x 600 gives (600 - 400) / 400 * 2 - 1 = 0, the middle of the viewport. The lower
  // bound of 1 prevents a division by zero.
  const float width = std::max(1.0f, static_cast<float>(event_picture_.width) * camera.viewport.z);
  const float height = std::max(1.0f, static_cast<float>(event_picture_.height) * camera.viewport.w);
  const float vx = static_cast<float>(event_picture_.width) * camera.viewport.x;
  const float vy = static_cast<float>(event_picture_.height) * camera.viewport.y;
  const Vec2 ndc((screen.x - vx) / width * 2 - 1, (screen.y - vy) / height * 2 - 1);
  const Mat4 inverse = glm::inverse(camera.ProjectionMatrix(width / height) * camera.ViewMatrix());
  // The pixel is unprojected at two depths, and the line through both points is the ray. Dividing
  // by w undoes the perspective.
  Vec4 near_point = inverse * Vec4(ndc, -1, 1);
  Vec4 far_point = inverse * Vec4(ndc, 1, 1);
  near_point /= near_point.w;
  far_point /= far_point.w;
  const Vec3 origin(near_point);
  const Vec3 direction = glm::normalize(Vec3(far_point) - origin);
  const Vec3 normal = node().forward();
  const float facing = glm::dot(direction, normal);
  // A ray almost parallel to the panel has no usable meeting point, and the division below would
  // blow up.
  if (std::abs(facing) < 1e-7f) return false;
  const float t = glm::dot(node().position() - origin, normal) / facing;
  if (!std::isfinite(t)) return false;
  world = origin + direction * t;
  return true;
}

bool Canvas::ScreenToCanvas(Vec2 screen, Vec2& canvas_point) const {
  // ScreenToWorld and ScreenToCanvas call each other, but each only in the case the other works
  // out itself, so the calls end.
  if (event_camera_) {
    Vec3 world;
    if (!ScreenToWorld(screen, world)) return false;
    canvas_point = Vec2(node().InverseTransformPoint(world));
    return true;
  }
  const Rect rect = rect_transform().rect();
  // A scale of zero or less counts as 1, which keeps the divisions valid. With a scale of 2 and
  // rect.x = -50, screen x 150 becomes 75 - 50 = 25.
  const float ppu = pixels_per_unit > 0 ? pixels_per_unit : 1;
  // rect.x = -w·px, so canvas x = screen / ppu - w·px.
  canvas_point = Vec2(screen.x / ppu + rect.x, screen.y / ppu + rect.y);
  return true;
}

Vec2 Canvas::CanvasToScreen(Vec2 canvas_point) const {
  const Rect rect = rect_transform().rect();
  return Vec2((canvas_point.x - rect.x) * pixels_per_unit, (canvas_point.y - rect.y) * pixels_per_unit);
}

bool Canvas::ScreenToLocal(const SceneNode& target, Vec2 screen, Vec2& local_point) const {
  Vec2 point;
  if (!ScreenToCanvas(screen, point)) return false;
  const auto* transform = target.GetComponent<RectTransform>();
  // A target without a RectTransform is taken to share the canvas frame, so its local point is the
  // canvas point.
  const Mat4 to_canvas = transform ? transform->ToAncestor(node()) : Mat4(1);
  local_point = Vec2(glm::inverse(to_canvas) * Vec4(point, 0, 1));
  return true;
}

std::vector<RaycastResult> Canvas::Raycast(Vec2 screen, int first_index) {
  std::vector<RaycastResult> hits;
  Vec2 point;
  if (!ScreenToCanvas(screen, point)) return hits;
  Vec3 world = node().TransformPoint(Vec3(point, 0));
  float distance = 0;
  if (event_camera_) distance = glm::length(world - event_camera_->position);
  for (Graphic* graphic : UpdateGraphics()) {
    if (graphic->culled() || graphic->depth() < 0 || !graphic->raycast_target) continue;
    // The clip is in canvas coordinates and takes the point as it is; the rectangle test below
    // needs it in the graphic's own frame.
    if (graphic->clip() && !graphic->clip()->Contains(point)) continue;
    const RectTransform* transform = graphic->rect_transform();
    if (!transform) continue;
    const Vec2 local(glm::inverse(transform->ToAncestor(node())) * Vec4(point, 0, 1));
    if (!transform->rect().Contains(local) || !graphic->AcceptsRay(local)) continue;
    RaycastResult hit;
    hit.node = &graphic->node();
    hit.graphic = graphic;
    hit.canvas = this;
    // The index counts hits, while depth counts all listed graphics: with `first_index` 3, the
    // second hit gets 4 whatever its depth.
    hit.index = first_index + static_cast<int>(hits.size());
    hit.depth = graphic->depth();
    hit.sorting_layer = sorting_layer;
    hit.sorting_order = sorting_order;
    hit.distance = distance;
    hit.screen_position = screen;
    hit.world_position = world;
    hit.world_normal = node().forward();
    hits.push_back(hit);
  }
  return hits;
}

}  // namespace quillmar::ui
