#pragma once

// An off-screen image a camera can draw into: an RGBA colour texture (which
// materials can show, as the dialogs' panels do) and a depth buffer.

#include <memory>

#include "engine/render/gl_handles.h"
#include "engine/render/image.h"
#include "engine/render/render_backend.h"
#include "engine/render/texture.h"

namespace quillmar {

class RenderTarget {
 public:
  explicit RenderTarget(SurfaceSize size);

  SurfaceSize size() const { return size_; }
  // Changes the size; the picture is lost and the colour texture is a new
  // one.
  void Resize(SurfaceSize size);
  void Bind() const;
  // The image is gone from the GPU (its context died, or Release): drawing
  // into it again needs a Resize.
  bool lost() const { return !framebuffer_.alive() || !color_ || !color_->alive(); }
  // Gives the GPU objects back, as a lost device does; materials that show
  // the colour texture keep an empty one.
  void Release();
  // The largest width and height the GPU makes images of.
  static int MaxSize();
  // The colour image as a texture, for materials.
  const std::shared_ptr<const Texture>& color_texture() const { return color_; }
  // The picture read back from the GPU, rows from the top.
  Image Read(PixelFormat format) const;

 private:
  SurfaceSize size_;
  std::shared_ptr<const Texture> color_;
  GlHandle depth_;
  GlHandle framebuffer_;
};

// Reads the bound framebuffer's rectangle (rows from the top).
Image ReadBoundFramebuffer(SurfaceSize size, PixelFormat format);

}  // namespace quillmar
