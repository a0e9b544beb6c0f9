#pragma once

// One picture holding every glyph drawn so far (at each pixel size it was
// drawn at) and the built-in sprites of panels, so that a whole panel draws
// with one texture. Glyphs are white with their coverage as alpha; the
// vertex colour tints them.

#include <map>
#include <string>
#include <string_view>
#include <tuple>

#include "engine/render/image.h"
#include "engine/ui/font_set.h"

namespace quillmar::ui {

struct AtlasGlyph {
  Vec2 uv_min{0, 0}, uv_max{0, 0};  // v = 0 at the bottom of the picture
  // Placement relative to the pen on the baseline, in pixels, y up.
  float left = 0, top = 0;
  int width = 0, height = 0;
  bool empty() const { return width == 0 || height == 0; }
};

// A built-in picture: its place in the atlas and the border kept unscaled
// when it is drawn sliced (left, bottom, right, top, in pixels).
struct AtlasSprite {
  Vec2 uv_min{0, 0}, uv_max{0, 0};
  int width = 0, height = 0;
  Vec4 border{0, 0, 0, 0};
};

class GlyphAtlas {
 public:
  static constexpr int kSize = 2048;

  explicit GlyphAtlas(const FontSet& fonts);

  const FontSet& fonts() const { return fonts_; }
  // The glyph of `c` in `face` rasterised at `pixel_size`, added on first use.
  const AtlasGlyph& Glyph(FontFace face, char32_t c, int pixel_size);
  // "white", "frame" (a rounded rectangle), "outline" (its border only),
  // "circle"; null for other names.
  const AtlasSprite* Sprite(std::string_view name) const;
  // A texel that is fully white, for flat colours.
  Vec2 white_uv() const { return white_uv_; }

  const Image& image() const { return image_; }
  // Grows each time the picture changes.
  int revision() const { return revision_; }

 private:
  // A free place of width x height (plus a margin), or false when full.
  bool Allocate(int width, int height, int& x, int& y);
  void AddSprites();
  AtlasSprite Store(const std::vector<unsigned char>& coverage, int width, int height, Vec4 border);

  const FontSet& fonts_;
  Image image_;
  int revision_ = 1;
  int shelf_x_ = 0, shelf_y_ = 0, shelf_height_ = 0;
  bool full_warned_ = false;
  Vec2 white_uv_;
  std::map<std::tuple<int, char32_t, int>, AtlasGlyph> glyphs_;
  std::map<std::string, AtlasSprite, std::less<>> sprites_;
};

}  // namespace quillmar::ui
