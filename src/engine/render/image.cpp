#include "engine/render/image.h"

#include <cassert>
#include <cstddef>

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

}  // namespace quillmar
