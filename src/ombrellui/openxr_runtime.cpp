/*
 * Starts, runs and ends the exchange with an OpenXR runtime, and turns its coordinates into the
 * engine's. The steps build on one another: MakeInstance finds the headset, MakeActions and
 * SuggestBindings describe the controllers, and MakeSession attaches that description to a
 * session. PollEvents then moves the session between running and stopped, which decides whether
 * DestroySession must first wind down the frame loop. The input readers and Locate ask the live
 * session, Locate at the predicted display time of the last frame waited for. Handles left by a
 * step that failed stay in the fields, where the destructor finds them.
 */
#include "ombrellui/openxr_runtime.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include "engine/log.h"

namespace quillmar {
namespace {

// The names are character arrays inside the records, so they are compared by content and not by
// address.
bool HasExtension(const std::vector<XrExtensionProperties>& extensions, const char* name) {
  return std::any_of(extensions.begin(), extensions.end(),
                     [name](const XrExtensionProperties& e) { return std::strcmp(e.extensionName, name) == 0; });
}

}  // namespace

// A hand half a metre ahead at (0.2, 1.1, -0.5) becomes (0.2, 1.1, 0.5), still ahead and still to
// the right.
Vec3 EnginePosition(const XrVector3f& v) { return {v.x, v.y, -v.z}; }
// Mirroring z reverses turns about x and y and keeps those about z. A quarter turn to the left is
// w 0.707, y 0.707 in OpenXR and becomes w 0.707, y -0.707, which takes the engine's forward +z to
// -x, left again. Note that w comes first in the result.
Quat EngineRotation(const XrQuaternionf& q) { return {q.w, -q.x, -q.y, q.z}; }
Camera::EyeAngles EngineEyeAngles(const XrFovf& fov) {
  return {fov.angleLeft, fov.angleRight, fov.angleUp, fov.angleDown};
}

Ombrell_OculusVRManager::Runtime::~Runtime() {
  // The session goes before the action set and the instance it was made from. Null handles are
  // skipped, so this also serves a start that broke off halfway.
  DestroySession();
  if (action_set != XR_NULL_HANDLE) xrDestroyActionSet(action_set);  // its actions go with it
  if (instance != XR_NULL_HANDLE) xrDestroyInstance(instance);
}

// A session the game leaves on its own: the frame it began is handed in
// empty, the runtime is asked to stop and, while the frame loop goes on with
// empty frames, says so (STOPPING), after which the session may end. A
// runtime that does not answer within a second gets the session destroyed as
// it is, which is allowed in any state.
void Ombrell_OculusVRManager::Runtime::StopRunningSession() {
  // With no layers set the frame shows nothing, but the runtime still wants a valid blend mode and
  // the display time of the very frame being ended.
  auto empty_frame = Xr<XrFrameEndInfo>(XR_TYPE_FRAME_END_INFO);
  empty_frame.environmentBlendMode = XR_ENVIRONMENT_BLEND_MODE_OPAQUE;
  if (frame_begun) {
    empty_frame.displayTime = frame.predictedDisplayTime;
    xrEndFrame(session, &empty_frame);
    frame_begun = false;
  }
  // If the request is refused, no STOPPING will follow from it, so waiting would be pointless;
  // DestroySession goes on to destroy the session as it is.
  if (XR_FAILED(xrRequestExitSession(session))) return;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  // Each round first drains the events and then hands in one empty frame, because the runtime may
  // need the frame loop to advance before it reports STOPPING. xrWaitFrame paces the rounds, so
  // this is no busy loop. The deadline is tested between rounds only.
  while (running && std::chrono::steady_clock::now() < deadline) {
    auto event = Xr<XrEventDataBuffer>(XR_TYPE_EVENT_DATA_BUFFER);
    while (xrPollEvent(instance, &event) == XR_SUCCESS) {
      if (event.type == XR_TYPE_EVENT_DATA_SESSION_STATE_CHANGED) {
        state = reinterpret_cast<const XrEventDataSessionStateChanged&>(event).state;
        if (state == XR_SESSION_STATE_STOPPING && running) {
          xrEndSession(session);
          running = false;
        }
      }
      // The poll overwrote the type with that of the event, and the next poll needs a record
      // marked as an empty buffer again.
      event = Xr<XrEventDataBuffer>(XR_TYPE_EVENT_DATA_BUFFER);
    }
    // Once the session has ended, frame calls on it would be errors, so the loop is left before
    // the next wait.
    if (!running) break;
    auto wait = Xr<XrFrameWaitInfo>(XR_TYPE_FRAME_WAIT_INFO);
    frame = Xr<XrFrameState>(XR_TYPE_FRAME_STATE);
    if (XR_FAILED(xrWaitFrame(session, &wait, &frame))) break;
    auto begin = Xr<XrFrameBeginInfo>(XR_TYPE_FRAME_BEGIN_INFO);
    if (XR_FAILED(xrBeginFrame(session, &begin))) break;
    empty_frame.displayTime = frame.predictedDisplayTime;
    xrEndFrame(session, &empty_frame);
  }
}

void Ombrell_OculusVRManager::Runtime::DestroySession() {
  // Must come first: winding down still needs the session and its frame state, and it polls events
  // through the instance.
  if (session != XR_NULL_HANDLE && running) StopRunningSession();
  // Passthrough, eye images and spaces belong to the session and are released while it still
  // exists. Each handle is nulled afterwards, so a second call, as from the destructor after
  // PollEvents, finds nothing left to do.
  passthrough.reset();
  eyes.reset();
  for (auto space = hand_spaces.rbegin(); space != hand_spaces.rend(); ++space) {
    if (*space != XR_NULL_HANDLE) xrDestroySpace(*space);
    *space = XR_NULL_HANDLE;
  }
  if (view != XR_NULL_HANDLE) xrDestroySpace(view);
  if (stage != XR_NULL_HANDLE) xrDestroySpace(stage);
  view = stage = XR_NULL_HANDLE;
  if (session != XR_NULL_HANDLE) xrDestroySession(session);
  session = XR_NULL_HANDLE;
  running = false;
  frame_begun = false;
}

std::optional<Ombrell_OculusVRManager::Attempt> Ombrell_OculusVRManager::Runtime::MakeInstance() {
  uint32_t count = 0;
  std::vector<XrExtensionProperties> extensions;
  // Asked twice, first for the count and then for the records. Each record must carry its type
  // before the runtime fills it. If the first call fails the list stays empty, and every extension
  // counts as not offered.
  if (XR_SUCCEEDED(xrEnumerateInstanceExtensionProperties(nullptr, 0, &count, nullptr))) {
    extensions.assign(count, Xr<XrExtensionProperties>(XR_TYPE_EXTENSION_PROPERTIES));
    xrEnumerateInstanceExtensionProperties(nullptr, count, &count, extensions.data());
  }
  std::vector<const char*> enabled;
  // Enabling an extension the runtime lacks would make xrCreateInstance fail, so only offered ones
  // are requested, and the answer is kept for the later steps that depend on it.
  auto take = [&](const char* name) {
    const bool offered = HasExtension(extensions, name);
    if (offered) enabled.push_back(name);
    return offered;
  };
  opengl_offered = take(XR_KHR_OPENGL_ENABLE_EXTENSION_NAME);
  egl_offered = take(XR_MNDX_EGL_ENABLE_EXTENSION_NAME);
  passthrough_offered = take(XR_FB_PASSTHROUGH_EXTENSION_NAME);
  color_space_offered = take(XR_FB_COLOR_SPACE_EXTENSION_NAME);
  auto info = Xr<XrInstanceCreateInfo>(XR_TYPE_INSTANCE_CREATE_INFO);
  std::strcpy(info.applicationInfo.applicationName, "Quillmar");
  std::strcpy(info.applicationInfo.engineName, "OmbrellUI");
  info.applicationInfo.apiVersion = XR_MAKE_VERSION(1, 0, 0);
  info.enabledExtensionCount = static_cast<uint32_t>(enabled.size());
  info.enabledExtensionNames = enabled.data();
  const XrResult created = xrCreateInstance(&info, &instance);
  // These two results are told apart from other failures because a machine without a working
  // runtime is an ordinary case, while the rest are reported with their number.
  if (created == XR_ERROR_RUNTIME_UNAVAILABLE || created == XR_ERROR_RUNTIME_FAILURE) {
    return Attempt{Outcome::NoRuntime, "no OpenXR runtime"};  // no headset: not worth a message
  }
  if (XR_FAILED(created)) return Attempt{Outcome::Failed, "xrCreateInstance failed: " + std::to_string(created)};

  auto system_info = Xr<XrSystemGetInfo>(XR_TYPE_SYSTEM_GET_INFO);
  system_info.formFactor = XR_FORM_FACTOR_HEAD_MOUNTED_DISPLAY;
  if (XR_FAILED(xrGetSystem(instance, &system_info, &system))) return Attempt{Outcome::NoHeadset, "no headset answers"};
  auto properties = Xr<XrSystemProperties>(XR_TYPE_SYSTEM_PROPERTIES);
  auto colors = Xr<XrSystemColorSpacePropertiesFB>(XR_TYPE_SYSTEM_COLOR_SPACE_PROPERTIES_FB);
  // The colour record is chained only when its extension was enabled. Otherwise it stays zeroed,
  // and the test below does not read it.
  if (color_space_offered) properties.next = &colors;
  xrGetSystemProperties(instance, system, &properties);
  system_name = properties.systemName;
  native_quest_color_space = color_space_offered && colors.colorSpace == XR_COLOR_SPACE_QUEST_FB;
  // No attempt returned means success; the caller gets an outcome only when the start has to end
  // here.
  return std::nullopt;
}

std::string Ombrell_OculusVRManager::Runtime::Failure(const char* call, XrResult result) const {
  char name[XR_MAX_RESULT_STRING_SIZE] = {};
  // The runtime's own name for the result is preferred. If it cannot give one, the number stands
  // in, as in "xrCreateSession failed: -10".
  if (XR_FAILED(xrResultToString(instance, result, name))) return std::string(call) + " failed: " + std::to_string(result);
  return std::string(call) + " failed: " + name;
}

// Text the runtime rejects yields XR_NULL_PATH, with no error raised here.
XrPath Ombrell_OculusVRManager::Runtime::Path(const char* text) const {
  XrPath path = XR_NULL_PATH;
  xrStringToPath(instance, text, &path);
  return path;
}

void Ombrell_OculusVRManager::Runtime::MakeActions() {
  auto set_info = Xr<XrActionSetCreateInfo>(XR_TYPE_ACTION_SET_CREATE_INFO);
  std::strcpy(set_info.actionSetName, "ombrellui");
  std::strcpy(set_info.localizedActionSetName, "Controllers");
  if (XR_FAILED(xrCreateActionSet(instance, &set_info, &action_set))) throw std::runtime_error("xrCreateActionSet");
  // Filled before the first action is made, because every action lists both paths. One action thus
  // serves both hands, and the readers pick the hand by index, 0 for left and 1 for right.
  hand_paths = {Path("/user/hand/left"), Path("/user/hand/right")};
  auto make = [this](const char* name, const char* localized, XrActionType type) {
    auto info = Xr<XrActionCreateInfo>(XR_TYPE_ACTION_CREATE_INFO);
    // The record starts zeroed and the copy stops one short of the array, so a name that is too
    // long is cut but still terminated.
    std::strncpy(info.actionName, name, XR_MAX_ACTION_NAME_SIZE - 1);
    std::strncpy(info.localizedActionName, localized, XR_MAX_LOCALIZED_ACTION_NAME_SIZE - 1);
    info.actionType = type;
    info.countSubactionPaths = 2;
    info.subactionPaths = hand_paths.data();
    XrAction action = XR_NULL_HANDLE;
    // An action that cannot be made ends the setup with an exception, so callers of MakeActions
    // must be ready to catch it. The actions made before it go with the action set.
    if (XR_FAILED(xrCreateAction(action_set, &info, &action))) throw std::runtime_error(std::string("xrCreateAction ") + name);
    return action;
  };
  trigger = make("trigger", "Trigger", XR_ACTION_TYPE_FLOAT_INPUT);
  grip = make("grip", "Grip", XR_ACTION_TYPE_FLOAT_INPUT);
  thumbstick = make("thumbstick", "Thumbstick", XR_ACTION_TYPE_VECTOR2F_INPUT);
  primary = make("primary", "Primary button", XR_ACTION_TYPE_BOOLEAN_INPUT);
  secondary = make("secondary", "Secondary button", XR_ACTION_TYPE_BOOLEAN_INPUT);
  stylus = make("stylus", "Stylus", XR_ACTION_TYPE_FLOAT_INPUT);
  hand_pose = make("hand_pose", "Hand pose", XR_ACTION_TYPE_POSE_INPUT);
  haptic = make("haptic", "Vibration", XR_ACTION_TYPE_VIBRATION_OUTPUT);
}

// Bindings for the common controller profiles; a runtime takes the ones it
// knows, the simple controller being the fallback everyone knows.
void Ombrell_OculusVRManager::Runtime::SuggestBindings() {
  struct Binding {
    XrAction action;
    const char* left;
    const char* right;
  };
  // Each binding becomes two suggestions, one per hand, so the seven bindings of the first profile
  // send fourteen. A refused profile is only logged, and the others are still suggested. All of
  // this must happen before MakeSession attaches the action set, since OpenXR takes no suggestions
  // after that.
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
  // The face buttons differ by hand here: primary is X on the left and A on the right, secondary
  // is Y and B.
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
  // This controller has no thumbstick and no analogue grip. The trackpad takes the stick's place,
  // its click acts as the primary button, and the grip click feeds a float action, which the
  // runtime turns into 0 or 1.
  suggest("/interaction_profiles/htc/vive_controller",
          {{trigger, "/user/hand/left/input/trigger/value", "/user/hand/right/input/trigger/value"},
           {grip, "/user/hand/left/input/squeeze/click", "/user/hand/right/input/squeeze/click"},
           {thumbstick, "/user/hand/left/input/trackpad", "/user/hand/right/input/trackpad"},
           {primary, "/user/hand/left/input/trackpad/click", "/user/hand/right/input/trackpad/click"},
           {secondary, "/user/hand/left/input/menu/click", "/user/hand/right/input/menu/click"},
           pose, vibrate});
  // With no trigger, grip or stick bound in this profile, Float gives 0 and Vector gives (0, 0)
  // for them, while the two buttons, the pose and the vibration still work.
  suggest("/interaction_profiles/khr/simple_controller",
          {{primary, "/user/hand/left/input/select/click", "/user/hand/right/input/select/click"},
           {secondary, "/user/hand/left/input/menu/click", "/user/hand/right/input/menu/click"},
           pose, vibrate});
}

bool Ombrell_OculusVRManager::Runtime::MakeSession(std::string& why) {
  if (!opengl_offered) {
    why = "the runtime offers no OpenGL";
    return false;
  }
  // The runtime checks that its OpenGL needs were asked for before a session.
  PFN_xrGetOpenGLGraphicsRequirementsKHR requirements_of = nullptr;
  // An extension function is not exported by the loader and has to be fetched; the pointer stays
  // null if that fails, which the test below catches.
  xrGetInstanceProcAddr(instance, "xrGetOpenGLGraphicsRequirementsKHR",
                        reinterpret_cast<PFN_xrVoidFunction*>(&requirements_of));
  auto requirements = Xr<XrGraphicsRequirementsOpenGLKHR>(XR_TYPE_GRAPHICS_REQUIREMENTS_OPENGL_KHR);
  if (!requirements_of || XR_FAILED(requirements_of(instance, system, &requirements))) {
    why = "the runtime's OpenGL requirements are unknown";
    return false;
  }
  // Packed versions put the major number in the highest bits, so they compare as plain integers: a
  // minimum of 3.3 passes, one of 4.0 is refused.
  if (requirements.minApiVersionSupported > XR_MAKE_VERSION(3, 3, 0)) {
    why = "the runtime needs a newer OpenGL than 3.3";
    return false;
  }

  // Declared outside the branch because `binding` may point at it until xrCreateSession has read
  // it.
  auto egl = Xr<XrGraphicsBindingEGLMNDX>(XR_TYPE_GRAPHICS_BINDING_EGL_MNDX);
  const void* binding = nullptr;
  // The kind of context current on this thread decides the binding. EGL is tried first, and GLX is
  // asked only when no EGL context is current.
  if (eglGetCurrentContext() != EGL_NO_CONTEXT) {
    if (!egl_offered) {
      why = "the runtime cannot share an EGL context";
      return false;
    }
    egl.getProcAddress = eglGetProcAddress;
    egl.display = eglGetCurrentDisplay();
    egl.context = eglGetCurrentContext();
    // The binding wants the configuration's handle, but a context only tells its number. Choosing
    // by EGL_CONFIG_ID matches that one configuration and ignores other criteria.
    EGLint config_id = 0;
    eglQueryContext(egl.display, egl.context, EGL_CONFIG_ID, &config_id);
    const EGLint attributes[] = {EGL_CONFIG_ID, config_id, EGL_NONE};
    EGLint count = 0;
    eglChooseConfig(egl.display, attributes, &egl.config, 1, &count);
    binding = &egl;
  } else {
    binding = CurrentGlxSessionBinding();
  }
  if (!binding) {
    why = "no OpenGL context for the headset session";
    return false;
  }
  auto info = Xr<XrSessionCreateInfo>(XR_TYPE_SESSION_CREATE_INFO);
  info.next = binding;
  info.systemId = system;
  if (const XrResult created = xrCreateSession(instance, &info, &session); XR_FAILED(created)) {
    // Kept null so that DestroySession does not touch a session that was never made.
    session = XR_NULL_HANDLE;
    why = Failure("xrCreateSession", created);
    return false;
  }
  auto space = Xr<XrReferenceSpaceCreateInfo>(XR_TYPE_REFERENCE_SPACE_CREATE_INFO);
  // A zeroed quaternion is no valid rotation; w = 1 makes it the identity, so the space sits
  // exactly on the reference. The same holds for the hand spaces below.
  space.poseInReferenceSpace.orientation.w = 1;
  space.referenceSpaceType = XR_REFERENCE_SPACE_TYPE_STAGE;
  // The stage has its origin on the floor of the play area. A runtime without one gives the local
  // space, and the rest of the code uses `stage` for either.
  if (XR_FAILED(xrCreateReferenceSpace(session, &space, &stage))) {
    space.referenceSpaceType = XR_REFERENCE_SPACE_TYPE_LOCAL;
    xrCreateReferenceSpace(session, &space, &stage);
  }
  space.referenceSpaceType = XR_REFERENCE_SPACE_TYPE_VIEW;
  xrCreateReferenceSpace(session, &space, &view);
  for (int i = 0; i < 2; ++i) {
    auto hand = Xr<XrActionSpaceCreateInfo>(XR_TYPE_ACTION_SPACE_CREATE_INFO);
    hand.action = hand_pose;
    // Both spaces come from the same pose action; the subaction path ties each to one hand.
    hand.subactionPath = hand_paths[i];
    hand.poseInActionSpace.orientation.w = 1;
    xrCreateActionSpace(session, &hand, &hand_spaces[i]);
  }
  // Attaching freezes the action set and can be done once per session, so all actions and
  // suggestions must be complete by now. On a failure from here on, the session and its spaces
  // remain for DestroySession to release.
  auto attach = Xr<XrSessionActionSetsAttachInfo>(XR_TYPE_SESSION_ACTION_SETS_ATTACH_INFO);
  attach.countActionSets = 1;
  attach.actionSets = &action_set;
  if (const XrResult attached = xrAttachSessionActionSets(session, &attach); XR_FAILED(attached)) {
    why = Failure("xrAttachSessionActionSets", attached);
    return false;
  }
  eyes = OpenXrEyes::Create(instance, system, session, why);
  if (!eyes) return false;
  ApplyColorSpace();
  return true;
}

// A missing extension, function or colour space leaves the display as it is. None of these cases
// stops the session.
void Ombrell_OculusVRManager::Runtime::ApplyColorSpace() {
  if (!color_space_offered) return;
  PFN_xrEnumerateColorSpacesFB enumerate = nullptr;
  PFN_xrSetColorSpaceFB set = nullptr;
  xrGetInstanceProcAddr(instance, "xrEnumerateColorSpacesFB", reinterpret_cast<PFN_xrVoidFunction*>(&enumerate));
  xrGetInstanceProcAddr(instance, "xrSetColorSpaceFB", reinterpret_cast<PFN_xrVoidFunction*>(&set));
  if (!enumerate || !set) return;
  const XrColorSpaceFB wanted = ColorSpaceFor(system_name, native_quest_color_space) == DisplayColorSpace::Rec2020
                                    ? XR_COLOR_SPACE_REC2020_FB
                                    : XR_COLOR_SPACE_REC709_FB;
  uint32_t count = 0;
  if (XR_FAILED(enumerate(session, 0, &count, nullptr))) return;
  std::vector<XrColorSpaceFB> offered(count);
  enumerate(session, count, &count, offered.data());
  // The wanted space is set only if the runtime lists it, since choosing an unlisted one would be
  // an error.
  if (std::find(offered.begin(), offered.end(), wanted) == offered.end()) {
    Log::Warning("OpenXR: the display's colour space cannot be chosen");
    return;
  }
  set(session, wanted);
}

void Ombrell_OculusVRManager::Runtime::PollEvents() {
  auto event = Xr<XrEventDataBuffer>(XR_TYPE_EVENT_DATA_BUFFER);
  // An empty queue answers XR_EVENT_UNAVAILABLE, which is itself a success code. The comparison
  // must therefore be with XR_SUCCESS; a mere test for success would never leave the loop.
  while (instance != XR_NULL_HANDLE && xrPollEvent(instance, &event) == XR_SUCCESS) {
    if (event.type == XR_TYPE_EVENT_DATA_SESSION_STATE_CHANGED) {
      const auto& changed = reinterpret_cast<const XrEventDataSessionStateChanged&>(event);
      state = changed.state;
      // OpenXR allows xrBeginSession only in the READY state. If it fails, `running` stays false.
      if (state == XR_SESSION_STATE_READY && !running && session != XR_NULL_HANDLE) {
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
    // As in StopRunningSession, the buffer's type must be restored before each poll.
    event = Xr<XrEventDataBuffer>(XR_TYPE_EVENT_DATA_BUFFER);
  }
  // Done after the queue is drained, because DestroySession may poll events itself when the
  // session still runs. The flag is not cleared here, so later calls come this way again and find
  // the handles already null.
  if (exit_requested) DestroySession();
}

// The value is the one from the last sync of the actions. An action with no active source, such as
// a controller that is switched off, reads as 0, and so does a failed call; Bool and Vector
// likewise answer with false and (0, 0).
float Ombrell_OculusVRManager::Runtime::Float(XrAction action, int hand) const {
  auto info = Xr<XrActionStateGetInfo>(XR_TYPE_ACTION_STATE_GET_INFO);
  info.action = action;
  info.subactionPath = hand_paths[hand];
  auto value = Xr<XrActionStateFloat>(XR_TYPE_ACTION_STATE_FLOAT);
  if (XR_FAILED(xrGetActionStateFloat(session, &info, &value)) || !value.isActive) return 0;
  return value.currentState;
}

bool Ombrell_OculusVRManager::Runtime::Bool(XrAction action, int hand) const {
  auto info = Xr<XrActionStateGetInfo>(XR_TYPE_ACTION_STATE_GET_INFO);
  info.action = action;
  info.subactionPath = hand_paths[hand];
  auto value = Xr<XrActionStateBoolean>(XR_TYPE_ACTION_STATE_BOOLEAN);
  if (XR_FAILED(xrGetActionStateBoolean(session, &info, &value)) || !value.isActive) return false;
  return value.currentState == XR_TRUE;
}

Vec2 Ombrell_OculusVRManager::Runtime::Vector(XrAction action, int hand) const {
  auto info = Xr<XrActionStateGetInfo>(XR_TYPE_ACTION_STATE_GET_INFO);
  info.action = action;
  info.subactionPath = hand_paths[hand];
  auto value = Xr<XrActionStateVector2f>(XR_TYPE_ACTION_STATE_VECTOR2F);
  if (XR_FAILED(xrGetActionStateVector2f(session, &info, &value)) || !value.isActive) return {0, 0};
  return {value.currentState.x, value.currentState.y};
}

// The hand pose is bound in every suggested profile, so its being active tells that a controller
// is there, whatever its kind. It does not promise a position, which Locate checks for itself.
bool Ombrell_OculusVRManager::Runtime::Connected(int hand) const {
  auto info = Xr<XrActionStateGetInfo>(XR_TYPE_ACTION_STATE_GET_INFO);
  info.action = hand_pose;
  info.subactionPath = hand_paths[hand];
  auto value = Xr<XrActionStatePose>(XR_TYPE_ACTION_STATE_POSE);
  return XR_SUCCEEDED(xrGetActionStatePose(session, &info, &value)) && value.isActive;
}

bool Ombrell_OculusVRManager::Runtime::Locate(XrSpace space, Vec3& position, Quat& rotation) const {
  if (space == XR_NULL_HANDLE || stage == XR_NULL_HANDLE) return false;
  auto location = Xr<XrSpaceLocation>(XR_TYPE_SPACE_LOCATION);
  // The pose is predicted for the moment the frame will be shown, so a frame must have been waited
  // for first.
  if (XR_FAILED(xrLocateSpace(space, stage, frame.predictedDisplayTime, &location))) return false;
  const XrSpaceLocationFlags needed = XR_SPACE_LOCATION_POSITION_VALID_BIT | XR_SPACE_LOCATION_ORIENTATION_VALID_BIT;
  // Both bits are required: a controller with only its orientation known fails here. The outputs
  // are written only after this test, so on false the caller's values stay as they were.
  if ((location.locationFlags & needed) != needed) return false;
  position = EnginePosition(location.pose.position);
  rotation = EngineRotation(location.pose.orientation);
  return true;
}

}  // namespace quillmar
