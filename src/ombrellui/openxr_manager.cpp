/*
 * Runs the VR headset through OpenXR: it sets up the runtime, builds the camera rig and carries
 * poses, input, haptics and eye images between the two. TryHeadsetManager calls TryCreate, which
 * gives a manager only when each setup step has succeeded. From then on BeginFrame polls events,
 * waits for the runtime's frame and moves the rig's nodes, the eye images are acquired and drawn,
 * and EndFrame submits them. The frame_begun flag ties these together: a begun frame has to be
 * ended before the next one starts. A before-render callback begins the frame when nothing else
 * has done so.
 */
#include "ombrellui/openxr_manager.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>

#include "engine/data_error.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/render/render_components.h"
#include "ombrellui/camera_rig.h"
#include "ombrellui/controller.h"
#include "ombrellui/ombrell.h"
#include "ombrellui/openxr_runtime.h"
#include "ombrellui/simple_controller_model.h"

namespace quillmar {
namespace {

std::string Lower(std::string_view text) {
  std::string lower(text);
  // The parameter is unsigned char because std::tolower is undefined for negative values, which a
  // plain char can hold for non-ASCII bytes.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower;
}

}  // namespace

// Matches anywhere in the name and in any case, so "Meta Quest 3" passes. An empty name does not.
bool Ombrell_OculusVRManager::IsSupportedDeviceName(std::string_view name) {
  const std::string lower = Lower(name);
  return lower.find("oculus") != std::string::npos || lower.find("meta") != std::string::npos;
}

// Turns a pulse length into a strength: 400 gives 0.5, 800 and above give 1, and zero or negative
// values give 0.
float Ombrell_OculusVRManager::HapticAmplitude(int durationMicroSec) {
  return std::clamp(static_cast<float>(durationMicroSec) / 800.0f, 0.0f, 1.0f);
}

Ombrell_OculusVRManager::DisplayColorSpace Ombrell_OculusVRManager::ColorSpaceFor(std::string_view system_name,
                                                                                  bool native_quest_color_space) {
  // The first standalone headset names itself "Oculus Quest", on its own and
  // through the PC link alike; its successors add a number or "Pro".
  std::string lower = Lower(system_name);
  while (!lower.empty() && std::isspace(static_cast<unsigned char>(lower.back()))) lower.pop_back();
  // The whole name has to match, not just its start: "Oculus Quest " passes once its trailing
  // space is trimmed, while "Oculus Quest 2" gets Rec709.
  const bool first_standalone = native_quest_color_space || lower == "oculus quest";
  return first_standalone ? DisplayColorSpace::Rec2020 : DisplayColorSpace::Rec709;
}

// Returns null on failure, with the outcome and a detail text in the attempt if the caller passed
// one. The runtime is owned locally until the manager takes it, so an early return also destroys
// it.
std::unique_ptr<Ombrell_OculusVRManager> Ombrell_OculusVRManager::TryCreate(Engine& engine, Attempt* attempt,
                                                                            HeadsetBackend* display) {
  Attempt local;
  Attempt& result = attempt ? *attempt : local;
  // The loader would otherwise explain at length that there is no runtime.
  setenv("XR_LOADER_DEBUG", "none", 0);
  auto runtime = std::make_unique<Runtime>();
  if (std::optional<Attempt> failed = runtime->MakeInstance()) {
    result = *failed;
    return nullptr;
  }
  Log::Info("VR device: " + runtime->system_name);
  if (!IsSupportedDeviceName(runtime->system_name)) {
    if (!runtime->system_name.empty()) Log::Error("Headset device name unsupported: " + runtime->system_name);
    result = {Outcome::UnsupportedDevice, runtime->system_name};
    return nullptr;
  }
  try {
    // OpenXR accepts suggested bindings only until the action sets are attached to a session, so
    // this comes before MakeSession.
    runtime->MakeActions();
    runtime->SuggestBindings();
  } catch (const std::exception& error) {
    result = {Outcome::Failed, error.what()};
    return nullptr;
  }
  std::string why;
  if (!runtime->MakeSession(why)) {
    result = {Outcome::Failed, why};  // the caller says it, once
    return nullptr;
  }
  // Copied now because the runtime is moved into the manager below and can no longer be asked for
  // its name.
  const std::string system_name = runtime->system_name;
  try {
    auto manager =
        std::unique_ptr<Ombrell_OculusVRManager>(new Ombrell_OculusVRManager(engine, std::move(runtime), display));
    result = {Outcome::Ready, system_name};
    return manager;
  } catch (const std::exception& error) {  // the rig's template is missing or broken
    result = {Outcome::Failed, error.what()};
    Log::Error(std::string("OpenXR: ") + error.what());
    return nullptr;
  }
}

// Throws if the rig template cannot be used; TryCreate turns that into a Failed outcome. The
// display is attached last, so it does not get a pointer to a half-built manager.
Ombrell_OculusVRManager::Ombrell_OculusVRManager(Engine& engine, std::unique_ptr<Runtime> runtime,
                                                 HeadsetBackend* display)
    : engine_(engine), runtime_(std::move(runtime)), display_(display) {
  const Template rig_template = engine.resources().LoadTemplate("CameraRigs/OVRCameraRig");
  const OVRCameraRigBuilder* builder = rig_template.root->GetComponent<OVRCameraRigBuilder>();
  if (!builder) throw DataError("CameraRigs/OVRCameraRig.json", "", "no OVRCameraRigBuilder on the root");
  std::array<CameraComponent*, 3> eyes{};
  SceneNode& rig_node = builder->Build(engine, eyes);
  // Entry 0 is not tied to a single eye: the per-eye loops use cameras_[i + 1] for eye i, so eye 0
  // has camera 1 and eye 1 has camera 2.
  for (int i = 0; i < 3; ++i) cameras_[i] = eyes[i];
  OVRCameraRig& rig = *rig_node.GetComponent<OVRCameraRig>();
  rig.EnsureAnchors();
  head_transform = rig.centerEyeAnchor;
  hands_[0] = rig.leftHandAnchor;
  hands_[1] = rig.rightHandAnchor;
  eye_anchors_[0] = rig.leftEyeAnchor;
  eye_anchors_[1] = rig.rightEyeAnchor;
  camerarig_transform = &rig_node;
  FixCameraCullingMask();
  for (int i = 0; i < 2; ++i) {
    default_models_[i] = AddSimpleControllerModel(engine, *hands_[i], ControllerModel::OculusTouch, i);
    // Remembered so that SetPassthrough can restore it after making the eyes clear to transparent.
    eye_clear_alpha_[i] = cameras_[i + 1]->camera.clear_color.a;
  }
  if (runtime_->passthrough_offered) {
    runtime_->passthrough = std::make_unique<OpenXrPassthrough>(runtime_->instance, runtime_->session);
  }
  // The frame's poses come first of everything before rendering.
  frame_id_ = engine_.before_render().Add([this] {
    // If the frame has already been begun it must be left alone, since BeginFrame would first end
    // it with nothing drawn.
    if (!runtime_->frame_begun) BeginFrame();
  });
  if (display_) display_->Attach(this);
}

// Both callbacks capture this manager, so they have to be removed before it goes. An id of 0 means
// the callback was not added, and the display is already null if an exit request detached it.
Ombrell_OculusVRManager::~Ombrell_OculusVRManager() {
  if (display_) display_->Attach(nullptr);
  if (before_render_id_ != 0) engine_.before_render().Remove(before_render_id_);
  if (frame_id_ != 0) engine_.before_render().Remove(frame_id_);
}

// Cameras whose component is gone are skipped, so callers must not rely on a fixed count or
// position. The pointers remain owned by the components.
std::vector<Camera*> Ombrell_OculusVRManager::all_cameras() {
  std::vector<Camera*> cameras;
  for (const Ref<CameraComponent>& eye : cameras_) {
    if (eye) cameras.push_back(&eye->camera);
  }
  return cameras;
}

void Ombrell_OculusVRManager::InitializeControllers() {
  // The id doubles as a flag: a second call adds nothing, so the controllers are not updated twice
  // a frame.
  if (before_render_id_ != 0) return;
  before_render_id_ = engine_.before_render().Add([this] {
    // The rig can be destroyed while the callback stays registered.
    if (!camerarig_transform) return;
    Ombrell::_OnNewPosesApplied();
    UpdateControllerComponentColors();
  });
}

// Both outputs are written even when the result is false, so one of them may be set and the other
// null.
bool Ombrell_OculusVRManager::GetControllerTransforms(SceneNode*& left_tr, SceneNode*& right_tr) {
  left_tr = hands_[0].get();
  right_tr = hands_[1].get();
  return left_tr && right_tr;
}

// Returns false, leaving the state untouched, only for an index other than 0 or 1. With no running
// session or a disconnected hand it returns true with a cleared state, so buttons held before read
// as released.
bool Ombrell_OculusVRManager::UpdateControllerState(Controller& ctrl, ControllerState& state) {
  const int hand = ctrl.index();
  if (hand != 0 && hand != 1) return false;
  state = {};
  if (!runtime_->running || !runtime_->Connected(hand)) return true;
  state.trigger_variable_pressure = runtime_->Float(runtime_->trigger, hand);
  state.touchpad_touched = false;
  state.touchpad_or_joystick_position = runtime_->Vector(runtime_->thumbstick, hand);
  // The threshold itself does not count: the trigger has to go above 0.6, and the grip below above
  // 0.8.
  state.trigger_pressed = state.trigger_variable_pressure > 0.6f;
  state.grip_pressed = runtime_->Float(runtime_->grip, hand) > 0.8f;
  state.touchpad_pressed = runtime_->Bool(runtime_->primary, hand);
  state.menu_pressed = runtime_->Bool(runtime_->secondary, hand);
  state.stylus_pressed = runtime_->Float(runtime_->stylus, hand) > 0.001f;
  return true;
}

void Ombrell_OculusVRManager::HapticPulse(Controller& ctrl, int durationMicroSec) {
  const int hand = ctrl.index();
  if ((hand != 0 && hand != 1) || !runtime_->running) return;
  auto vibration = Xr<XrHapticVibration>(XR_TYPE_HAPTIC_VIBRATION);
  vibration.amplitude = HapticAmplitude(durationMicroSec);
  // The length is the same for each pulse, converted from seconds to nanoseconds; the requested
  // duration only changes the amplitude.
  vibration.duration = static_cast<XrDuration>(kHapticSeconds * 1e9);
  vibration.frequency = XR_FREQUENCY_UNSPECIFIED;
  auto info = Xr<XrHapticActionInfo>(XR_TYPE_HAPTIC_ACTION_INFO);
  info.action = runtime_->haptic;
  info.subactionPath = runtime_->hand_paths[hand];
  xrApplyHapticFeedback(runtime_->session, &info, reinterpret_cast<const XrHapticBaseHeader*>(&vibration));
}

// Gives the width and depth of the stage's bounds, or zero for both when there is no session or
// the call fails.
Vec2 Ombrell_OculusVRManager::GetPlayAreaSize() {
  XrExtent2Df bounds{0, 0};
  if (runtime_->session == XR_NULL_HANDLE ||
      XR_FAILED(xrGetReferenceSpaceBoundsRect(runtime_->session, XR_REFERENCE_SPACE_TYPE_STAGE, &bounds))) {
    return {0, 0};
  }
  return {bounds.width, bounds.height};
}

void Ombrell_OculusVRManager::TrySetDefaultCtrlModelActive(Controller& ctrl, bool active) {
  const int hand = ctrl.index();
  if (hand != 0 && hand != 1) return;
  if (SceneNode* model = default_models_[hand].get()) model->SetActive(active);
}

// Returns the state actually reached, which may differ from the one asked for. The alpha follows
// that state, so a failed switch does not leave the eyes transparent.
bool Ombrell_OculusVRManager::SetPassthrough(bool on) {
  OpenXrPassthrough* passthrough = runtime_->passthrough.get();
  if (!passthrough) return false;
  const bool now_on = passthrough->Switch(on);
  // The scene shows the room where the eyes clear to transparent.
  for (int i = 0; i < 2; ++i) {
    if (CameraComponent* eye = cameras_[i + 1].get()) eye->camera.clear_color.a = now_on ? 0.0f : eye_clear_alpha_[i];
  }
  return now_on;
}

bool Ombrell_OculusVRManager::passthrough_offered() const { return runtime_->passthrough != nullptr; }
bool Ombrell_OculusVRManager::passthrough_on() const { return runtime_->passthrough && runtime_->passthrough->on(); }
bool Ombrell_OculusVRManager::session_running() const { return runtime_->running; }
bool Ombrell_OculusVRManager::exit_requested() const { return runtime_->exit_requested; }

// The runtime counts in nanoseconds: 12500000 becomes 0.0125 seconds. A period of zero or less
// means none is known.
std::optional<double> Ombrell_OculusVRManager::display_period_seconds() const {
  const XrDuration period = runtime_->frame.predictedDisplayPeriod;
  if (period <= 0) return std::nullopt;
  return static_cast<double>(period) * 1e-9;
}

// Returns false only when the runtime has asked to exit. True does not mean that a frame was
// begun: the session may not be running, or waiting may have failed, so the later steps test
// frame_begun themselves.
bool Ombrell_OculusVRManager::BeginFrame() {
  Runtime& rt = *runtime_;
  if (rt.frame_begun) EndFrame();  // the last frame was never drawn: the runtime gets it empty
  rt.PollEvents();
  if (rt.exit_requested) {
    // Clearing the pointer as well keeps later calls and the destructor from detaching the display
    // again.
    if (display_) display_->Attach(nullptr);
    display_ = nullptr;
    return false;
  }
  if (!rt.running) return true;
  auto wait = Xr<XrFrameWaitInfo>(XR_TYPE_FRAME_WAIT_INFO);
  rt.frame = Xr<XrFrameState>(XR_TYPE_FRAME_STATE);
  // Blocks until the runtime wants the next frame and fills in its predicted display time, which
  // PlaceEyes and EndFrame use.
  if (XR_FAILED(xrWaitFrame(rt.session, &wait, &rt.frame))) return true;
  auto begin = Xr<XrFrameBeginInfo>(XR_TYPE_FRAME_BEGIN_INFO);
  rt.frame_begun = XR_SUCCEEDED(xrBeginFrame(rt.session, &begin));

  const XrActiveActionSet active{rt.action_set, XR_NULL_PATH};
  auto sync = Xr<XrActionsSyncInfo>(XR_TYPE_ACTIONS_SYNC_INFO);
  sync.countActiveActionSets = 1;
  sync.activeActionSets = &active;
  // Action values change only on a sync, so this one sets what UpdateControllerState reads during
  // the frame.
  xrSyncActions(rt.session, &sync);

  Vec3 position;
  Quat rotation;
  // When tracking is lost Locate fails and the node keeps its last pose; the hands below behave
  // the same way.
  if (SceneNode* head = head_transform.get(); head && rt.Locate(rt.view, position, rotation)) {
    head->set_local_position(position);
    head->set_local_rotation(rotation);
  }
  for (int i = 0; i < 2; ++i) {
    if (SceneNode* hand = hands_[i].get(); hand && rt.Locate(rt.hand_spaces[i], position, rotation)) {
      hand->set_local_position(position);
      hand->set_local_rotation(rotation);
    }
  }
  PlaceEyes();
  return true;
}

// The eye cameras where the runtime sees the eyes, with its field of view
// and the cameras' own clip planes.
void Ombrell_OculusVRManager::PlaceEyes() {
  // The result is kept because AcquireEyeImages refuses to draw a frame whose views were not
  // located.
  Runtime& rt = *runtime_;
  rt.views_located = rt.eyes && rt.eyes->LocateViews(rt.session, rt.stage, rt.frame.predictedDisplayTime);
  if (!rt.views_located) return;
  for (int i = 0; i < 2; ++i) {
    const XrView& view = rt.eyes->view(i);
    if (SceneNode* anchor = eye_anchors_[i].get()) {
      anchor->set_local_position(EnginePosition(view.pose.position));
      anchor->set_local_rotation(EngineRotation(view.pose.orientation));
    }
    if (CameraComponent* eye = cameras_[i + 1].get()) eye->camera.eye_angles = EngineEyeAngles(view.fov);
  }
}

int Ombrell_OculusVRManager::eye_count() const { return runtime_->eyes ? 2 : 0; }

SurfaceSize Ombrell_OculusVRManager::eye_size(int eye) const {
  return runtime_->eyes && eye >= 0 && eye < 2 ? runtime_->eyes->size(eye) : SurfaceSize{};
}

// False means nothing should be drawn into the eyes, but a begun frame must still be finished with
// EndFrame, which also gives back an image taken by a half-failed Acquire.
bool Ombrell_OculusVRManager::AcquireEyeImages() {
  Runtime& rt = *runtime_;
  if (!rt.eyes || !rt.frame_begun || !rt.frame.shouldRender || !rt.views_located) return false;
  return rt.eyes->Acquire();
}

void Ombrell_OculusVRManager::BindEyeFramebuffer(int eye) {
  if (runtime_->eyes && runtime_->eyes->acquired() && eye >= 0 && eye < 2) runtime_->eyes->Bind(eye);
}

// Does nothing unless a frame was begun, so a second call is harmless. A begun frame is submitted
// even with no layers, because the runtime expects each one to be ended.
void Ombrell_OculusVRManager::EndFrame() {
  Runtime& rt = *runtime_;
  if (!rt.frame_begun) return;
  rt.frame_begun = false;
  std::vector<const XrCompositionLayerBaseHeader*> layers;
  const bool passthrough = rt.passthrough && rt.passthrough->on();
  XrCompositionLayerFlags flags = 0;
  // The room goes under the scene, which covers it by its alpha.
  if (passthrough) flags |= XR_COMPOSITION_LAYER_BLEND_TEXTURE_SOURCE_ALPHA_BIT;
  // Called even when the runtime does not want the frame rendered, so that acquired images are
  // returned. The layer pointers must stay valid until xrEndFrame.
  const XrCompositionLayerProjection* projection = rt.eyes ? rt.eyes->Release(rt.stage, flags) : nullptr;
  if (rt.frame.shouldRender) {
    // Layers are composed in list order, so passthrough has to be added before the scene.
    if (passthrough) layers.push_back(reinterpret_cast<const XrCompositionLayerBaseHeader*>(&rt.passthrough->layer()));
    if (projection) layers.push_back(reinterpret_cast<const XrCompositionLayerBaseHeader*>(projection));
  }
  auto end = Xr<XrFrameEndInfo>(XR_TYPE_FRAME_END_INFO);
  end.displayTime = rt.frame.predictedDisplayTime;
  end.environmentBlendMode = XR_ENVIRONMENT_BLEND_MODE_OPAQUE;
  end.layerCount = static_cast<uint32_t>(layers.size());
  end.layers = layers.data();
  xrEndFrame(rt.session, &end);
}

// Returns null when there is no usable headset. An unforced attempt that finds no runtime or an
// unsupported device adds no warning here; one with outcome Failed does.
std::unique_ptr<OmbrellVRManager> TryHeadsetManager(Engine& engine, HeadsetBackend* display, bool forced) {
  Ombrell_OculusVRManager::Attempt attempt;
  auto headset = Ombrell_OculusVRManager::TryCreate(engine, &attempt, display);
  // A runtime and a headset that answer but give no session are worth a
  // line even when the game falls back on its own; a forced headset always.
  if (!headset && (forced || attempt.outcome == Ombrell_OculusVRManager::Outcome::Failed)) {
    Log::Warning("OpenXR headset not available: " + attempt.detail);
  }
  return headset;
}

}  // namespace quillmar
