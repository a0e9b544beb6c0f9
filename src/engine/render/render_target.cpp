/*
 * Keeps an off-screen framebuffer with its colour texture and depth buffer, and copies pictures
 * from the GPU into images. The constructor goes through Resize, which builds all the GPU objects
 * anew, so a target comes back after Release the way it was first made. Read and ReadWindow each
 * bind their framebuffer, then share ReadBoundFramebuffer, which reads whatever is bound.
 */
#include "engine/render/render_target.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>

namespace quillmar {

RenderTarget::RenderTarget(SurfaceSize size) { Resize(size); }

void RenderTarget::Resize(SurfaceSize size) {
  // GL completes no framebuffer with an empty attachment, so a side below 1 becomes 1: 0x300 makes
  // a 1x300 image.
  size_ = {std::max(size.width, 1), std::max(size.height, 1)};
  color_ = std::make_shared<const Texture>(Texture::Empty(size_.width, size_.height));
  depth_ = GlHandle::NewRenderbuffer();
  glBindRenderbuffer(GL_RENDERBUFFER, depth_.id());
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, size_.width, size_.height);
  framebuffer_ = GlHandle::NewFramebuffer();
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_.id());
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color_->id(), 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth_.id());
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    throw BackendError("cannot make an off-screen image of " + std::to_string(size_.width) + "x" +
                       std::to_string(size_.height));
  }
}

void RenderTarget::Release() {
  color_ = std::make_shared<const Texture>();
  depth_.Reset();
  framebuffer_.Reset();
}

int RenderTarget::MaxSize() {
  GLint texture = 0, renderbuffer = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
  // One size serves both the colour texture and the depth renderbuffer, so the smaller limit
  // holds.
  return std::min(texture, renderbuffer);
}

void RenderTarget::Bind() const { glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_.id()); }

Image RenderTarget::Read(PixelFormat format) const {
  Bind();
  return ReadBoundFramebuffer(size_, format);
}

Image ReadBoundFramebuffer(SurfaceSize size, PixelFormat format) {
  Image image(size.width, size.height, format);
  // Rows come without padding: at GL's default alignment of 4, an RGB row of 5 pixels would take
  // 16 bytes, not 15.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, size.width, size.height, format == PixelFormat::Rgba8 ? GL_RGBA : GL_RGB,
               GL_UNSIGNED_BYTE, image.bytes().data());
  // GL's rows run from the bottom.
  const std::size_t row = static_cast<std::size_t>(size.width) * ChannelCount(format);
  std::vector<uint8_t> swap(row);
  // Swaps rows from the ends inward: of 5 rows, 0 with 4, then 1 with 3; the middle one stays.
  for (int y = 0; y < size.height / 2; ++y) {
    uint8_t* top = image.bytes().data() + static_cast<std::size_t>(y) * row;
    uint8_t* bottom = image.bytes().data() + static_cast<std::size_t>(size.height - 1 - y) * row;
    std::memcpy(swap.data(), top, row);
    std::memcpy(top, bottom, row);
    std::memcpy(bottom, swap.data(), row);
  }
  return image;
}

Image RenderBackend::ReadWindow(PixelFormat format) {
  BindWindowFramebuffer();
  return ReadBoundFramebuffer(window_size(), format);
}

}  // namespace quillmar
