// The session's graphics binding: the program's OpenGL context, which must
// be the one current, since the eye images are made in it.

#include <epoxy/egl.h>

#define XR_USE_PLATFORM_EGL
#define XR_USE_GRAPHICS_API_OPENGL
#include <openxr/openxr.h>
#include <openxr/openxr_platform.h>

#include "state.h"

namespace fake_openxr {
namespace {

XrResult CheckEglBinding(const XrGraphicsBindingEGLMNDX& egl) {
  if (egl.getProcAddress == nullptr || egl.display == EGL_NO_DISPLAY || egl.config == nullptr ||
      egl.context == EGL_NO_CONTEXT) {
    return XR_ERROR_GRAPHICS_DEVICE_INVALID;
  }
  if (egl.context != eglGetCurrentContext() || egl.display != eglGetCurrentDisplay()) {
    return XR_ERROR_GRAPHICS_DEVICE_INVALID;
  }
  EGLint context_config = 0, binding_config = 0;
  eglQueryContext(egl.display, egl.context, EGL_CONFIG_ID, &context_config);
  eglGetConfigAttrib(egl.display, egl.config, EGL_CONFIG_ID, &binding_config);
  return context_config == binding_config ? XR_SUCCESS : XR_ERROR_GRAPHICS_DEVICE_INVALID;
}

}  // namespace

// Structures of extensions the program did not enable are passed over, as
// any structure a runtime does not know.
XrResult CheckGraphicsBinding(const void* next, std::string& binding) {
  for (auto* link = static_cast<const XrBaseInStructure*>(next); link != nullptr; link = link->next) {
    if (link->type == XR_TYPE_GRAPHICS_BINDING_EGL_MNDX && Enabled("XR_MNDX_egl_enable")) {
      binding = "EGL";
      return CheckEglBinding(*reinterpret_cast<const XrGraphicsBindingEGLMNDX*>(link));
    }
    if (link->type == XR_TYPE_GRAPHICS_BINDING_OPENGL_XLIB_KHR && Enabled(XR_KHR_OPENGL_ENABLE_EXTENSION_NAME)) {
      binding = "GLX";
      return CheckGlxBinding(link);
    }
  }
  return XR_ERROR_GRAPHICS_DEVICE_INVALID;
}

}  // namespace fake_openxr
