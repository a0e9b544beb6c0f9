#pragma once

// A 2D texture of 8-bit RGBA texels; texture coordinate v = 0 is the
// bottom row of the picture.

#include <cstdint>
#include <memory>

#include "engine/render/gl_handles.h"
#include "engine/render/image.h"

namespace quillmar {

enum class TextureFilter { Linear, Point };
enum class TextureWrap { Repeat, Clamp };

class Texture {
 public:
  Texture() = default;
  // A texture of the picture; rows from the top, as images are.
  static Texture FromImage(const Image& image, TextureFilter filter = TextureFilter::Linear,
                           TextureWrap wrap = TextureWrap::Repeat);
  // A texture whose texels are to be drawn (off-screen images).
  static Texture Empty(int width, int height);

  // Replaces the texels with a picture of the same size (a colour table
  // updated each frame).
  void Update(const Image& image);

  unsigned id() const { return handle_.id(); }
  // False once the GPU has lost it (its context is gone).
  bool alive() const { return handle_.alive(); }
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  GlHandle handle_;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace quillmar
