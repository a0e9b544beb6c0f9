/*
 * Packs white pictures with their coverage as alpha into one square image, on shelves filled from
 * left to right and stacked downwards. The constructor clears the image and stores the sprites, so
 * these have their places before the first glyph. Glyphs are rasterised on first request and
 * cached by face, character and size. Nothing is removed, and a picture that finds no room comes
 * back with zero size.
 */
#include "engine/ui/glyph_atlas.h"

#include <algorithm>
#include <cmath>

#include "engine/log.h"

namespace quillmar::ui {
namespace {

constexpr int kMargin = 1;  // keeps bilinear filtering off the neighbours

// Coverage of a rounded rectangle (or its ring of `ring` pixels when
// ring > 0), anti-aliased over one pixel.
std::vector<unsigned char> RoundedRectangle(int size, float radius, float ring) {
  std::vector<unsigned char> coverage(static_cast<std::size_t>(size * size));
  const float half = static_cast<float>(size) * 0.5f;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // Distance from the middle on each axis, which folds the four corners into one.
      const float px = std::abs(static_cast<float>(x) + 0.5f - half);
      const float py = std::abs(static_cast<float>(y) + 0.5f - half);
      const float qx = std::max(px - (half - radius), 0.0f);
      const float qy = std::max(py - (half - radius), 0.0f);
      // With size 32 and radius 8, the pixel at (0, 0) is 7.5 from the corner's centre on both
      // axes: 10.6 - 8 = 2.6 outside, alpha 0. At (0, 16) the result is -0.5, alpha 1.
      const float inside = std::sqrt(qx * qx + qy * qy) - radius;  // < 0 inside
      float alpha = std::clamp(0.5f - inside, 0.0f, 1.0f);
      // Fades out what lies deeper than the ring: for a ring of 2, a depth of 1.5 keeps factor 1
      // and a depth of 2.5 gets 0.
      if (ring > 0) alpha *= std::clamp(inside + ring + 0.5f, 0.0f, 1.0f);
      coverage[static_cast<std::size_t>(y * size + x)] = static_cast<unsigned char>(std::lround(alpha * 255));
    }
  }
  return coverage;
}

}  // namespace

GlyphAtlas::GlyphAtlas(const FontSet& fonts) : fonts_(fonts), image_(kSize, kSize, PixelFormat::Rgba8) {
  for (auto& byte : image_.bytes()) byte = 0;
  AddSprites();
}

bool GlyphAtlas::Allocate(int width, int height, int& x, int& y) {
  const int w = width + 2 * kMargin, h = height + 2 * kMargin;
  if (w > kSize || h > kSize) return false;
  // The new shelf starts below the tallest picture of the old one, whose remaining width is given
  // up.
  if (shelf_x_ + w > kSize) {
    shelf_y_ += shelf_height_;
    shelf_x_ = 0;
    shelf_height_ = 0;
  }
  // A move to a new shelf stands even when this fails, so a lower picture may still fit later.
  if (shelf_y_ + h > kSize) return false;
  x = shelf_x_ + kMargin;
  y = shelf_y_ + kMargin;
  shelf_x_ += w;
  shelf_height_ = std::max(shelf_height_, h);
  return true;
}

AtlasSprite GlyphAtlas::Store(const std::vector<unsigned char>& coverage, int width, int height,
                              Vec4 border) {
  AtlasSprite sprite;
  int x = 0, y = 0;
  if (!Allocate(width, height, x, y)) return sprite;
  for (int row = 0; row < height; ++row) {
    for (int col = 0; col < width; ++col) {
      const unsigned char a = coverage[static_cast<std::size_t>(row * width + col)];
      image_.Set(x + col, y + row, {255, 255, 255, a});
    }
  }
  ++revision_;
  const auto size = static_cast<float>(kSize);
  // Image rows go down from the top; v goes up from the bottom.
  sprite.uv_min = Vec2(static_cast<float>(x) / size, 1.0f - static_cast<float>(y + height) / size);
  // A 4 pixel high picture at y = 1 spans v from 1 - 5/2048 to 1 - 1/2048.
  sprite.uv_max = Vec2(static_cast<float>(x + width) / size, 1.0f - static_cast<float>(y) / size);
  sprite.width = width;
  sprite.height = height;
  sprite.border = border;
  return sprite;
}

void GlyphAtlas::AddSprites() {
  const AtlasSprite white = Store(std::vector<unsigned char>(16, 255), 4, 4, Vec4(0));
  sprites_["white"] = white;
  // The middle of the 4 x 4 square, so that bilinear filtering meets only white texels.
  white_uv_ = (white.uv_min + white.uv_max) * 0.5f;
  constexpr int kFrame = 32;
  // The border of 12 holds the whole corner of radius 8, leaving the middle 8 pixels to stretch.
  sprites_["frame"] = Store(RoundedRectangle(kFrame, 8, 0), kFrame, kFrame, Vec4(12));
  sprites_["outline"] = Store(RoundedRectangle(kFrame, 8, 2), kFrame, kFrame, Vec4(12));
  sprites_["circle"] = Store(RoundedRectangle(kFrame, 16, 0), kFrame, kFrame, Vec4(15));
}

const AtlasSprite* GlyphAtlas::Sprite(std::string_view name) const {
  auto it = sprites_.find(name);
  return it == sprites_.end() ? nullptr : &it->second;
}

const AtlasGlyph& GlyphAtlas::Glyph(FontFace face, char32_t c, int pixel_size) {
  const auto key = std::make_tuple(static_cast<int>(face), c, pixel_size);
  if (auto it = glyphs_.find(key); it != glyphs_.end()) return it->second;
  // The empty entry goes in first, so blank characters and those without room are remembered and
  // not tried again. References into a std::map stay valid as it grows.
  AtlasGlyph& glyph = glyphs_[key];
  const GlyphBitmap bitmap = fonts_.Rasterize(face, c, static_cast<float>(pixel_size));
  if (bitmap.width == 0 || bitmap.height == 0) return glyph;
  const AtlasSprite stored = Store(bitmap.coverage, bitmap.width, bitmap.height, Vec4(0));
  if (stored.width == 0) {
    if (!full_warned_) Log::Warning("the glyph atlas of panels is full; further glyphs are not drawn");
    full_warned_ = true;
    return glyph;
  }
  glyph.uv_min = stored.uv_min;
  glyph.uv_max = stored.uv_max;
  glyph.width = bitmap.width;
  glyph.height = bitmap.height;
  glyph.left = static_cast<float>(bitmap.x0);
  // The bitmap's y0 counts downwards: -12 becomes a top 12 pixels above the baseline.
  glyph.top = static_cast<float>(-bitmap.y0);
  return glyph;
}

}  // namespace quillmar::ui
