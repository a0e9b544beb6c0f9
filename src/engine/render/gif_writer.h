#pragma once

// Animated GIF files of rendered pictures, looping forever. The frames are
// kept in 15-bit colour (five bits a channel, deflated) until the file is
// written, and the colours of all of them make its one palette (255
// colours by median cut, gif_palette.h): an animation that starts on a dark
// logo keeps the colours of what follows. Each later frame stores only the
// pixels that changed (the rest transparent), so a factory animation stays
// small enough to share.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/render/gif_palette.h"
#include "engine/render/image.h"

namespace quillmar {

class GifWriter {
 public:
  // Frames of `width` x `height`, each shown for `delay_centiseconds` unless
  // added with a delay of its own.
  GifWriter(int width, int height, int delay_centiseconds);

  // Adds a picture of the animation's size (RGB or RGBA).
  void Add(const Image& picture) { Add(picture, delay_); }
  void Add(const Image& picture, int delay_centiseconds);
  int frame_count() const { return static_cast<int>(frames_.size()); }
  int width() const { return width_; }
  int height() const { return height_; }

  // Writes the file; false with `error` (naming the file) on failure.
  bool Write(const std::filesystem::path& path, std::string* error) const;

 private:
  struct Frame {
    std::vector<uint8_t> cells;  // the pixels' ColourCell, deflated
    int delay = 0;
  };

  // The frame's cells, false when they do not inflate.
  bool Inflate(const Frame& frame, std::vector<uint16_t>& cells) const;

  int width_, height_, delay_;
  ColourCounts counts_;
  std::vector<Frame> frames_;
};

}  // namespace quillmar
