#include "ombrellui/openxr_manager.h"

#include <EGL/egl.h>

#define XR_USE_PLATFORM_EGL
#define XR_USE_GRAPHICS_API_OPENGL
#include <openxr/openxr.h>
#include <openxr/openxr_platform.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/data_error.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/render/render_components.h"
#include "ombrellui/camera_rig.h"
#include "ombrellui/controller.h"
#include "ombrellui/ombrell.h"

namespace quillmar {

namespace {

// An OpenXR record of its type with every other field zero.
template <class T>
T Xr(XrStructureType type) {
  T value{};
  value.type = type;
  return value;
}

bool HasExtension(const std::vector<XrExtensionProperties>& extensions, const char* name) {
  return std::any_of(extensions.begin(), extensions.end(),
                     [name](const XrExtensionProperties& e) { return std::strcmp(e.extensionName, name) == 0; });
}

Vec3 ToVec3(const XrVector3f& v) { return {v.x, v.y, v.z}; }
Quat ToQuat(const XrQuaternionf& q) { return {q.w, q.x, q.y, q.z}; }

}  // namespace

// Everything of the runtime, made in this order and destroyed in reverse.
struct Ombrell_OculusVRManager::Runtime {
  XrInstance instance = XR_NULL_HANDLE;
  XrSystemId system = XR_NULL_SYSTEM_ID;
  std::string system_name;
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
  bool passthrough_offered = false;
  XrFrameState frame = Xr<XrFrameState>(XR_TYPE_FRAME_STATE);
  bool frame_begun = false;

  ~Runtime() {
    for (XrSpace space : hand_spaces) {
      if (space != XR_NULL_HANDLE) xrDestroySpace(space);
    }
    if (view != XR_NULL_HANDLE) xrDestroySpace(view);
    if (stage != XR_NULL_HANDLE) xrDestroySpace(stage);
    if (session != XR_NULL_HANDLE) {
      if (running) xrEndSession(session);
      xrDestroySession(session);
    }
    if (action_set != XR_NULL_HANDLE) xrDestroyActionSet(action_set);  // its actions go with it
    if (instance != XR_NULL_HANDLE) xrDestroyInstance(instance);
  }

  XrPath Path(const char* text) const {
    XrPath path = XR_NULL_PATH;
    xrStringToPath(instance, text, &path);
    return path;
  }

  XrAction MakeAction(const char* name, const char* localized, XrActionType type) {
    auto info = Xr<XrActionCreateInfo>(XR_TYPE_ACTION_CREATE_INFO);
    std::strncpy(info.actionName, name, XR_MAX_ACTION_NAME_SIZE - 1);
    std::strncpy(info.localizedActionName, localized, XR_MAX_LOCALIZED_ACTION_NAME_SIZE - 1);
    info.actionType = type;
    info.countSubactionPaths = 2;
    info.subactionPaths = hand_paths.data();
    XrAction action = XR_NULL_HANDLE;
    if (XR_FAILED(xrCreateAction(action_set, &info, &action))) throw std::runtime_error(std::string("xrCreateAction ") + name);
    return action;
  }

  void MakeActions() {
    auto set_info = Xr<XrActionSetCreateInfo>(XR_TYPE_ACTION_SET_CREATE_INFO);
    std::strcpy(set_info.actionSetName, "ombrellui");
    std::strcpy(set_info.localizedActionSetName, "Controllers");
    if (XR_FAILED(xrCreateActionSet(instance, &set_info, &action_set))) throw std::runtime_error("xrCreateActionSet");
    hand_paths = {Path("/user/hand/left"), Path("/user/hand/right")};
    trigger = MakeAction("trigger", "Trigger", XR_ACTION_TYPE_FLOAT_INPUT);
    grip = MakeAction("grip", "Grip", XR_ACTION_TYPE_FLOAT_INPUT);
    thumbstick = MakeAction("thumbstick", "Thumbstick", XR_ACTION_TYPE_VECTOR2F_INPUT);
    primary = MakeAction("primary", "Primary button", XR_ACTION_TYPE_BOOLEAN_INPUT);
    secondary = MakeAction("secondary", "Secondary button", XR_ACTION_TYPE_BOOLEAN_INPUT);
    stylus = MakeAction("stylus", "Stylus", XR_ACTION_TYPE_FLOAT_INPUT);
    hand_pose = MakeAction("hand_pose", "Hand pose", XR_ACTION_TYPE_POSE_INPUT);
    haptic = MakeAction("haptic", "Vibration", XR_ACTION_TYPE_VIBRATION_OUTPUT);
  }

