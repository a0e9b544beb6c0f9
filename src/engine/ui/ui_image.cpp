/*
 * Fills a rectangle with the quads of one image. Populate takes the first source that applies: the
 * texture, then the sprite found in the atlas, then a flat colour. A sliced sprite with a border
 * becomes up to nine quads, the others a single one.
 */
#include "engine/ui/ui_image.h"

#include <algorithm>

namespace quillmar::ui {

void UiImage::Populate(UiGeometry& out, const Rect& rect, PaintContext& context) {
  const Color c = drawn_color();
  if (texture) {
    out.AddRect(rect, {0, 0}, {1, 1}, c, texture);
    return;
  }
  const AtlasSprite* picture = sprite.empty() ? nullptr : context.atlas.Sprite(sprite);
  if (!picture) {
    // Both uv corners are the same point, so the whole quad samples one spot of the atlas and can
    // share a batch with glyphs and sprites.
    const Vec2 white = context.atlas.white_uv();
    out.AddRect(rect, white, white, c);
    return;
  }
  if (type == ImageType::Simple || picture->border == Vec4(0)) {
    out.AddRect(rect, picture->uv_min, picture->uv_max, c);
    return;
  }
  // Nine slices: the border in canvas units, shrunk when the rectangle is
  // smaller than both borders together.
  Vec4 border = picture->border * border_scale;
  // The lower limit keeps a sprite with no border on this axis from dividing by zero.
  const float fit_x = rect.width / std::max(border.x + border.z, 1e-6f);
  const float fit_y = rect.height / std::max(border.y + border.w, 1e-6f);
  // One factor for all four sides keeps the corners in proportion. Borders of 20 and 20 in a width
  // of 30 give 0.75, so each becomes 15 and the middle column vanishes.
  border *= std::min({1.0f, fit_x, fit_y});
  const float xs[4] = {rect.x, rect.x + border.x, rect.x_max() - border.z, rect.x_max()};
  const float ys[4] = {rect.y, rect.y + border.y, rect.y_max() - border.w, rect.y_max()};
  const Vec2 uv_size = picture->uv_max - picture->uv_min;
  // Texture cuts use the unscaled border in sprite pixels: 8 of 32 pixels take a quarter of the uv
  // width, however wide the slice is drawn.
  const float us[4] = {picture->uv_min.x, picture->uv_min.x + uv_size.x * picture->border.x / static_cast<float>(picture->width),
                       picture->uv_max.x - uv_size.x * picture->border.z / static_cast<float>(picture->width),
                       picture->uv_max.x};
  const float vs[4] = {picture->uv_min.y, picture->uv_min.y + uv_size.y * picture->border.y / static_cast<float>(picture->height),
                       picture->uv_max.y - uv_size.y * picture->border.w / static_cast<float>(picture->height),
                       picture->uv_max.y};
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      // Skips slices without area, such as the middle of a shrunken frame or a side without
      // border.
      if (xs[col + 1] <= xs[col] || ys[row + 1] <= ys[row]) continue;
      out.AddRect({xs[col], ys[row], xs[col + 1] - xs[col], ys[row + 1] - ys[row]}, {us[col], vs[row]},
                  {us[col + 1], vs[row + 1]}, c);
    }
  }
}

}  // namespace quillmar::ui
