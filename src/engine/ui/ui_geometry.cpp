/*
 * Turns quads given in a graphic's frame into clipped, coloured vertices in canvas coordinates.
 * Begin stores the matrix and clip rectangle that the following quads share; AddRect lists the
 * corners of a rectangle and leaves the rest to AddQuad, which transforms, clips and stores them.
 * A quad joins the newest batch only if the texture is the same, so drawing order survives
 * batching.
 */
#include "engine/ui/ui_geometry.h"

#include <algorithm>

namespace quillmar::ui {
namespace {

struct Corner {
  Vec2 position;
  Vec2 uv;
};

Corner Lerp(const Corner& a, const Corner& b, float t) {
  return {a.position + (b.position - a.position) * t, a.uv + (b.uv - a.uv) * t};
}

// Gives 0 for an edge of no length, which would otherwise divide by zero.
float Fraction(float value, float from, float to) { return to == from ? 0 : (value - from) / (to - from); }

// Cuts the quad (bl, br, tr, tl) to the rectangle: exactly at the top and
// bottom (the edges stay horizontal), along each horizontal edge at the
// sides. False when nothing is left.
bool Clip(Corner (&q)[4], const Rect& clip) {
  // One corner stands for each horizontal edge, so this relies on both ends of the edge having the
  // same y.
  const float bottom = q[0].position.y, top = q[3].position.y;
  if (top <= clip.y || bottom >= clip.y_max()) return false;
  if (bottom < clip.y) {
    // With bottom 0, top 10 and clip.y 4, t is 0.4: both lower corners move 40% up their own side,
    // slanted or not, and their uv moves along.
    const float t = Fraction(clip.y, bottom, top);
    q[0] = Lerp(q[0], q[3], t);
    q[1] = Lerp(q[1], q[2], t);
  }
  if (top > clip.y_max()) {
    // Measured from the bottom as it is now, perhaps already raised: from 4 to 10 with a limit of
    // 7, t is 0.5.
    const float t = Fraction(clip.y_max(), q[0].position.y, q[3].position.y);
    q[3] = Lerp(q[0], q[3], t);
    q[2] = Lerp(q[1], q[2], t);
  }
  for (auto [left, right] : {std::pair{0, 1}, std::pair{3, 2}}) {
    Corner& l = q[left];
    Corner& r = q[right];
    if (r.position.x <= clip.x || l.position.x >= clip.x_max()) return false;
    // Both cuts are measured on the uncut edge, so moving the left end doesn't change the fraction
    // for the right one.
    const Corner from = l, to = r;
    if (l.position.x < clip.x) l = Lerp(from, to, Fraction(clip.x, from.position.x, to.position.x));
    if (r.position.x > clip.x_max()) r = Lerp(from, to, Fraction(clip.x_max(), from.position.x, to.position.x));
  }
  return true;
}

}  // namespace

void UiGeometry::Begin(const Mat4& to_canvas, std::optional<Rect> clip) {
  to_canvas_ = to_canvas;
  clip_ = clip;
}

void UiGeometry::AddQuad(const Vec2 (&corners)[4], Vec2 uv_min, Vec2 uv_max, Color color,
                         const std::shared_ptr<const Texture>& texture) {
  Corner q[4] = {{corners[0], uv_min},
                 {corners[1], {uv_max.x, uv_min.y}},
                 {corners[2], uv_max},
                 {corners[3], {uv_min.x, uv_max.y}}};
  for (Corner& c : q) c.position = Vec2(to_canvas_ * Vec4(c.position, 0, 1));
  if (clip_ && !Clip(q, *clip_)) return;
  // Only the last batch is compared: textures A, B, A make three batches, since merging the two
  // A's would draw the second one too early.
  if (batches_.empty() || batches_.back().texture != texture) batches_.push_back({texture, {}});
  for (const Corner& c : q) batches_.back().vertices.push_back({c.position, c.uv, color});
}

void UiGeometry::AddRect(const Rect& rect, Vec2 uv_min, Vec2 uv_max, Color color,
                         const std::shared_ptr<const Texture>& texture) {
  const Vec2 corners[4] = {{rect.x, rect.y}, {rect.x_max(), rect.y}, {rect.x_max(), rect.y_max()},
                           {rect.x, rect.y_max()}};
  AddQuad(corners, uv_min, uv_max, color, texture);
}

int UiGeometry::quad_count() const {
  int count = 0;
  for (const UiBatch& batch : batches_) count += static_cast<int>(batch.vertices.size() / 4);
  return count;
}

}  // namespace quillmar::ui