  // Bindings for the common controller profiles; a runtime takes the ones it
  // knows, the simple controller being the fallback everyone knows.
  void SuggestBindings() {
    struct Binding {
      XrAction action;
      const char* left;
      const char* right;
    };
    auto suggest = [this](const char* profile, const std::vector<Binding>& bindings) {
      std::vector<XrActionSuggestedBinding> suggested;
      for (const Binding& b : bindings) {
        suggested.push_back({b.action, Path(b.left)});
        suggested.push_back({b.action, Path(b.right)});
      }
      auto info = Xr<XrInteractionProfileSuggestedBinding>(XR_TYPE_INTERACTION_PROFILE_SUGGESTED_BINDING);
      info.interactionProfile = Path(profile);
      info.countSuggestedBindings = static_cast<uint32_t>(suggested.size());
      info.suggestedBindings = suggested.data();
      if (XR_FAILED(xrSuggestInteractionProfileBindings(instance, &info))) {
        Log::Warning(std::string("OpenXR: bindings for ") + profile + " refused");
      }
    };
    const Binding pose{hand_pose, "/user/hand/left/input/aim/pose", "/user/hand/right/input/aim/pose"};
    const Binding vibrate{haptic, "/user/hand/left/output/haptic", "/user/hand/right/output/haptic"};
    suggest("/interaction_profiles/oculus/touch_controller",
            {{trigger, "/user/hand/left/input/trigger/value", "/user/hand/right/input/trigger/value"},
             {grip, "/user/hand/left/input/squeeze/value", "/user/hand/right/input/squeeze/value"},
             {thumbstick, "/user/hand/left/input/thumbstick", "/user/hand/right/input/thumbstick"},
             {primary, "/user/hand/left/input/x/click", "/user/hand/right/input/a/click"},
             {secondary, "/user/hand/left/input/y/click", "/user/hand/right/input/b/click"},
             pose, vibrate});
    suggest("/interaction_profiles/valve/index_controller",
            {{trigger, "/user/hand/left/input/trigger/value", "/user/hand/right/input/trigger/value"},
             {grip, "/user/hand/left/input/squeeze/value", "/user/hand/right/input/squeeze/value"},
             {thumbstick, "/user/hand/left/input/thumbstick", "/user/hand/right/input/thumbstick"},
             {primary, "/user/hand/left/input/a/click", "/user/hand/right/input/a/click"},
             {secondary, "/user/hand/left/input/b/click", "/user/hand/right/input/b/click"},
             pose, vibrate});
    suggest("/interaction_profiles/htc/vive_controller",
            {{trigger, "/user/hand/left/input/trigger/value", "/user/hand/right/input/trigger/value"},
             {grip, "/user/hand/left/input/squeeze/click", "/user/hand/right/input/squeeze/click"},
             {thumbstick, "/user/hand/left/input/trackpad", "/user/hand/right/input/trackpad"},
             {primary, "/user/hand/left/input/trackpad/click", "/user/hand/right/input/trackpad/click"},
             {secondary, "/user/hand/left/input/menu/click", "/user/hand/right/input/menu/click"},
             pose, vibrate});
    suggest("/interaction_profiles/khr/simple_controller",
            {{primary, "/user/hand/left/input/select/click", "/user/hand/right/input/select/click"},
             {secondary, "/user/hand/left/input/menu/click", "/user/hand/right/input/menu/click"},
             pose, vibrate});
  }

