#pragma once

// A picture in memory: 8-bit channels, rows from the top.

#include <cstdint>
#include <vector>

#include "grid/math.h"

namespace quillmar {

using Color = Vec4;  // r, g, b, a in [0, 1]

enum class PixelFormat { Rgba8, Rgb8 };

int ChannelCount(PixelFormat format);

struct Pixel {
  uint8_t r = 0, g = 0, b = 0, a = 255;
  friend bool operator==(const Pixel&, const Pixel&) = default;
};

class Image {
 public:
  Image() = default;
  Image(int width, int height, PixelFormat format);

  int width() const { return width_; }
  int height() const { return height_; }
  PixelFormat format() const { return format_; }
  bool empty() const { return pixels_.empty(); }
  std::vector<uint8_t>& bytes() { return pixels_; }
  const std::vector<uint8_t>& bytes() const { return pixels_; }

  // (0, 0) is the top-left pixel; alpha reads 255 in an RGB image.
  Pixel At(int x, int y) const;
  void Set(int x, int y, Pixel pixel);
  // The same picture with the other channel layout (alpha dropped or 255).
  Image Converted(PixelFormat format) const;
  // The picture at another size, in the same layout: each pixel the mean of
  // the pixels it covers (of the one it falls in, when enlarged).
  Image Scaled(int width, int height) const;

 private:
  int width_ = 0;
  int height_ = 0;
  PixelFormat format_ = PixelFormat::Rgba8;
  std::vector<uint8_t> pixels_;
};

}  // namespace quillmar
