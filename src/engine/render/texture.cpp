/*
 * Creates and refills 2D RGBA8 textures without mipmaps. FromImage and Update share Upload, which
 * converts the picture and turns it upside down for GL, while Empty only reserves storage. Upload
 * writes to whichever texture is bound, so callers bind theirs first, and all three functions that
 * reach GL leave their texture bound.
 */
#include "engine/render/texture.h"

#include <epoxy/gl.h>

#include <cstring>
#include <vector>

namespace quillmar {
namespace {

// GL's first row is the bottom one (texture coordinate v = 0), as in drawn
// images; pictures are uploaded bottom row first to match.
void Upload(const Image& image) {
  // Conversion comes first because the row size below counts four bytes per pixel.
  const Image rgba = image.Converted(PixelFormat::Rgba8);
  const std::size_t row = static_cast<std::size_t>(rgba.width()) * 4;
  std::vector<uint8_t> bottom_up(rgba.bytes().size());
  for (int y = 0; y < rgba.height(); ++y) {
    // In a picture 4 rows high, row 0 is copied to row 3 and row 3 to row 0.
    std::memcpy(bottom_up.data() + static_cast<std::size_t>(rgba.height() - 1 - y) * row,
                rgba.bytes().data() + static_cast<std::size_t>(y) * row, row);
  }
  // The rows are packed without padding, whatever alignment an earlier upload has set.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, rgba.width(), rgba.height(), 0, GL_RGBA,
               GL_UNSIGNED_BYTE, bottom_up.data());
}

}  // namespace

Texture Texture::FromImage(const Image& image, TextureFilter filter, TextureWrap wrap) {
  Texture texture;
  texture.handle_ = GlHandle::NewTexture();
  texture.width_ = image.width();
  texture.height_ = image.height();
  glBindTexture(GL_TEXTURE_2D, texture.id());
  Upload(image);
  const GLint gl_filter = filter == TextureFilter::Point ? GL_NEAREST : GL_LINEAR;
  const GLint gl_wrap = wrap == TextureWrap::Clamp ? GL_CLAMP_TO_EDGE : GL_REPEAT;
  // GL's default minifying filter expects mipmaps; without this setting the texture would be
  // incomplete and could not be sampled properly.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, gl_filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, gl_filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, gl_wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, gl_wrap);
  return texture;
}

Texture Texture::Empty(int width, int height) {
  Texture texture;
  texture.handle_ = GlHandle::NewTexture();
  texture.width_ = width;
  texture.height_ = height;
  glBindTexture(GL_TEXTURE_2D, texture.id());
  // A null pointer allocates storage with undefined contents, so something must be drawn or
  // uploaded before it is sampled.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return texture;
}

void Texture::Update(const Image& image) {
  // A picture of another size is ignored without an error and the old contents stay, so width_ and
  // height_ keep matching the GL storage.
  if (image.width() != width_ || image.height() != height_) return;
  glBindTexture(GL_TEXTURE_2D, id());
  Upload(image);
}

}  // namespace quillmar