  // The session on the current EGL context (the render backend's).
  bool MakeSession(std::string& why) {
    auto binding = Xr<XrGraphicsBindingEGLMNDX>(XR_TYPE_GRAPHICS_BINDING_EGL_MNDX);
    binding.getProcAddress = eglGetProcAddress;
    binding.display = eglGetCurrentDisplay();
    binding.context = eglGetCurrentContext();
    if (binding.context == EGL_NO_CONTEXT) {
      why = "no OpenGL context for the headset session";
      return false;
    }
    EGLint config_id = 0;
    eglQueryContext(binding.display, binding.context, EGL_CONFIG_ID, &config_id);
    const EGLint attributes[] = {EGL_CONFIG_ID, config_id, EGL_NONE};
    EGLint count = 0;
    eglChooseConfig(binding.display, attributes, &binding.config, 1, &count);
    auto info = Xr<XrSessionCreateInfo>(XR_TYPE_SESSION_CREATE_INFO);
    info.next = &binding;
    info.systemId = system;
    if (XR_FAILED(xrCreateSession(instance, &info, &session))) {
      why = "xrCreateSession failed";
      return false;
    }
    auto space = Xr<XrReferenceSpaceCreateInfo>(XR_TYPE_REFERENCE_SPACE_CREATE_INFO);
    space.poseInReferenceSpace.orientation.w = 1;
    space.referenceSpaceType = XR_REFERENCE_SPACE_TYPE_STAGE;
    if (XR_FAILED(xrCreateReferenceSpace(session, &space, &stage))) {
      space.referenceSpaceType = XR_REFERENCE_SPACE_TYPE_LOCAL;
      xrCreateReferenceSpace(session, &space, &stage);
    }
    space.referenceSpaceType = XR_REFERENCE_SPACE_TYPE_VIEW;
    xrCreateReferenceSpace(session, &space, &view);
    for (int i = 0; i < 2; ++i) {
      auto hand = Xr<XrActionSpaceCreateInfo>(XR_TYPE_ACTION_SPACE_CREATE_INFO);
      hand.action = hand_pose;
      hand.subactionPath = hand_paths[i];
      hand.poseInActionSpace.orientation.w = 1;
      xrCreateActionSpace(session, &hand, &hand_spaces[i]);
    }
    auto attach = Xr<XrSessionActionSetsAttachInfo>(XR_TYPE_SESSION_ACTION_SETS_ATTACH_INFO);
    attach.countActionSets = 1;
    attach.actionSets = &action_set;
    if (XR_FAILED(xrAttachSessionActionSets(session, &attach))) {
      why = "xrAttachSessionActionSets failed";
      return false;
    }
    return true;
  }

  // The standard lifecycle: begin when ready, end when stopping, leave when
  // exiting or the session is lost.
  void PollEvents() {
    auto event = Xr<XrEventDataBuffer>(XR_TYPE_EVENT_DATA_BUFFER);
    while (xrPollEvent(instance, &event) == XR_SUCCESS) {
      if (event.type == XR_TYPE_EVENT_DATA_SESSION_STATE_CHANGED) {
        const auto& changed = reinterpret_cast<const XrEventDataSessionStateChanged&>(event);
        state = changed.state;
        if (state == XR_SESSION_STATE_READY && !running) {
          auto begin = Xr<XrSessionBeginInfo>(XR_TYPE_SESSION_BEGIN_INFO);
          begin.primaryViewConfigurationType = XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO;
          running = XR_SUCCEEDED(xrBeginSession(session, &begin));
        } else if (state == XR_SESSION_STATE_STOPPING && running) {
          xrEndSession(session);
          running = false;
        } else if (state == XR_SESSION_STATE_EXITING || state == XR_SESSION_STATE_LOSS_PENDING) {
          exit_requested = true;
        }
      } else if (event.type == XR_TYPE_EVENT_DATA_INSTANCE_LOSS_PENDING) {
        exit_requested = true;
      }
      event = Xr<XrEventDataBuffer>(XR_TYPE_EVENT_DATA_BUFFER);
    }
  }

