#pragma once

// The triangles of a panel as its graphics make them: quads in canvas
// coordinates with texture coordinates and colours, clipped to the
// rectangle of the masks above each graphic, in batches of one texture
// (null: the glyph atlas), in drawing order.

#include <memory>
#include <optional>
#include <vector>

#include "engine/render/texture.h"
#include "engine/ui/rect_transform.h"

namespace quillmar::ui {

struct UiVertex {
  Vec2 position;
  Vec2 uv;
  Color color;
};

struct UiBatch {
  std::shared_ptr<const Texture> texture;  // null: the atlas
  std::vector<UiVertex> vertices;          // four per quad: bottom left, bottom right, top right, top left
};

class UiGeometry {
 public:
  // What the next quads go through: the graphic's frame to canvas
  // coordinates (no rotation inside panels), and the clip rectangle.
  void Begin(const Mat4& to_canvas, std::optional<Rect> clip);

  // A quad given by its corners in the graphic's frame: bottom left, bottom
  // right, top right, top left (top corners may be shifted sideways, for
  // slanted glyphs).
  void AddQuad(const Vec2 (&corners)[4], Vec2 uv_min, Vec2 uv_max, Color color,
               const std::shared_ptr<const Texture>& texture = nullptr);
  // An axis-aligned rectangle.
  void AddRect(const Rect& rect, Vec2 uv_min, Vec2 uv_max, Color color,
               const std::shared_ptr<const Texture>& texture = nullptr);

  const std::vector<UiBatch>& batches() const { return batches_; }
  int quad_count() const;
  void Clear() { batches_.clear(); }

 private:
  Mat4 to_canvas_{1};
  std::optional<Rect> clip_;
  std::vector<UiBatch> batches_;
};

}  // namespace quillmar::ui
