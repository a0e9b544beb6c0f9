/*
 * Stores a picture as one tightly packed byte array and reaches its pixels through At and Set,
 * which hide whether there are three or four channels. Converting and scaling are built on these
 * two, so they need no code for each layout. Coordinates are checked by assert only; callers must
 * keep them in range.
 */
#include "engine/render/image.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <utility>

namespace quillmar {

int ChannelCount(PixelFormat format) { return format == PixelFormat::Rgba8 ? 4 : 3; }

Image::Image(int width, int height, PixelFormat format)
    : width_(width),
      height_(height),
      format_(format),
      pixels_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
              static_cast<std::size_t>(ChannelCount(format))) {}

Pixel Image::At(int x, int y) const {
  assert(x >= 0 && y >= 0 && x < width_ && y < height_);
  const int channels = ChannelCount(format_);
  // Widened before multiplying so that large pictures do not overflow int. In an RGBA image 4
  // wide, pixel (1, 2) starts at byte (2 * 4 + 1) * 4 = 36.
  const std::size_t at = (static_cast<std::size_t>(y) * width_ + x) * channels;
  Pixel pixel{pixels_[at], pixels_[at + 1], pixels_[at + 2], 255};
  if (channels == 4) pixel.a = pixels_[at + 3];
  return pixel;
}

void Image::Set(int x, int y, Pixel pixel) {
  assert(x >= 0 && y >= 0 && x < width_ && y < height_);
  const int channels = ChannelCount(format_);
  const std::size_t at = (static_cast<std::size_t>(y) * width_ + x) * channels;
  pixels_[at] = pixel.r;
  pixels_[at + 1] = pixel.g;
  pixels_[at + 2] = pixel.b;
  if (channels == 4) pixels_[at + 3] = pixel.a;
}

Image Image::Converted(PixelFormat format) const {
  if (format == format_) return *this;
  Image converted(width_, height_, format);
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) converted.Set(x, y, At(x, y));
  }
  return converted;
}

Image Image::Scaled(int width, int height) const {
  if (width == width_ && height == height_) return *this;
  Image scaled(width, height, format_);
  // The source pixels [first, last) that destination pixel i of n covers.
  const auto covered = [](int i, int n, int source) {
    // From 10 pixels to 4 the ranges are [0, 2), [2, 5), [5, 7) and [7, 10), with no gap or
    // overlap. From 2 to 5 some come out empty, and the max below widens them to one pixel.
    const int first = static_cast<int>(static_cast<int64_t>(i) * source / n);
    const int last = static_cast<int>(static_cast<int64_t>(i + 1) * source / n);
    return std::pair{first, std::max(last, first + 1)};
  };
  for (int y = 0; y < height; ++y) {
    const auto [y0, y1] = covered(y, height, height_);
    for (int x = 0; x < width; ++x) {
      const auto [x0, x1] = covered(x, width, width_);
      int64_t r = 0, g = 0, b = 0, a = 0;
      for (int sy = y0; sy < y1; ++sy) {
        for (int sx = x0; sx < x1; ++sx) {
          const Pixel p = At(sx, sy);
          r += p.r;
          g += p.g;
          b += p.b;
          a += p.a;
        }
      }
      const int64_t n = static_cast<int64_t>(x1 - x0) * (y1 - y0);
      // Adding half the count rounds to nearest: a total of 10 over 4 pixels gives (10 + 2) / 4 =
      // 3.
      const auto mean = [n](int64_t total) { return static_cast<uint8_t>((total + n / 2) / n); };
      scaled.Set(x, y, {mean(r), mean(g), mean(b), mean(a)});
    }
  }
  return scaled;
}

}  // namespace quillmar
