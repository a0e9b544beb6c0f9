/*
 * Stamps GL objects with the number of the context that was live when they were made, and deletes
 * them only while that number is still the live one. Numbers start at 1 and are not reused, so an
 * object of a dead context cannot match a later context; 0 means that none is live.
 */
#include "engine/render/gl_handles.h"

#include <epoxy/gl.h>

namespace quillmar {
namespace {

uint64_t next_context = 1;
uint64_t live_context = 0;

}  // namespace

uint64_t GlContextLife::Begin() {
  live_context = next_context++;
  return live_context;
}

void GlContextLife::End(uint64_t context) {
  // A backend torn down after a newer one has begun leaves the newer number in place.
  if (live_context == context) live_context = 0;
}

uint64_t GlContextLife::current() { return live_context; }

void GlHandle::Reset() {
  if (id_ == 0) return;
  // After its context has died the id may name another object in a new one, so it is only
  // forgotten.
  if (context_ == GlContextLife::current()) {
    const GLuint id = id_;
    switch (kind_) {
      case GlObjectKind::Buffer: glDeleteBuffers(1, &id); break;
      case GlObjectKind::VertexArray: glDeleteVertexArrays(1, &id); break;
      case GlObjectKind::Texture: glDeleteTextures(1, &id); break;
      case GlObjectKind::Framebuffer: glDeleteFramebuffers(1, &id); break;
      case GlObjectKind::Renderbuffer: glDeleteRenderbuffers(1, &id); break;
      case GlObjectKind::Program: glDeleteProgram(id); break;
    }
  }
  id_ = 0;
}

GlHandle GlHandle::NewBuffer() {
  GLuint id = 0;
  glGenBuffers(1, &id);
  return {GlObjectKind::Buffer, id};
}

GlHandle GlHandle::NewVertexArray() {
  GLuint id = 0;
  glGenVertexArrays(1, &id);
  return {GlObjectKind::VertexArray, id};
}

GlHandle GlHandle::NewTexture() {
  GLuint id = 0;
  glGenTextures(1, &id);
  return {GlObjectKind::Texture, id};
}

GlHandle GlHandle::NewFramebuffer() {
  GLuint id = 0;
  glGenFramebuffers(1, &id);
  return {GlObjectKind::Framebuffer, id};
}

GlHandle GlHandle::NewRenderbuffer() {
  GLuint id = 0;
  glGenRenderbuffers(1, &id);
  return {GlObjectKind::Renderbuffer, id};
}

}  // namespace quillmar
