// The eye images: OpenGL textures made in the session's context, handed
// out one at a time by acquire, wait and release.

#include <epoxy/gl.h>

#include <algorithm>

#include "functions.h"
#include "state.h"

namespace fake_openxr::rt {
namespace {

// Hands out swapchain images as plain OpenGL textures through the lending cycle a program drives:
// create, enumerate the images, then acquire, wait and release for each frame. Calls look up a
// Swapchain record in the shared state by its handle, and the record's acquired, waited and next
// fields decide which call is allowed next. A call out of turn gets XR_ERROR_CALL_ORDER_INVALID
// and leaves the record as it was. Creation calls OpenGL directly, so a context must be current on
// the calling thread.
constexpr uint32_t kImagesPerSwapchain = 3;

// An empty list in the config stands for the two default formats, so creation and enumeration
// agree on what is offered.
std::vector<int64_t> Formats() {
  std::vector<int64_t> formats = S().config.formats;
  if (formats.empty()) formats = {GL_RGBA8, GL_SRGB8_ALPHA8};
  return formats;
}

// The handle is checked first because operator[] would otherwise insert an empty record for an
// unknown id.
Swapchain* Find(XrSwapchain swapchain) {
  if (!Alive(swapchain, "swapchain")) return nullptr;
  return &S().swapchains[Id(swapchain)];
}

}  // namespace

XrResult EnumerateSwapchainFormats(XrSession session, uint32_t capacity, uint32_t* count, int64_t* out) {
  if (!Alive(session, "session")) return XR_ERROR_HANDLE_INVALID;
  return Fill(capacity, count, out, Formats());
}

XrResult CreateSwapchain(XrSession session, const XrSwapchainCreateInfo* info, XrSwapchain* swapchain) {
  if (!Alive(session, "session")) return XR_ERROR_HANDLE_INVALID;
  if (info == nullptr || info->type != XR_TYPE_SWAPCHAIN_CREATE_INFO || swapchain == nullptr) {
    return XR_ERROR_VALIDATION_FAILURE;
  }
  const std::vector<int64_t> formats = Formats();
  if (std::find(formats.begin(), formats.end(), info->format) == formats.end()) {
    return XR_ERROR_SWAPCHAIN_FORMAT_UNSUPPORTED;
  }
  const Config& config = S().config;
  // Each side may be up to twice the configured eye size: with an eye_width of 1000, 2000 passes
  // and 2001 is refused.
  if (info->width == 0 || info->height == 0 || info->width > static_cast<uint32_t>(2 * config.eye_width) ||
      info->height > static_cast<uint32_t>(2 * config.eye_height)) {
    return XR_ERROR_VALIDATION_FAILURE;
  }
  if (info->sampleCount != 1 || info->faceCount != 1 || info->arraySize != 1 || info->mipCount != 1) {
    return XR_ERROR_FEATURE_UNSUPPORTED;  // images of one layer, one sample and one level only
  }
  if (info->usageFlags == 0) return XR_ERROR_VALIDATION_FAILURE;
  Swapchain made;
  made.format = info->format;
  made.width = static_cast<int>(info->width);
  made.height = static_cast<int>(info->height);
  // Numbers start at 0 and are taken only after the checks above, so a refused request leaves no
  // gap in the order.
  made.number = S().swapchains_made++;
  made.textures.resize(kImagesPerSwapchain);
  glGenTextures(static_cast<GLsizei>(kImagesPerSwapchain), made.textures.data());
  for (uint32_t texture : made.textures) {
    glBindTexture(GL_TEXTURE_2D, texture);
    // The null pointer allocates storage without uploading pixels; the contents are undefined
    // until something is drawn.
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(info->format), static_cast<GLsizei>(info->width),
                 static_cast<GLsizei>(info->height), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // OpenGL's default minifying filter expects mipmaps. With one level only, this filter and the
    // level limit keep the texture complete, so it can be sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  *swapchain = Make<XrSwapchain>("swapchain", Id(session));
  S().swapchains[Id(*swapchain)] = std::move(made);
  return XR_SUCCESS;
}

XrResult DestroySwapchain(XrSwapchain swapchain) { return Destroy(swapchain, "swapchain"); }

XrResult EnumerateSwapchainImages(XrSwapchain swapchain, uint32_t capacity, uint32_t* count,
                                  XrSwapchainImageBaseHeader* images) {
  const Swapchain* s = Find(swapchain);
  if (s == nullptr) return XR_ERROR_HANDLE_INVALID;
  if (count == nullptr) return XR_ERROR_VALIDATION_FAILURE;
  *count = static_cast<uint32_t>(s->textures.size());
  if (capacity == 0) return XR_SUCCESS;
  if (capacity < s->textures.size()) return XR_ERROR_SIZE_INSUFFICIENT;
  auto* gl = reinterpret_cast<XrSwapchainImageOpenGLKHR*>(images);
  for (std::size_t i = 0; i < s->textures.size(); ++i) {
    // The caller must set the type of every element beforehand; a wrong one stops the loop, with
    // the elements before it already filled.
    if (gl[i].type != XR_TYPE_SWAPCHAIN_IMAGE_OPENGL_KHR) return XR_ERROR_VALIDATION_FAILURE;
    gl[i].image = s->textures[i];
  }
  return XR_SUCCESS;
}

XrResult AcquireSwapchainImage(XrSwapchain swapchain, const XrSwapchainImageAcquireInfo* info, uint32_t* index) {
  Swapchain* s = Find(swapchain);
  if (s == nullptr) return XR_ERROR_HANDLE_INVALID;
  if ((info != nullptr && info->type != XR_TYPE_SWAPCHAIN_IMAGE_ACQUIRE_INFO) || index == nullptr) {
    return XR_ERROR_VALIDATION_FAILURE;
  }
  if (s->acquired >= 0) return XR_ERROR_CALL_ORDER_INVALID;  // this stand-in lends one image at a time
  s->acquired = static_cast<int>(s->next);
  s->waited = false;
  *index = s->next;
  // With three textures the indices run 0, 1, 2, 0, whatever the program does with each image.
  s->next = (s->next + 1) % static_cast<uint32_t>(s->textures.size());
  return XR_SUCCESS;
}

XrResult WaitSwapchainImage(XrSwapchain swapchain, const XrSwapchainImageWaitInfo* info) {
  Swapchain* s = Find(swapchain);
  if (s == nullptr) return XR_ERROR_HANDLE_INVALID;
  if (info == nullptr || info->type != XR_TYPE_SWAPCHAIN_IMAGE_WAIT_INFO) return XR_ERROR_VALIDATION_FAILURE;
  if (s->acquired < 0 || s->waited) return XR_ERROR_CALL_ORDER_INVALID;
  s->waited = true;
  return XR_SUCCESS;
}

XrResult ReleaseSwapchainImage(XrSwapchain swapchain, const XrSwapchainImageReleaseInfo* info) {
  Swapchain* s = Find(swapchain);
  if (s == nullptr) return XR_ERROR_HANDLE_INVALID;
  if (info != nullptr && info->type != XR_TYPE_SWAPCHAIN_IMAGE_RELEASE_INFO) return XR_ERROR_VALIDATION_FAILURE;
  if (s->acquired < 0 || !s->waited) return XR_ERROR_CALL_ORDER_INVALID;
  // The released index outlives the loan, while acquired goes back to -1 so that the next acquire
  // is accepted.
  s->released = s->acquired;
  s->acquired = -1;
  s->waited = false;
  return XR_SUCCESS;
}

}  // namespace fake_openxr::rt
