#pragma once

// Where frames go: one interface, one implementation per platform.
//   - WindowBackend: a resizable desktop window (SDL2);
//   - HeadlessBackend: an off-screen image of a fixed size (EGL on Mesa),
//     which renders the same frames without a display;
//   - a headset's backend (the VR library's, over one of these) adds eye
//     images: the scene is drawn once per eye camera into eye_count()
//     images, then Present() hands them to the runtime.
// Every backend owns one OpenGL 3.3 core context, current on the thread that
// made it; all drawing happens on that thread.

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/render/image.h"
#include "engine/thrown_at.h"

namespace quillmar {

struct SurfaceSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const SurfaceSize&, const SurfaceSize&) = default;
};

class RenderBackend {
 public:
  virtual ~RenderBackend() = default;

  virtual std::string_view name() const = 0;
  // The size of the main view: the window's drawable or the headless image.
  virtual SurfaceSize window_size() const = 0;
  // Binds the framebuffer of the main view for drawing.
  virtual void BindWindowFramebuffer() = 0;

  // Eye images of a headset, one per eye; none on a desktop.
  virtual int eye_count() const { return 0; }
  virtual SurfaceSize eye_size(int /*eye*/) const { return {}; }
  virtual void BindEyeFramebuffer(int /*eye*/) {}
  // The picture of an eye image as drawn so far this frame; empty when the
  // backend has no such eye or cannot read it back.
  virtual Image ReadEye(int /*eye*/, PixelFormat /*format*/) { return {}; }

  // Handles window events (resizing, closing). False once the player has
  // asked to close the window.
  virtual bool PollEvents() { return true; }
  // Starts a frame (a headset waits for its frame and takes its images).
  virtual void BeginFrame() {}
  // Shows the finished frame.
  virtual void Present() = 0;

  // The picture of the main view as drawn so far this frame.
  Image ReadWindow(PixelFormat format);
};

struct BackendError : std::runtime_error, ThrownAt {
  using std::runtime_error::runtime_error;
};

// The headless backend: an off-screen image of `size`, and `eye_count`
// eye images of the same size, as a headset's would be (for rendering both
// eyes of one scene without a headset).
std::unique_ptr<RenderBackend> CreateHeadlessBackend(SurfaceSize size, int eye_count = 0);

struct WindowOptions {
  std::string title = "Quillmar";
  SurfaceSize size{1280, 720};
  bool resizable = true;
  bool vsync = true;
};
// The desktop window; BackendError when no display can be opened.
std::unique_ptr<RenderBackend> CreateWindowBackend(const WindowOptions& options);

}  // namespace quillmar
