// Kept apart: the X headers define words (None, Bool, Status) other code
// uses as names.

#include <epoxy/glx.h>

#define XR_USE_PLATFORM_XLIB
#define XR_USE_GRAPHICS_API_OPENGL
#include <openxr/openxr.h>
#include <openxr/openxr_platform.h>

#include "state.h"

namespace fake_openxr {

// The context current, with the frame-buffer configuration it was made
// with and that configuration's visual.
XrResult CheckGlxBinding(const XrBaseInStructure* binding) {
  const auto& glx = *reinterpret_cast<const XrGraphicsBindingOpenGLXlibKHR*>(binding);
  if (glx.xDisplay == nullptr || glx.glxContext == nullptr || glx.glxDrawable == 0 || glx.glxFBConfig == nullptr) {
    return XR_ERROR_GRAPHICS_DEVICE_INVALID;
  }
  if (glx.glxContext != glXGetCurrentContext() || glx.xDisplay != glXGetCurrentDisplay() ||
      glx.glxDrawable != glXGetCurrentDrawable()) {
    return XR_ERROR_GRAPHICS_DEVICE_INVALID;
  }
  int context_config = 0, binding_config = 0, visual = 0;
  glXQueryContext(glx.xDisplay, glx.glxContext, GLX_FBCONFIG_ID, &context_config);
  glXGetFBConfigAttrib(glx.xDisplay, glx.glxFBConfig, GLX_FBCONFIG_ID, &binding_config);
  glXGetFBConfigAttrib(glx.xDisplay, glx.glxFBConfig, GLX_VISUAL_ID, &visual);
  if (context_config != binding_config || static_cast<uint32_t>(visual) != glx.visualid) {
    return XR_ERROR_GRAPHICS_DEVICE_INVALID;
  }
  return XR_SUCCESS;
}

}  // namespace fake_openxr
