// The headless backend: an OpenGL context on Mesa's surfaceless EGL platform,
// which needs no display, drawing the main view into an off-screen image.

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <memory>
#include <optional>
#include <vector>

#include "engine/render/gl_handles.h"
#include "engine/render/render_backend.h"
#include "engine/render/render_target.h"

namespace quillmar {
namespace {

#ifndef EGL_PLATFORM_SURFACELESS_MESA
#define EGL_PLATFORM_SURFACELESS_MESA 0x31DD
#endif

// One EGL display for the process. It is never terminated: Mesa leaks a
// little at eglTerminate, and the display is cheap to keep.
EGLDisplay SurfacelessDisplay() {
  // The lambda runs at the first call only, and its result is kept for the process. That holds for
  // a failure too: once EGL_NO_DISPLAY is returned, later backends get it again without another
  // try.
  static const EGLDisplay display = [] {
    EGLDisplay made = EGL_NO_DISPLAY;
    // Asked without a display, this looks at the client extensions, which can be known before any
    // display exists.
    if (epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless")) {
      made = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    }
    EGLint major = 0, minor = 0;
    if (made == EGL_NO_DISPLAY || !eglInitialize(made, &major, &minor)) return EGL_NO_DISPLAY;
    return made;
  }();
  return display;
}

// Owns one EGL context and the targets drawn in it. The constructor must have the context current
// and numbered before it makes the targets, and the destructor undoes these steps in reverse.
class HeadlessBackend final : public RenderBackend {
 public:
  HeadlessBackend(SurfaceSize size, int eye_count) {
    display_ = SurfacelessDisplay();
    if (display_ == EGL_NO_DISPLAY) {
      throw BackendError("headless rendering needs Mesa's surfaceless EGL platform");
    }
    // Decides which kind of context eglCreateContext makes; EGL's own default is OpenGL ES.
    if (!eglBindAPI(EGL_OPENGL_API)) throw BackendError("EGL offers no desktop OpenGL");
    const EGLint config_attributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                                        EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configs = 0;
    // The surfaceless platform may offer no pbuffer configurations; contexts
    // without a configuration work there too.
    if (!eglChooseConfig(display_, config_attributes, &config, 1, &configs) || configs == 0) {
      config = EGL_NO_CONFIG_KHR;
    }
    const EGLint context_attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3,
                                         EGL_CONTEXT_MINOR_VERSION, 3,
                                         EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                         EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                         EGL_NONE};
    context_ = eglCreateContext(display_, config, EGL_NO_CONTEXT, context_attributes);
    if (context_ == EGL_NO_CONTEXT) throw BackendError("cannot make an OpenGL 3.3 core context");
    if (!eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_)) {
      // The destructor does not run when a constructor throws, so the context is given back here.
      eglDestroyContext(display_, context_);
      throw BackendError("cannot make the OpenGL context current");
    }
    // Handles record the live number when they are made, so this comes before the targets.
    life_ = GlContextLife::Begin();
    view_.emplace(size);
    for (int eye = 0; eye < eye_count; ++eye) eyes_.push_back(std::make_unique<RenderTarget>(size));
  }

  ~HeadlessBackend() override {
    // The targets go while the context is current and its number live, since GlHandle::Reset skips
    // the GL delete after End. Left to the members' own destruction, they would go only after the
    // context was destroyed.
    eyes_.clear();
    view_.reset();
    GlContextLife::End(life_);
    // EGL puts off destroying a context that is still current, so it is released first.
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display_, context_);
  }

  std::string_view name() const override { return "headless"; }
  SurfaceSize window_size() const override { return view_->size(); }
  void BindWindowFramebuffer() override { view_->Bind(); }
  // With no window there are no buffers to swap; the flush hands the queued commands to GL without
  // waiting for them.
  void Present() override { glFlush(); }

  int eye_count() const override { return static_cast<int>(eyes_.size()); }
  SurfaceSize eye_size(int eye) const override { return HasEye(eye) ? eyes_[eye]->size() : SurfaceSize{}; }
  void BindEyeFramebuffer(int eye) override {
    if (HasEye(eye)) eyes_[eye]->Bind();
  }
  Image ReadEye(int eye, PixelFormat format) override {
    return HasEye(eye) ? eyes_[eye]->Read(format) : Image();
  }

 private:
  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLContext context_ = EGL_NO_CONTEXT;
  uint64_t life_ = 0;
  bool HasEye(int eye) const { return eye >= 0 && eye < eye_count(); }

  // Optional because the target can be made only once the constructor has a current context.
  std::optional<RenderTarget> view_;
  std::vector<std::unique_ptr<RenderTarget>> eyes_;
};

}  // namespace

std::unique_ptr<RenderBackend> CreateHeadlessBackend(SurfaceSize size, int eye_count) {
  return std::make_unique<HeadlessBackend>(size, eye_count);
}

}  // namespace quillmar
