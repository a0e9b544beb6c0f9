#pragma once

// A stand-in OpenXR runtime for tests: the loader finds it through a
// manifest named by XR_RUNTIME_JSON and negotiates with it as with any
// runtime. It plays one headset whose tests script it: the session states
// it announces, the poses, the controllers' action states, whether the
// compositor wants a frame. It records what the program asked of it: the
// calls in order, each object's creation and destruction, the frames
// submitted with their layers, the vibrations. The eye images are OpenGL
// textures it makes in the context current at the time.
//
// A test of a program in another process reads what it submitted from
// files instead, and is set up through its environment (see state.cpp).
//
// Tests link the library, so they share its state with the copy the loader
// opens (the same file is loaded once). Only the negotiation function is
// exported: the loader's own entry points keep their names in the tests.

#define XR_USE_GRAPHICS_API_OPENGL
#include <openxr/openxr.h>
#include <openxr/openxr_platform.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// What tests reach of the library; everything else in it stays hidden.
#pragma GCC visibility push(default)
namespace fake_openxr {

struct Config {
  std::string system_name = "Meta Quest 3";
  bool offer_opengl = true;  // XR_KHR_opengl_enable and XR_MNDX_egl_enable
  bool offer_passthrough = true;
  bool offer_color_space = true;
  XrColorSpaceFB native_color_space = XR_COLOR_SPACE_REC2020_FB;
  std::vector<int64_t> formats;  // the swapchain formats, best first; empty: RGBA8 then sRGB RGBA8
  int eye_width = 64, eye_height = 64;
  float half_eye_distance = 0.032f;  // each eye this far from the head, left and right
  XrFovf fov{-0.7f, 0.7f, 0.7f, -0.7f};
  XrPosef head{{0, 0, 0, 1}, {0, 1.6f, 0}};
  XrPosef hands[2] = {{{0, 0, 0, 1}, {-0.2f, 1.2f, -0.4f}}, {{0, 0, 0, 1}, {0.2f, 1.2f, -0.4f}}};
  bool should_render = true;
  XrExtent2Df stage_bounds{3.0f, 2.5f};
  // What xrCreateSession answers once its arguments are right: another
  // program holding the headset, say.
  XrResult session_refusal = XR_SUCCESS;
  // The controllers the player holds; the runtime falls back to the simple
  // controller when the program suggested nothing for these.
  std::string held_profile = "/interaction_profiles/oculus/touch_controller";
};

struct SubmittedFrame {
  std::vector<XrStructureType> layers;  // bottom first
  std::vector<XrCompositionLayerFlags> layer_flags;
  XrEnvironmentBlendMode blend_mode = XR_ENVIRONMENT_BLEND_MODE_OPAQUE;
  // Of the projection layer, when there is one.
  std::vector<XrSwapchain> swapchains;
  std::vector<XrRect2Di> rects;
  std::vector<XrPosef> poses;
};

struct Vibration {
  std::string hand;  // the subaction path
  float amplitude;
  XrDuration duration;
};

struct ObjectEvent {
  bool created;
  std::string kind;  // "instance", "session", "space", "swapchain", ...
  uint64_t id;
};

// Everything back to a fresh runtime.
void Reset();
Config& config();
// A state the runtime announces at the next poll, after those it queued
// itself (IDLE and READY at session creation, SYNCHRONIZED, VISIBLE and
// FOCUSED when it begins, IDLE when it ends).
void AnnounceState(XrSessionState state);
// The runtime asks the session to end for good: STOPPING, then EXITING once
// the program ends the session.
void RequestExit();

// The controllers, by action name and hand ("/user/hand/left").
void SetFloat(const std::string& action, const std::string& hand, float value);
void SetBoolean(const std::string& action, const std::string& hand, bool value);
void SetVector(const std::string& action, const std::string& hand, XrVector2f value);

const std::vector<std::string>& calls();
// Each error answered, as "xrFunction XR_ERROR_...".
const std::vector<std::string>& errors();
// The binding of the last session made: "EGL" or "GLX"; empty when none.
const std::string& session_binding();
const std::vector<ObjectEvent>& objects();
const std::vector<SubmittedFrame>& frames();
const std::vector<Vibration>& vibrations();
XrColorSpaceFB color_space_set();  // XR_COLOR_SPACE_UNMANAGED_FB until set
int64_t swapchain_format(XrSwapchain swapchain);
// The texture of the image last released from a swapchain; 0 when none.
uint32_t released_texture(XrSwapchain swapchain);

}  // namespace fake_openxr
#pragma GCC visibility pop
