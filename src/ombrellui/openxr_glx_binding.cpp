// Kept apart: the X headers define words (None, Bool, Status) that the rest
// of the library uses as names.

#include <epoxy/glx.h>

#define XR_USE_PLATFORM_XLIB
#define XR_USE_GRAPHICS_API_OPENGL
#include <openxr/openxr.h>
#include <openxr/openxr_platform.h>

namespace quillmar {

const void* CurrentGlxSessionBinding() {
  // Reached only when no EGL context is current: the desktop window's
  // context on X11 is a GLX one.
  static XrGraphicsBindingOpenGLXlibKHR binding;
  GLXContext context = glXGetCurrentContext();
  if (context == nullptr) return nullptr;
  binding = {};
  binding.type = XR_TYPE_GRAPHICS_BINDING_OPENGL_XLIB_KHR;
  binding.xDisplay = glXGetCurrentDisplay();
  binding.glxContext = context;
  binding.glxDrawable = glXGetCurrentDrawable();
  int config_id = 0;
  glXQueryContext(binding.xDisplay, context, GLX_FBCONFIG_ID, &config_id);
  const int attributes[] = {GLX_FBCONFIG_ID, config_id, 0};
  int count = 0;
  if (GLXFBConfig* configs = glXChooseFBConfig(binding.xDisplay, DefaultScreen(binding.xDisplay), attributes, &count)) {
    if (count > 0) {
      binding.glxFBConfig = configs[0];
      if (XVisualInfo* visual = glXGetVisualFromFBConfig(binding.xDisplay, configs[0])) {
        binding.visualid = static_cast<uint32_t>(visual->visualid);
        XFree(visual);
      }
    }
    XFree(configs);
  }
  return &binding;
}

}  // namespace quillmar
