/*
 * Gives each eye an OpenXR swapchain with OpenGL framebuffers over its images, and turns a drawn
 * frame into the projection layer handed to the runtime. Create makes both eyes or returns none
 * with the reason. A frame then goes through LocateViews, Acquire, Bind for an eye before it is
 * drawn, and Release. The located views are kept between these steps, so the layer carries the
 * poses and fields of view the frame was set up with.
 */
#include <epoxy/gl.h>

#include <algorithm>

#include "ombrellui/openxr_runtime.h"

namespace quillmar {
namespace {

// The colour format for the eye images: sRGB when the runtime offers it,
// else the first 8-bit or wider format it lists that the renderer can draw.
int64_t ChooseColorFormat(const std::vector<int64_t>& offered) {
  if (std::find(offered.begin(), offered.end(), GL_SRGB8_ALPHA8) != offered.end()) return GL_SRGB8_ALPHA8;
  // The runtime lists formats in its own order of preference, so the first match wins: without
  // sRGB, GL_RGBA16F listed before GL_RGBA8 gives GL_RGBA16F.
  for (int64_t format : offered) {
    if (format == GL_RGBA8 || format == GL_RGB10_A2 || format == GL_RGBA16F) return format;
  }
  // Zero stands for no usable format; Create checks for it before making a swapchain.
  return 0;
}

}  // namespace

std::unique_ptr<OpenXrEyes> OpenXrEyes::Create(XrInstance instance, XrSystemId system, XrSession session,
                                               std::string& why) {
  uint32_t count = 0;
  // A capacity of 0 only fetches the count; the second call fills the array, whose elements must
  // have their type set beforehand.
  xrEnumerateViewConfigurationViews(instance, system, XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO, 0, &count, nullptr);
  std::vector<XrViewConfigurationView> configs(count, Xr<XrViewConfigurationView>(XR_TYPE_VIEW_CONFIGURATION_VIEW));
  // The eyes are held in pairs, so a count other than two is refused before configs[0] and
  // configs[1] are read.
  if (count != 2 || XR_FAILED(xrEnumerateViewConfigurationViews(instance, system, XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO,
                                                               count, &count, configs.data()))) {
    why = "the headset has no two views";
    return nullptr;
  }
  xrEnumerateSwapchainFormats(session, 0, &count, nullptr);
  std::vector<int64_t> formats(count);
  xrEnumerateSwapchainFormats(session, count, &count, formats.data());
  std::unique_ptr<OpenXrEyes> eyes(new OpenXrEyes());
  eyes->color_format_ = ChooseColorFormat(formats);
  if (eyes->color_format_ == 0) {
    why = "the runtime offers no colour format for the eye images";
    return nullptr;
  }
  for (int i = 0; i < 2; ++i) {
    // A failure here drops the whole object, and its destructor frees whatever either eye had
    // already been given.
    if (!eyes->MakeEye(session, configs[i], eyes->eyes_[i], why)) return nullptr;
  }
  return eyes;
}

// Fills the eye in place, so the destructor can free each handle as soon as it is stored and the
// early returns need no cleanup of their own.
bool OpenXrEyes::MakeEye(XrSession session, const XrViewConfigurationView& config, Eye& eye, std::string& why) {
  eye.size = {static_cast<int>(config.recommendedImageRectWidth), static_cast<int>(config.recommendedImageRectHeight)};
  auto info = Xr<XrSwapchainCreateInfo>(XR_TYPE_SWAPCHAIN_CREATE_INFO);
  info.usageFlags = XR_SWAPCHAIN_USAGE_COLOR_ATTACHMENT_BIT | XR_SWAPCHAIN_USAGE_SAMPLED_BIT;
  info.format = color_format_;
  info.sampleCount = 1;
  info.width = config.recommendedImageRectWidth;
  info.height = config.recommendedImageRectHeight;
  info.faceCount = 1;
  info.arraySize = 1;
  info.mipCount = 1;
  if (XR_FAILED(xrCreateSwapchain(session, &info, &eye.swapchain))) {
    why = "xrCreateSwapchain failed";
    return false;
  }
  uint32_t count = 0;
  xrEnumerateSwapchainImages(eye.swapchain, 0, &count, nullptr);
  std::vector<XrSwapchainImageOpenGLKHR> images(count, Xr<XrSwapchainImageOpenGLKHR>(XR_TYPE_SWAPCHAIN_IMAGE_OPENGL_KHR));
  if (count == 0 || XR_FAILED(xrEnumerateSwapchainImages(eye.swapchain, count, &count,
                                                       reinterpret_cast<XrSwapchainImageBaseHeader*>(images.data())))) {
    why = "the eye swapchain has no images";
    return false;
  }
  // The loop below leaves its last framebuffer bound, so the caller's binding is remembered and
  // put back afterwards.
  GLint previous = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
  // One depth buffer serves all images of the eye, since only one of them is acquired and drawn at
  // a time.
  glGenRenderbuffers(1, &eye.depth);
  glBindRenderbuffer(GL_RENDERBUFFER, eye.depth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, eye.size.width, eye.size.height);
  bool complete = true;
  for (const XrSwapchainImageOpenGLKHR& image : images) {
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, image.image, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, eye.depth);
    // An incomplete framebuffer does not end the loop: its name is still stored, so the destructor
    // can delete it.
    complete = complete && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    eye.textures.push_back(image.image);
    eye.framebuffers.push_back(framebuffer);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
  if (!complete) why = "the eye images cannot be drawn into";
  return complete;
}

OpenXrEyes::~OpenXrEyes() {
  for (auto e = eyes_.rbegin(); e != eyes_.rend(); ++e) {
    Eye& eye = *e;
    // The framebuffers refer to the swapchain's textures and so go before it. Deleting them needs
    // the GL context to be current.
    if (!eye.framebuffers.empty()) {
      glDeleteFramebuffers(static_cast<GLsizei>(eye.framebuffers.size()), eye.framebuffers.data());
    }
    if (eye.depth != 0) glDeleteRenderbuffers(1, &eye.depth);
    if (eye.swapchain != XR_NULL_HANDLE) xrDestroySwapchain(eye.swapchain);  // its images go with it
  }
}

bool OpenXrEyes::LocateViews(XrSession session, XrSpace space, XrTime time) {
  auto locate = Xr<XrViewLocateInfo>(XR_TYPE_VIEW_LOCATE_INFO);
  locate.viewConfigurationType = XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO;
  locate.displayTime = time;
  locate.space = space;
  auto state = Xr<XrViewState>(XR_TYPE_VIEW_STATE);
  uint32_t count = 0;
  // OpenXR reads the type of each output structure, so both views are set up afresh before the
  // call.
  views_ = {Xr<XrView>(XR_TYPE_VIEW), Xr<XrView>(XR_TYPE_VIEW)};
  if (XR_FAILED(xrLocateViews(session, &locate, &state, 2, &count, views_.data())) || count != 2) return false;
  // The call can succeed without tracking, so a view counts as located only when both its position
  // and its orientation are valid.
  const XrViewStateFlags needed = XR_VIEW_STATE_POSITION_VALID_BIT | XR_VIEW_STATE_ORIENTATION_VALID_BIT;
  return (state.viewStateFlags & needed) == needed;
}

// Takes one image for each eye and waits until it can be written. After a false return, Release
// must still be called to give back what was taken.
bool OpenXrEyes::Acquire() {
  for (Eye& eye : eyes_) {
    auto acquire = Xr<XrSwapchainImageAcquireInfo>(XR_TYPE_SWAPCHAIN_IMAGE_ACQUIRE_INFO);
    if (XR_FAILED(xrAcquireSwapchainImage(eye.swapchain, &acquire, &eye.image))) return false;
    // An image acquired goes back at Release, whatever else fails.
    eye.acquired = true;
    auto wait = Xr<XrSwapchainImageWaitInfo>(XR_TYPE_SWAPCHAIN_IMAGE_WAIT_INFO);
    wait.timeout = XR_INFINITE_DURATION;
    // The index is checked here because Bind uses it on the framebuffers unchecked.
    if (eye.image >= eye.framebuffers.size() || XR_FAILED(xrWaitSwapchainImage(eye.swapchain, &wait))) return false;
  }
  // Set only once both eyes are ready; Release builds a layer on this flag alone.
  acquired_ = true;
  return true;
}

// Needs a successful Acquire and an eye of 0 or 1; neither is checked here.
void OpenXrEyes::Bind(int eye) const {
  const Eye& e = eyes_[eye];
  glBindFramebuffer(GL_FRAMEBUFFER, e.framebuffers[e.image]);
}

// Gives back the acquired images and returns the layer, or null if Acquire did not succeed for
// both eyes. The layer points into this object and is overwritten by the next drawn frame.
const XrCompositionLayerProjection* OpenXrEyes::Release(XrSpace space, XrCompositionLayerFlags flags) {
  const bool drawn = acquired_;
  acquired_ = false;
  for (int i = 0; i < 2; ++i) {
    Eye& eye = eyes_[i];
    if (eye.acquired) {
      auto release = Xr<XrSwapchainImageReleaseInfo>(XR_TYPE_SWAPCHAIN_IMAGE_RELEASE_INFO);
      xrReleaseSwapchainImage(eye.swapchain, &release);
      eye.acquired = false;
    }
    if (!drawn) continue;
    XrCompositionLayerProjectionView& view = layer_views_[i];
    view = Xr<XrCompositionLayerProjectionView>(XR_TYPE_COMPOSITION_LAYER_PROJECTION_VIEW);
    view.pose = views_[i].pose;
    view.fov = views_[i].fov;
    view.subImage.swapchain = eye.swapchain;
    view.subImage.imageRect = {{0, 0}, {eye.size.width, eye.size.height}};
    view.subImage.imageArrayIndex = 0;
  }
  if (!drawn) return nullptr;
  layer_ = Xr<XrCompositionLayerProjection>(XR_TYPE_COMPOSITION_LAYER_PROJECTION);
  layer_.layerFlags = flags;
  layer_.space = space;
  layer_.viewCount = 2;
  layer_.views = layer_views_.data();
  return &layer_;
}

}  // namespace quillmar