  float Float(XrAction action, int hand) const {
    auto info = Xr<XrActionStateGetInfo>(XR_TYPE_ACTION_STATE_GET_INFO);
    info.action = action;
    info.subactionPath = hand_paths[hand];
    auto value = Xr<XrActionStateFloat>(XR_TYPE_ACTION_STATE_FLOAT);
    if (XR_FAILED(xrGetActionStateFloat(session, &info, &value)) || !value.isActive) return 0;
    return value.currentState;
  }
  bool Bool(XrAction action, int hand) const {
    auto info = Xr<XrActionStateGetInfo>(XR_TYPE_ACTION_STATE_GET_INFO);
    info.action = action;
    info.subactionPath = hand_paths[hand];
    auto value = Xr<XrActionStateBoolean>(XR_TYPE_ACTION_STATE_BOOLEAN);
    if (XR_FAILED(xrGetActionStateBoolean(session, &info, &value)) || !value.isActive) return false;
    return value.currentState == XR_TRUE;
  }
  Vec2 Vector(XrAction action, int hand) const {
    auto info = Xr<XrActionStateGetInfo>(XR_TYPE_ACTION_STATE_GET_INFO);
    info.action = action;
    info.subactionPath = hand_paths[hand];
    auto value = Xr<XrActionStateVector2f>(XR_TYPE_ACTION_STATE_VECTOR2F);
    if (XR_FAILED(xrGetActionStateVector2f(session, &info, &value)) || !value.isActive) return {0, 0};
    return {value.currentState.x, value.currentState.y};
  }
  bool Connected(int hand) const {
    auto info = Xr<XrActionStateGetInfo>(XR_TYPE_ACTION_STATE_GET_INFO);
    info.action = hand_pose;
    info.subactionPath = hand_paths[hand];
    auto value = Xr<XrActionStatePose>(XR_TYPE_ACTION_STATE_POSE);
    return XR_SUCCEEDED(xrGetActionStatePose(session, &info, &value)) && value.isActive;
  }
  bool Locate(XrSpace space, Vec3& position, Quat& rotation) const {
    if (space == XR_NULL_HANDLE) return false;
    auto location = Xr<XrSpaceLocation>(XR_TYPE_SPACE_LOCATION);
    if (XR_FAILED(xrLocateSpace(space, stage, frame.predictedDisplayTime, &location))) return false;
    const XrSpaceLocationFlags needed = XR_SPACE_LOCATION_POSITION_VALID_BIT | XR_SPACE_LOCATION_ORIENTATION_VALID_BIT;
    if ((location.locationFlags & needed) != needed) return false;
    position = ToVec3(location.pose.position);
    rotation = ToQuat(location.pose.orientation);
    return true;
  }
};

bool Ombrell_OculusVRManager::IsSupportedDeviceName(std::string_view name) {
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower.find("oculus") != std::string::npos || lower.find("meta") != std::string::npos;
}

float Ombrell_OculusVRManager::HapticAmplitude(int durationMicroSec) {
  return std::clamp(static_cast<float>(durationMicroSec) / 800.0f, 0.0f, 1.0f);
}

std::unique_ptr<Ombrell_OculusVRManager> Ombrell_OculusVRManager::TryCreate(Engine& engine, Attempt* attempt) {
  Attempt local;
  Attempt& result = attempt ? *attempt : local;
  // The loader would otherwise explain at length that there is no runtime.
  setenv("XR_LOADER_DEBUG", "none", 0);
  auto runtime = std::make_unique<Runtime>();

  uint32_t count = 0;
  std::vector<XrExtensionProperties> extensions;
  if (XR_SUCCEEDED(xrEnumerateInstanceExtensionProperties(nullptr, 0, &count, nullptr))) {
    extensions.assign(count, Xr<XrExtensionProperties>(XR_TYPE_EXTENSION_PROPERTIES));
    xrEnumerateInstanceExtensionProperties(nullptr, count, &count, extensions.data());
  }
  std::vector<const char*> enabled;
  if (HasExtension(extensions, XR_MNDX_EGL_ENABLE_EXTENSION_NAME)) enabled.push_back(XR_MNDX_EGL_ENABLE_EXTENSION_NAME);
  runtime->passthrough_offered = HasExtension(extensions, "XR_FB_passthrough");
  auto info = Xr<XrInstanceCreateInfo>(XR_TYPE_INSTANCE_CREATE_INFO);
  std::strcpy(info.applicationInfo.applicationName, "Quillmar");
  std::strcpy(info.applicationInfo.engineName, "OmbrellUI");
  info.applicationInfo.apiVersion = XR_MAKE_VERSION(1, 0, 0);
  info.enabledExtensionCount = static_cast<uint32_t>(enabled.size());
  info.enabledExtensionNames = enabled.data();
  const XrResult created = xrCreateInstance(&info, &runtime->instance);
  if (created == XR_ERROR_RUNTIME_UNAVAILABLE || created == XR_ERROR_RUNTIME_FAILURE) {
    result = {Outcome::NoRuntime, "no OpenXR runtime"};  // no headset: not worth a message
    return nullptr;
  }
  if (XR_FAILED(created)) {
    result = {Outcome::Failed, "xrCreateInstance failed: " + std::to_string(created)};
    return nullptr;
  }

  auto system_info = Xr<XrSystemGetInfo>(XR_TYPE_SYSTEM_GET_INFO);
  system_info.formFactor = XR_FORM_FACTOR_HEAD_MOUNTED_DISPLAY;
  if (XR_FAILED(xrGetSystem(runtime->instance, &system_info, &runtime->system))) {
    result = {Outcome::NoHeadset, "no headset answers"};
    return nullptr;
  }
  auto properties = Xr<XrSystemProperties>(XR_TYPE_SYSTEM_PROPERTIES);
  xrGetSystemProperties(runtime->instance, runtime->system, &properties);
  runtime->system_name = properties.systemName;
  Log::Info("VR device: " + runtime->system_name);
  if (!IsSupportedDeviceName(runtime->system_name)) {
    if (!runtime->system_name.empty()) Log::Error("Headset device name unsupported: " + runtime->system_name);
    result = {Outcome::UnsupportedDevice, runtime->system_name};
    return nullptr;
  }
  try {
    runtime->MakeActions();
    runtime->SuggestBindings();
  } catch (const std::exception& error) {
    result = {Outcome::Failed, error.what()};
    return nullptr;
  }
  std::string why;
  if (!runtime->MakeSession(why)) {
    result = {Outcome::Failed, why};
    Log::Warning("OpenXR: " + why);
    return nullptr;
  }
  const std::string system_name = runtime->system_name;
  try {
    auto manager = std::unique_ptr<Ombrell_OculusVRManager>(new Ombrell_OculusVRManager(engine, std::move(runtime)));
    result = {Outcome::Ready, system_name};
    return manager;
  } catch (const std::exception& error) {  // the rig's template is missing or broken
    result = {Outcome::Failed, error.what()};
    Log::Error(std::string("OpenXR: ") + error.what());
    return nullptr;
  }
}

Ombrell_OculusVRManager::Ombrell_OculusVRManager(Engine& engine, std::unique_ptr<Runtime> runtime)
    : engine_(engine), runtime_(std::move(runtime)) {
  const Template rig_template = engine.resources().LoadTemplate("CameraRigs/OVRCameraRig");
  const OVRCameraRigBuilder* builder = rig_template.root->GetComponent<OVRCameraRigBuilder>();
  if (!builder) throw DataError("CameraRigs/OVRCameraRig.json", "", "no OVRCameraRigBuilder on the root");
  std::array<CameraComponent*, 3> eyes{};
  SceneNode& rig_node = builder->Build(engine, eyes);
  for (int i = 0; i < 3; ++i) cameras_[i] = eyes[i];
  OVRCameraRig& rig = *rig_node.GetComponent<OVRCameraRig>();
  rig.EnsureAnchors();
  head_transform = rig.centerEyeAnchor;
  hands_[0] = rig.leftHandAnchor;
  hands_[1] = rig.rightHandAnchor;
  camerarig_transform = &rig_node;
  FixCameraCullingMask();
}

Ombrell_OculusVRManager::~Ombrell_OculusVRManager() {
  if (before_render_id_ != 0) engine_.before_render().Remove(before_render_id_);
}

std::vector<Camera*> Ombrell_OculusVRManager::all_cameras() {
  std::vector<Camera*> cameras;
  for (const Ref<CameraComponent>& eye : cameras_) {
    if (eye) cameras.push_back(&eye->camera);
  }
  return cameras;
}

void Ombrell_OculusVRManager::InitializeControllers() {
  if (before_render_id_ != 0) return;
  before_render_id_ = engine_.before_render().Add([this] {
    if (!camerarig_transform) return;
    Ombrell::_OnNewPosesApplied();
    UpdateControllerComponentColors();
  });
}

bool Ombrell_OculusVRManager::GetControllerTransforms(SceneNode*& left_tr, SceneNode*& right_tr) {
  left_tr = hands_[0].get();
  right_tr = hands_[1].get();
  return left_tr && right_tr;
}

bool Ombrell_OculusVRManager::UpdateControllerState(Controller& ctrl, ControllerState& state) {
  const int hand = ctrl.index();
  if (hand != 0 && hand != 1) return false;
  state = {};
  if (!runtime_->running || !runtime_->Connected(hand)) return true;
  state.trigger_variable_pressure = runtime_->Float(runtime_->trigger, hand);
  state.touchpad_touched = false;
  state.touchpad_or_joystick_position = runtime_->Vector(runtime_->thumbstick, hand);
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
  vibration.duration = static_cast<XrDuration>(kHapticSeconds * 1e9);
  vibration.frequency = XR_FREQUENCY_UNSPECIFIED;
  auto info = Xr<XrHapticActionInfo>(XR_TYPE_HAPTIC_ACTION_INFO);
  info.action = runtime_->haptic;
  info.subactionPath = runtime_->hand_paths[hand];
  xrApplyHapticFeedback(runtime_->session, &info, reinterpret_cast<const XrHapticBaseHeader*>(&vibration));
}

Vec2 Ombrell_OculusVRManager::GetPlayAreaSize() {
  XrExtent2Df bounds{0, 0};
  if (XR_FAILED(xrGetReferenceSpaceBoundsRect(runtime_->session, XR_REFERENCE_SPACE_TYPE_STAGE, &bounds))) return {0, 0};
  return {bounds.width, bounds.height};
}

bool Ombrell_OculusVRManager::BeginFrame() {
  Runtime& rt = *runtime_;
  rt.PollEvents();
  if (rt.exit_requested) return false;
  if (!rt.running) return true;
  auto wait = Xr<XrFrameWaitInfo>(XR_TYPE_FRAME_WAIT_INFO);
  rt.frame = Xr<XrFrameState>(XR_TYPE_FRAME_STATE);
  if (XR_FAILED(xrWaitFrame(rt.session, &wait, &rt.frame))) return true;
  auto begin = Xr<XrFrameBeginInfo>(XR_TYPE_FRAME_BEGIN_INFO);
  rt.frame_begun = XR_SUCCEEDED(xrBeginFrame(rt.session, &begin));

  const XrActiveActionSet active{rt.action_set, XR_NULL_PATH};
  auto sync = Xr<XrActionsSyncInfo>(XR_TYPE_ACTIONS_SYNC_INFO);
  sync.countActiveActionSets = 1;
  sync.activeActionSets = &active;
  xrSyncActions(rt.session, &sync);

  Vec3 position;
  Quat rotation;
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
  return true;
}

void Ombrell_OculusVRManager::EndFrame() {
  Runtime& rt = *runtime_;
  if (!rt.frame_begun) return;
  rt.frame_begun = false;
  auto end = Xr<XrFrameEndInfo>(XR_TYPE_FRAME_END_INFO);
  end.displayTime = rt.frame.predictedDisplayTime;
  end.environmentBlendMode = XR_ENVIRONMENT_BLEND_MODE_OPAQUE;
  end.layerCount = 0;  // the eye images go in as a projection layer once the render backend has them
  xrEndFrame(rt.session, &end);
}

std::unique_ptr<OmbrellVRManager> TryHeadsetManager(Engine& engine) {
  Ombrell_OculusVRManager::Attempt attempt;
  return Ombrell_OculusVRManager::TryCreate(engine, &attempt);
}

}  // namespace quillmar
