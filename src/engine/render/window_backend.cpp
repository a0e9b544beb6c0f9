// The desktop backend: a resizable SDL2 window with an OpenGL 3.3 core
// context; the main view is the window's own framebuffer.

#include <SDL.h>
#include <epoxy/gl.h>

#include <memory>

#include "engine/render/gl_handles.h"
#include "engine/render/render_backend.h"

namespace quillmar {
namespace {

// Owns the SDL video subsystem, the window and its OpenGL context, taken in that order and
// released in reverse. The rendering calls here rely on the context that the constructor leaves
// current on the calling thread.
class WindowBackend final : public RenderBackend {
 public:
  // A constructor that throws never runs its destructor, so each failure below undoes by hand the
  // steps that had already succeeded.
  explicit WindowBackend(const WindowOptions& options) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      throw BackendError(std::string("cannot open a window: ") + SDL_GetError());
    }
    // SDL chooses the window's pixel format from these attributes, so they must be set before
    // SDL_CreateWindow.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
    window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               options.size.width, options.size.height, flags);
    if (window_ == nullptr) {
      // The message is copied first because the clean-up calls may overwrite SDL's error text.
      const std::string error = SDL_GetError();
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      throw BackendError("cannot open a window: " + error);
    }
    context_ = SDL_GL_CreateContext(window_);
    if (context_ == nullptr) {
      const std::string error = SDL_GetError();
      SDL_DestroyWindow(window_);
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      throw BackendError("cannot make an OpenGL 3.3 core context: " + error);
    }
    SDL_GL_SetSwapInterval(options.vsync ? 1 : 0);
    life_ = GlContextLife::Begin();
  }

  ~WindowBackend() override {
    // The context's life is ended while the context still exists; only then is the context
    // deleted.
    GlContextLife::End(life_);
    SDL_GL_DeleteContext(context_);
    SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // With nothing else of SDL in use, let it release what its start-up
    // took (its D-Bus connection among others).
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
  }

  std::string_view name() const override { return "window"; }

  SurfaceSize window_size() const override {
    SurfaceSize size;
    // This is the size in pixels, which can exceed the requested size on a high-DPI screen:
    // 1280x720 at scale 2 gives 2560x1440.
    SDL_GL_GetDrawableSize(window_, &size.width, &size.height);
    return size;
  }

  void BindWindowFramebuffer() override { glBindFramebuffer(GL_FRAMEBUFFER, 0); }

  bool PollEvents() override {
    SDL_Event event;
    // Drains the whole queue each call. The flag is never reset, so once closing is requested
    // every later call returns false too.
    while (SDL_PollEvent(&event)) {
      if (event.type == SDL_QUIT) close_requested_ = true;
      if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE) {
        close_requested_ = true;
      }
    }
    return !close_requested_;
  }

  void Present() override { SDL_GL_SwapWindow(window_); }

 private:
  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
  uint64_t life_ = 0;
  bool close_requested_ = false;
};

}  // namespace

std::unique_ptr<RenderBackend> CreateWindowBackend(const WindowOptions& options) {
  return std::make_unique<WindowBackend>(options);
}

}  // namespace quillmar
