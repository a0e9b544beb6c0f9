#pragma once

// Animated GIF files of rendered pictures: one palette for the whole
// animation (from its first picture, 255 colours by median cut), and each
// later frame storing only the pixels that changed (the rest transparent),
// so a factory animation stays small enough to share.

#include <filesystem>
#include <string>
#include <vector>

#include "engine/render/image.h"

namespace quillmar::cli {

class GifWriter {
 public:
  // Frames of `width` x `height`, each shown for `delay_centiseconds`.
  GifWriter(int width, int height, int delay_centiseconds);

  // Adds a picture of the animation's size (RGB or RGBA).
  void Add(const Image& picture);
  int frame_count() const { return static_cast<int>(frames_.size()); }

  // Writes the file, looping forever; false with `error` set on failure.
  bool Write(const std::filesystem::path& path, std::string* error) const;

 private:
  void MakePalette(const Image& picture);
  uint8_t Nearest(uint8_t r, uint8_t g, uint8_t b);

  int width_, height_, delay_;
  std::vector<uint8_t> palette_;          // RGB triples, 256 entries
  std::vector<int16_t> nearest_cache_;    // 32^3 colour cells, -1 unknown
  std::vector<std::vector<uint8_t>> frames_;  // indices, kTransparent where unchanged
  std::vector<uint8_t> previous_;
};

}  // namespace quillmar::cli
