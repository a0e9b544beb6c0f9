#pragma once

// The headset manager's side of OpenXR, inside the library only: the
// instance, session, actions and spaces, the eye swapchains and passthrough.
// Everything is made in the order of the fields and destroyed in reverse.

#include <EGL/egl.h>

#define XR_USE_PLATFORM_EGL
#define XR_USE_GRAPHICS_API_OPENGL
#include <openxr/openxr.h>
#include <openxr/openxr_platform.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/render/camera.h"
#include "engine/render/render_backend.h"
#include "grid/math.h"
#include "ombrellui/openxr_manager.h"

namespace quillmar {

// An OpenXR record of its type with every other field zero.
template <class T>
T Xr(XrStructureType type) {
  T value{};
  value.type = type;
  return value;
}

// OpenXR is right-handed with the view along -z; the engine is left-handed
// with the view along +z. Mirroring z maps one onto the other.
Vec3 EnginePosition(const XrVector3f& v);
Quat EngineRotation(const XrQuaternionf& q);
// Left stays left under the mirror: the angles carry over as they are.
Camera::EyeAngles EngineEyeAngles(const XrFovf& fov);

// The eye images: one swapchain per eye in the runtime's best colour format
// (sRGB preferred: the renderer writes display colours, which an sRGB image
// takes as they are), a depth buffer per eye of the program's own, and a
// framebuffer over every image.
class OpenXrEyes {
 public:
  // Null with the reason in `why` when the runtime's views or formats do
  // not suit.
  static std::unique_ptr<OpenXrEyes> Create(XrInstance instance, XrSystemId system, XrSession session,
                                            std::string& why);
  ~OpenXrEyes();

  SurfaceSize size(int eye) const { return eyes_[eye].size; }
  int64_t color_format() const { return color_format_; }
  bool LocateViews(XrSession session, XrSpace space, XrTime time);
  const XrView& view(int eye) const { return views_[eye]; }
  // Acquires and waits for an image of each eye; true when both are there
  // to draw into.
  bool Acquire();
  bool acquired() const { return acquired_; }
  void Bind(int eye) const;
  // Hands back the images acquired; the projection layer over them, valid
  // until the next frame, when both eyes were drawn, else null.
  const XrCompositionLayerProjection* Release(XrSpace space, XrCompositionLayerFlags flags);

 private:
  struct Eye {
    XrSwapchain swapchain = XR_NULL_HANDLE;
    SurfaceSize size;
    std::vector<uint32_t> textures;      // the runtime's
    std::vector<uint32_t> framebuffers;  // ours, one per texture
    uint32_t depth = 0;                  // ours
    uint32_t image = 0;                  // acquired this frame
    bool acquired = false;               // and not yet released
  };
  OpenXrEyes() = default;
  bool MakeEye(XrSession session, const XrViewConfigurationView& config, Eye& eye, std::string& why);

  std::array<Eye, 2> eyes_;
  int64_t color_format_ = 0;
  std::array<XrView, 2> views_{Xr<XrView>(XR_TYPE_VIEW), Xr<XrView>(XR_TYPE_VIEW)};
  bool acquired_ = false;
  std::array<XrCompositionLayerProjectionView, 2> layer_views_{};
  XrCompositionLayerProjection layer_ = Xr<XrCompositionLayerProjection>(XR_TYPE_COMPOSITION_LAYER_PROJECTION);
};

// The runtime's view of the room (XR_FB_passthrough), made at the first
// switch-on, drawn under the scene.
class OpenXrPassthrough {
 public:
  OpenXrPassthrough(XrInstance instance, XrSession session);
  ~OpenXrPassthrough();
  // True when passthrough is on afterwards.
  bool Switch(bool on);
  bool on() const { return on_; }
  const XrCompositionLayerPassthroughFB& layer() const { return layer_info_; }

 private:
  XrSession session_;
  PFN_xrCreatePassthroughFB create_ = nullptr;
  PFN_xrDestroyPassthroughFB destroy_ = nullptr;
  PFN_xrPassthroughStartFB start_ = nullptr;
  PFN_xrPassthroughPauseFB pause_ = nullptr;
  PFN_xrCreatePassthroughLayerFB create_layer_ = nullptr;
  PFN_xrDestroyPassthroughLayerFB destroy_layer_ = nullptr;
  PFN_xrPassthroughLayerResumeFB resume_layer_ = nullptr;
  PFN_xrPassthroughLayerPauseFB pause_layer_ = nullptr;
  XrPassthroughFB passthrough_ = XR_NULL_HANDLE;
  XrPassthroughLayerFB layer_ = XR_NULL_HANDLE;
  XrCompositionLayerPassthroughFB layer_info_ =
      Xr<XrCompositionLayerPassthroughFB>(XR_TYPE_COMPOSITION_LAYER_PASSTHROUGH_FB);
  bool on_ = false;
};

struct Ombrell_OculusVRManager::Runtime {
  XrInstance instance = XR_NULL_HANDLE;
  XrSystemId system = XR_NULL_SYSTEM_ID;
  std::string system_name;
  bool opengl_offered = false, egl_offered = false, passthrough_offered = false, color_space_offered = false;
  bool native_quest_color_space = false;  // the runtime calls the display's colours the first standalone's
  XrActionSet action_set = XR_NULL_HANDLE;
  XrAction trigger = XR_NULL_HANDLE, grip = XR_NULL_HANDLE, thumbstick = XR_NULL_HANDLE;
  XrAction primary = XR_NULL_HANDLE, secondary = XR_NULL_HANDLE, stylus = XR_NULL_HANDLE;
  XrAction hand_pose = XR_NULL_HANDLE, haptic = XR_NULL_HANDLE;
  std::array<XrPath, 2> hand_paths{};
  XrSession session = XR_NULL_HANDLE;
  XrSessionState state = XR_SESSION_STATE_UNKNOWN;
  bool running = false;
  bool exit_requested = false;
  XrSpace stage = XR_NULL_HANDLE;  // the play area; local when the runtime has no stage
  XrSpace view = XR_NULL_HANDLE;
  std::array<XrSpace, 2> hand_spaces{XR_NULL_HANDLE, XR_NULL_HANDLE};
  std::unique_ptr<OpenXrEyes> eyes;
  std::unique_ptr<OpenXrPassthrough> passthrough;
  XrFrameState frame = Xr<XrFrameState>(XR_TYPE_FRAME_STATE);
  bool frame_begun = false;
  bool views_located = false;

  ~Runtime();
  void StopRunningSession();
  // Instance and system; the outcome when they cannot be had.
  std::optional<Attempt> MakeInstance();
  XrPath Path(const char* text) const;
  // "xrCreateSession failed: XR_ERROR_LIMIT_REACHED", in the runtime's words.
  std::string Failure(const char* call, XrResult result) const;
  void MakeActions();
  void SuggestBindings();
  // The session on the current OpenGL context (the render backend's), its
  // spaces, the eye images and the display's colour space.
  bool MakeSession(std::string& why);
  void ApplyColorSpace();
  // The session state changes: begin when ready, end when stopping, tear
  // the session down when exiting or lost.
  void PollEvents();
  void DestroySession();

  float Float(XrAction action, int hand) const;
  bool Bool(XrAction action, int hand) const;
  Vec2 Vector(XrAction action, int hand) const;
  bool Connected(int hand) const;
  bool Locate(XrSpace space, Vec3& position, Quat& rotation) const;
};

// The binding of the current GLX context, or null when none is current
// (kept apart: the X headers define words the rest of the code uses).
const void* CurrentGlxSessionBinding();

}  // namespace quillmar
