#pragma once

// Owning handles of GL objects. A handle deletes its object only while the
// context it was made in is still alive, so meshes or materials that outlive
// their backend (a test fixture torn down in another order) are harmless.

#include <cstdint>
#include <utility>

namespace quillmar {

// Counts GL contexts: each backend takes a new number when its context is
// made current for the first time and gives it up when the context dies.
class GlContextLife {
 public:
  static uint64_t Begin();
  static void End(uint64_t context);
  static uint64_t current();
};

enum class GlObjectKind { Buffer, VertexArray, Texture, Framebuffer, Renderbuffer, Program };

class GlHandle {
 public:
  GlHandle() = default;
  GlHandle(GlObjectKind kind, unsigned id) : kind_(kind), id_(id), context_(GlContextLife::current()) {}
  ~GlHandle() { Reset(); }
  GlHandle(GlHandle&& other) noexcept { *this = std::move(other); }
  GlHandle& operator=(GlHandle&& other) noexcept {
    if (this != &other) {
      Reset();
      kind_ = other.kind_;
      id_ = std::exchange(other.id_, 0u);
      context_ = other.context_;
    }
    return *this;
  }
  GlHandle(const GlHandle&) = delete;
  GlHandle& operator=(const GlHandle&) = delete;

  unsigned id() const { return id_; }
  explicit operator bool() const { return id_ != 0; }
  // The object still exists: made and kept in the context that is alive.
  bool alive() const { return id_ != 0 && context_ == GlContextLife::current(); }
  void Reset();

  static GlHandle NewBuffer();
  static GlHandle NewVertexArray();
  static GlHandle NewTexture();
  static GlHandle NewFramebuffer();
  static GlHandle NewRenderbuffer();

 private:
  GlObjectKind kind_ = GlObjectKind::Buffer;
  unsigned id_ = 0;
  uint64_t context_ = 0;
};

}  // namespace quillmar
