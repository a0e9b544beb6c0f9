/*
 * Plays an OpenXR runtime in memory, so a test can decide what a program sees and read back what
 * it did. The loader enters through the negotiation at the end, takes GetInstanceProcAddr from it
 * and finds the other entry points by name. They share one State: Make turns a fresh id into a
 * handle, Alive and Destroy check it, and session states queue until PollEvent delivers them. A
 * program is expected to ask for the graphics requirements, create and begin a session, then wait,
 * begin and end frames. Swapchains are real GL textures, so a GL context must be current wherever
 * they are made or deleted.
 */
#include "fake_runtime.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>

namespace fake_openxr {
namespace {

// The loader's side of the negotiation, as its runtime interface describes
// it (the loader's interface header is not installed with the loader).
enum XrLoaderInterfaceStructs {
  XR_LOADER_INTERFACE_STRUCT_UNINTIALIZED = 0,
  XR_LOADER_INTERFACE_STRUCT_LOADER_INFO,
  XR_LOADER_INTERFACE_STRUCT_API_LAYER_REQUEST,
  XR_LOADER_INTERFACE_STRUCT_RUNTIME_REQUEST,
};
// The loader fills this struct and passes a pointer to it, so the order and types of the fields
// are a binary contract. Moving or resizing one would make the negotiation read the wrong bytes.
struct XrNegotiateLoaderInfo {
  XrLoaderInterfaceStructs structType;
  uint32_t structVersion;
  size_t structSize;
  uint32_t minInterfaceVersion;
  uint32_t maxInterfaceVersion;
  XrVersion minApiVersion;
  XrVersion maxApiVersion;
};
// The loader owns this one too. The negotiation checks structType and writes the last three
// fields.
struct XrNegotiateRuntimeRequest {
  XrLoaderInterfaceStructs structType;
  uint32_t structVersion;
  size_t structSize;
  uint32_t runtimeInterfaceVersion;
  XrVersion runtimeApiVersion;
  PFN_xrGetInstanceProcAddr getInstanceProcAddr;
};

// The one system there is. Its id must not be 0, which OpenXR reserves for XR_NULL_SYSTEM_ID.
constexpr XrSystemId kSystem = 7;

// What LocateSpace needs to choose a pose: a hand of 0 or more is an index into config.hands, and
// -1 leaves the choice to the reference type.
struct Space {
  XrReferenceSpaceType reference = XR_REFERENCE_SPACE_TYPE_MAX_ENUM;  // or an action's
  int hand = -1;
};

// A ring of textures and where the program stands in it. `next` is the index the next acquire
// gives, `acquired` the one held now and `released` the last one given back, with -1 for none.
// After the first acquire and release they are 1, -1 and 0.
struct Swapchain {
  int64_t format = 0;
  int width = 0, height = 0;
  int number = 0;  // in the order made: the left eye's first
  std::vector<uint32_t> textures;
  uint32_t next = 0;
  int acquired = -1;
  int released = -1;
};

// Everything remembered between calls lives in this one object, so that Reset can drop it all by
// assigning a fresh one. The maps keyed by uint64_t use the ids that Make hands out as handles.
struct State {
  Config config;
  // Ids count upwards and are not used again before Reset, so a destroyed handle stays dead
  // instead of naming a newer object. Starting above 0 keeps them apart from XR_NULL_HANDLE.
  uint64_t next_id = 100;
  std::map<uint64_t, std::string> live;  // id -> kind
  std::vector<std::string> calls;
  std::vector<ObjectEvent> objects;
  std::vector<SubmittedFrame> frames;
  std::vector<Vibration> vibrations;
  // States waiting for PollEvent, oldest first. The program learns nothing of a state until it
  // polls it.
  std::deque<XrSessionState> announced;
  XrSessionState delivered = XR_SESSION_STATE_UNKNOWN;  // the last state the program was told
  std::map<std::string, XrPath> paths;
  std::map<uint64_t, std::string> action_names;
  // Input the test has set, keyed by action name and hand path, as in "grab@/user/hand/left". A
  // missing key makes the action inactive, which is not the same as a key whose value is 0 or
  // false.
  std::map<std::string, float> floats;
  std::map<std::string, bool> booleans;
  std::map<std::string, XrVector2f> vectors;
  std::map<uint64_t, Space> spaces;
  std::map<uint64_t, Swapchain> swapchains;
  XrColorSpaceFB color_space = XR_COLOR_SPACE_UNMANAGED_FB;
  // The id that session events carry, 0 until a session is created.
  uint64_t session = 0;
  bool running = false;
  bool exiting = false;  // the runtime asked the session to stop for good
  int swapchains_made = 0;
  bool asked_graphics = false;
  // One wait pays for one begin: WaitFrame sets this and BeginFrame clears it.
  bool frame_waited = false;
  // In nanoseconds, moved on by WaitFrame alone. It starts above 0 because OpenXR takes no time of
  // 0 or less as valid.
  XrTime time = 1000;
};

// Built on the first call, so an entry point can use it however early the loader comes in. Reset
// assigns to the same object, so a reference to it stays good.
State& S() {
  static State state;
  return state;
}

// Entry points that record themselves do so before they check anything, so a refused call is
// listed as well. The negotiation differs and records itself after its checks.
void Call(const char* name) { S().calls.emplace_back(name); }

// A program run in a process of its own tells its test what it submitted
// through files in the directory QUILLMAR_FAKE_OPENXR_REPORT names: a line
// of "frames.log" for each frame and each step of the session's life, and
// the last picture released of each eye, "eye0.ppm" and "eye1.ppm", when
// its swapchain goes. QUILLMAR_FAKE_OPENXR_EXIT_AFTER=N has the runtime
// ask the session to exit once N frames are submitted;
// QUILLMAR_FAKE_OPENXR_HEAD places the headset.
const char* ReportDirectory() {
  // Unset and empty mean the same: null, which turns off both the log and the pictures.
  const char* directory = std::getenv("QUILLMAR_FAKE_OPENXR_REPORT");
  return directory != nullptr && directory[0] != '\0' ? directory : nullptr;
}

// The file is opened for appending and closed again within the statement, so each line is on its
// way to the test while the program still runs and is not lost if the program ends abruptly.
void Report(const std::string& line) {
  const char* directory = ReportDirectory();
  if (directory != nullptr) std::ofstream(std::string(directory) + "/frames.log", std::ios::app) << line << "\n";
}

// The texture's picture, rows from the top as a PPM has them.
void WritePicture(uint32_t texture, int width, int height, const std::string& path) {
  const auto w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
  std::vector<uint8_t> rgba(w * h * 4);
  glBindTexture(GL_TEXTURE_2D, texture);
  // The index arithmetic below takes rows to lie back to back. Had the program left an alignment
  // of 8, an odd width would gain four bytes of padding per row and the picture would shear.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << width << " " << height << "\n255\n";
  // GL's first row is the bottom one, so the rows are written from the last to the first. The test
  // comes before the decrement takes effect, which suits an unsigned counter: a height of 2 visits
  // 1 and 0, and a height of 0 visits nothing.
  for (std::size_t y = h; y-- > 0;) {
    // Three of each pixel's four bytes are written, since a P6 picture has no alpha.
    for (std::size_t x = 0; x < w; ++x) out.write(reinterpret_cast<const char*>(&rgba[(y * w + x) * 4]), 3);
  }
}

// STOPPING first; the session's end brings EXITING after IDLE.
void AskToExit() {
  // Two places read this flag: EndSession, to add EXITING after IDLE, and EndFrame, so as not to
  // ask a second time.
  S().exiting = true;
  S().announced.push_back(XR_SESSION_STATE_STOPPING);
}

// Registers a new object as live, logs its creation and returns the id itself as the handle. There
// is no memory behind a handle, so it may be compared and looked up but not dereferenced.
template <class H>
H Make(const char* kind) {
  State& s = S();
  const uint64_t id = s.next_id++;
  s.live[id] = kind;
  s.objects.push_back({true, kind, id});
  return reinterpret_cast<H>(id);
}

template <class H>
uint64_t Id(H handle) {
  return reinterpret_cast<uint64_t>(handle);
}

// The kind must match as well as the id, so a live handle of another type is refused. A null
// handle is id 0, which is never live.
template <class H>
bool Alive(H handle, const char* kind) {
  auto found = S().live.find(Id(handle));
  return found != S().live.end() && found->second == kind;
}

// A second destroy of the same handle finds it gone, answers XR_ERROR_HANDLE_INVALID and logs no
// second event. Objects made under the handle stay live until they are destroyed themselves, so
// objects() shows whether the program did so.
template <class H>
XrResult Destroy(H handle, const char* kind) {
  if (!Alive(handle, kind)) return XR_ERROR_HANDLE_INVALID;
  S().live.erase(Id(handle));
  S().objects.push_back({false, kind, Id(handle)});
  return XR_SUCCESS;
}

// Searches the path table backwards, from id to text. An id that was never given out, XR_NULL_PATH
// among them, yields the empty string.
std::string PathText(XrPath path) {
  for (const auto& [text, id] : S().paths) {
    if (id == path) return text;
  }
  return "";
}

// Must build the same text as SetFloat, SetBoolean and SetVector do, or input that was set is not
// found. An action read without a hand gives a key that ends in "@", such as "menu@", which a test
// reaches by passing an empty hand.
std::string Key(XrAction action, XrPath hand) { return S().action_names[Id(action)] + "@" + PathText(hand); }

// Both the enumeration and CreateInstance use this list, so what is offered and what is accepted
// cannot drift apart. The two switches in the config must therefore be set before the program
// creates its instance.
std::vector<const char*> Extensions() {
  std::vector<const char*> names = {XR_KHR_OPENGL_ENABLE_EXTENSION_NAME, "XR_MNDX_egl_enable"};
  if (S().config.offer_passthrough) names.push_back(XR_FB_PASSTHROUGH_EXTENSION_NAME);
  if (S().config.offer_color_space) names.push_back(XR_FB_COLOR_SPACE_EXTENSION_NAME);
  return names;
}

// Writes `values` by the two-call idiom.
template <class T, class U>
XrResult Fill(uint32_t capacity, uint32_t* count, T* out, const std::vector<U>& values) {
  *count = static_cast<uint32_t>(values.size());
  // A capacity of 0 asks for the count alone, which is already written, so `out` may be null here.
  if (capacity == 0) return XR_SUCCESS;
  // Nothing is copied when the room is too small, but the caller still learns the size it needs:
  // two views with a capacity of 1 give this error and a count of 2.
  if (capacity < values.size()) return XR_ERROR_SIZE_INSUFFICIENT;
  for (std::size_t i = 0; i < values.size(); ++i) out[i] = values[i];
  return XR_SUCCESS;
}

// Eye 0 is the left one and moves towards -x, the other towards +x. With the head at x = 1 and a
// half distance of 0.03, the eyes are at 0.97 and 1.03.
XrPosef ViewPose(int eye) {
  XrPosef pose = S().config.head;
  pose.position.x += (eye == 0 ? -1.0f : 1.0f) * S().config.half_eye_distance;
  return pose;
}

// --- Instance and system

XRAPI_ATTR XrResult XRAPI_CALL EnumerateInstanceExtensionProperties(const char* layer, uint32_t capacity,
                                                                     uint32_t* count, XrExtensionProperties* out) {
  Call("xrEnumerateInstanceExtensionProperties");
  // This runtime brings no API layers, so the name of any layer is refused.
  if (layer != nullptr) return XR_ERROR_API_LAYER_NOT_PRESENT;
  std::vector<XrExtensionProperties> properties;
  for (const char* name : Extensions()) {
    XrExtensionProperties p{XR_TYPE_EXTENSION_PROPERTIES, nullptr, {}, 1};
    // The copy stops one byte short of the buffer. That last byte is still zero from the
    // initialisation above, so even a name that fills the rest is terminated.
    std::strncpy(p.extensionName, name, XR_MAX_EXTENSION_NAME_SIZE - 1);
    properties.push_back(p);
  }
  return Fill(capacity, count, out, properties);
}

XRAPI_ATTR XrResult XRAPI_CALL CreateInstance(const XrInstanceCreateInfo* info, XrInstance* instance) {
  Call("xrCreateInstance");
  const std::vector<const char*> offered = Extensions();
  // One extension that is not offered fails the whole call, before a handle is made.
  for (uint32_t i = 0; i < info->enabledExtensionCount; ++i) {
    const char* name = info->enabledExtensionNames[i];
    if (std::none_of(offered.begin(), offered.end(), [name](const char* o) { return std::strcmp(o, name) == 0; })) {
      return XR_ERROR_EXTENSION_NOT_PRESENT;
    }
  }
  // "x y z qx qy qz qw": where the headset is, for a program in a process
  // of its own.
  if (const char* head = std::getenv("QUILLMAR_FAKE_OPENXR_HEAD"); head != nullptr) {
    // The variable overrides the head pose in the config. Reading stops at the first number that
    // is missing, and the rest keep their values: "1 2 3" moves the head and leaves its
    // orientation.
    XrPosef& pose = S().config.head;
    std::sscanf(head, "%f %f %f %f %f %f %f", &pose.position.x, &pose.position.y, &pose.position.z,
                &pose.orientation.x, &pose.orientation.y, &pose.orientation.z, &pose.orientation.w);
  }
  *instance = Make<XrInstance>("instance");
  return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL DestroyInstance(XrInstance instance) {
  Call("xrDestroyInstance");
  return Destroy(instance, "instance");
}

XRAPI_ATTR XrResult XRAPI_CALL GetInstanceProperties(XrInstance, XrInstanceProperties* properties) {
  properties->runtimeVersion = XR_MAKE_VERSION(0, 1, 0);
  // strcpy checks no length, so a longer name here must still fit in XR_MAX_RUNTIME_NAME_SIZE.
  std::strcpy(properties->runtimeName, "Quillmar test runtime");
  return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL GetSystem(XrInstance, const XrSystemGetInfo* info, XrSystemId* system) {
  Call("xrGetSystem");
  if (info->formFactor != XR_FORM_FACTOR_HEAD_MOUNTED_DISPLAY) return XR_ERROR_FORM_FACTOR_UNSUPPORTED;
  *system = kSystem;
  return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL GetSystemProperties(XrInstance, XrSystemId, XrSystemProperties* properties) {
  Call("xrGetSystemProperties");
  properties->systemId = kSystem;
  std::strncpy(properties->systemName, S().config.system_name.c_str(), XR_MAX_SYSTEM_NAME_SIZE - 1);
  properties->trackingProperties = {XR_TRUE, XR_TRUE};
  // Extension structs hang off `next` in any order. The colour space is filled in if the program
  // chained its struct, and types not known here are passed over untouched.
  for (auto* next = static_cast<XrBaseOutStructure*>(properties->next); next; next = next->next) {
    if (next->type == XR_TYPE_SYSTEM_COLOR_SPACE_PROPERTIES_FB) {
      reinterpret_cast<XrSystemColorSpacePropertiesFB*>(next)->colorSpace = S().config.native_color_space;
    }
  }
  return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL StringToPath(XrInstance, const char* text, XrPath* path) {
  // The size is read before the insertion, so the first path gets id 1 and none gets 0, which is
  // XR_NULL_PATH. A text seen before keeps its id, as emplace then changes nothing. Ids stay
  // unique because paths are not removed one by one.
  auto [it, added] = S().paths.emplace(text, S().paths.size() + 1);
  *path = it->second;
  return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL PollEvent(XrInstance, XrEventDataBuffer* buffer) {
  State& s = S();
  // This is a success code in OpenXR, not an error: it tells the program to stop polling. The
  // buffer is left as it was.
  if (s.announced.empty()) return XR_EVENT_UNAVAILABLE;
  // XrEventDataBuffer is made large enough for any event, so the event is written in its place.
  auto* changed = reinterpret_cast<XrEventDataSessionStateChanged*>(buffer);
  *changed = {XR_TYPE_EVENT_DATA_SESSION_STATE_CHANGED, nullptr, reinterpret_cast<XrSession>(s.session),
              s.announced.front(), s.time};
  // Noted as the state is handed over, because EndSession goes by what the program was told and
  // not by what is still queued.
  s.delivered = s.announced.front();
  s.announced.pop_front();
  return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL EnumerateViewConfigurationViews(XrInstance, XrSystemId, XrViewConfigurationType type,
                                                               uint32_t capacity, uint32_t* count,
                                                               XrViewConfigurationView* out) {
  if (type != XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO) return XR_ERROR_VIEW_CONFIGURATION_TYPE_UNSUPPORTED;
  const uint32_t w = static_cast<uint32_t>(S().config.eye_width), h = static_cast<uint32_t>(S().config.eye_height);
  // The configured size is the recommended one and twice that is the most allowed: an eye width of
  // 100 gives 100 and 200. Both eyes get the same view.
  const XrViewConfigurationView view{XR_TYPE_VIEW_CONFIGURATION_VIEW, nullptr, w, 2 * w, h, 2 * h, 1, 1};
  return Fill(capacity, count, out, std::vector<XrViewConfigurationView>{view, view});
}

XRAPI_ATTR XrResult XRAPI_CALL GetOpenGLGraphicsRequirements(XrInstance, XrSystemId,
                                                             XrGraphicsRequirementsOpenGLKHR* requirements) {
  Call("xrGetOpenGLGraphicsRequirementsKHR");
  // CreateSession refuses to go on until this is set. The version range below is reported, but no
  // context is compared with it.
  S().asked_graphics = true;
  requirements->minApiVersionSupported = XR_MAKE_VERSION(3, 3, 0);
  requirements->maxApiVersionSupported = XR_MAKE_VERSION(4, 6, 0);
  return XR_SUCCESS;
}

// --- Actions

XRAPI_ATTR XrResult XRAPI_CALL CreateActionSet(XrInstance, const XrActionSetCreateInfo*, XrActionSet* set) {
  Call("xrCreateActionSet");
  *set = Make<XrActionSet>("action set");
  return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL DestroyActionSet(XrActionSet set) {
  Call("xrDestroyActionSet");
  return Destroy(set, "action set");
}

XRAPI_ATTR XrResult XRAPI_CALL CreateAction(XrActionSet, const XrActionCreateInfo* info, XrAction* action) {
  *action = Make<XrAction>("action");
  // Later queries carry just the handle while tests set input by name. This entry lets Key get
  // from one to the other.
  S().action_names[Id(*action)] = info->actionName;
  return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL DestroyAction(XrAction action) { return Destroy(action, "action"); }

// The bindings themselves are not kept. Input set by a test reaches an action by its name,
// whatever profile or button the program suggested for it.
XRAPI_ATTR XrResult XRAPI_CALL SuggestBindings(XrInstance, const XrInteractionProfileSuggestedBinding*) {
  Call("xrSuggestInteractionProfileBindings");
  return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL AttachActionSets(XrSession, const XrSessionActionSetsAttachInfo*) {
  Call("xrAttachSessionActionSets");
  return XR_SUCCESS;
}

// Takes no snapshot of the input. The getters read the maps at the moment they are called, so a
// value set after a sync is seen at once.
XRAPI_ATTR XrResult XRAPI_CALL SyncActions(XrSession, const XrActionsSyncInfo*) {
  Call("xrSyncActions");
  return S().running ? XR_SUCCESS : XR_ERROR_SESSION_NOT_RUNNING;
}

XRAPI_ATTR XrResult XRAPI_CALL GetFloat(XrSession, const XrActionStateGetInfo* info, XrActionStateFloat* state) {
  auto found = S().floats.find(Key(info->action, info->subactionPath));
  state->isActive = found != S().floats.end();
  // The iterator may be read only when the key was found. An inactive action reads as 0.
  state->currentState = state->isActive ? found->second : 0;
  return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL GetBoolean(XrSession, const XrActionStateGetInfo* info, XrActionStateBoolean* state) {
  auto found = S().booleans.find(Key(info->action, info->subactionPath));
  state->isActive = found != S().booleans.end();
  state->currentState = state->isActive && found->second;
  return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL GetVector(XrSession, const XrActionStateGetInfo* info, XrActionStateVector2f* state) {
  auto found = S().vectors.find(Key(info->action, info->subactionPath));
  state->isActive = found != S().vectors.end();
  state->currentState = state->isActive ? found->second : XrVector2f{0, 0};
  return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL GetPose(XrSession, const XrActionStateGetInfo*, XrActionStatePose* state) {
  // Poses have no key to set: each pose action is active for as long as the session runs.
  state->isActive = S().running;
  return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL ApplyHaptic(XrSession, const XrHapticActionInfo* info, const XrHapticBaseHeader* haptic) {
  Call("xrApplyHapticFeedback");
  const auto* vibration = reinterpret_cast<const XrHapticVibration*>(haptic);
  // The hand is stored as text, so a test can compare it without knowing the path's id.
  S().vibrations.push_back({PathText(info->subactionPath), vibration->amplitude, vibration->duration});
  return XR_SUCCESS;
}

// --- Session and spaces

XRAPI_ATTR XrResult XRAPI_CALL CreateSession(XrInstance, const XrSessionCreateInfo* info, XrSession* session) {
  Call("xrCreateSession");
  State& s = S();
  // OpenXR demands that the graphics requirements are asked for before a session is made, and a
  // program that skips this is caught here.
  if (!s.asked_graphics) return XR_ERROR_GRAPHICS_REQUIREMENTS_CALL_MISSING;
  // Just the head of the chain is examined, so the EGL binding has to come first in it.
  const auto* binding = static_cast<const XrBaseInStructure*>(info->next);
  if (binding == nullptr || binding->type != XR_TYPE_GRAPHICS_BINDING_EGL_MNDX) return XR_ERROR_GRAPHICS_DEVICE_INVALID;
  *session = Make<XrSession>("session");
  s.session = Id(*session);
  // Queued rather than delivered: the program must poll twice to get from IDLE to READY, its cue
  // to begin the session.
  s.announced.push_back(XR_SESSION_STATE_IDLE);
  s.announced.push_back(XR_SESSION_STATE_READY);
  return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL DestroySession(XrSession session) {
  Call("xrDestroySession");
  // From here on SyncActions and WaitFrame answer that no session is running.
  S().running = false;
  Report("session destroyed");
  return Destroy(session, "session");
}

XRAPI_ATTR XrResult XRAPI_CALL BeginSession(XrSession, const XrSessionBeginInfo* info) {
  Call("xrBeginSession");
  if (info->primaryViewConfigurationType != XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO) {
    return XR_ERROR_VIEW_CONFIGURATION_TYPE_UNSUPPORTED;
  }
  State& s = S();
  if (s.running) return XR_ERROR_SESSION_RUNNING;
  s.running = true;
  Report("session begun");
  // The program sees each step as an event of its own, in this order, so it takes three polls to
  // reach FOCUSED.
  for (XrSessionState state : {XR_SESSION_STATE_SYNCHRONIZED, XR_SESSION_STATE_VISIBLE, XR_SESSION_STATE_FOCUSED}) {
    s.announced.push_back(state);
  }
  return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL EndSession(XrSession) {
  Call("xrEndSession");
  if (!S().running) return XR_ERROR_SESSION_NOT_RUNNING;
  // As a real runtime: a session ends only once it was told to stop.
  if (S().delivered != XR_SESSION_STATE_STOPPING) return XR_ERROR_SESSION_NOT_STOPPING;
  S().running = false;
  // IDLE follows every end, and EXITING follows it when the runtime or the program asked for the
  // exit. A test that announces STOPPING with AnnounceState leaves `exiting` unset, so that
  // session ends at IDLE and can be begun again.
  S().announced.push_back(XR_SESSION_STATE_IDLE);
  if (S().exiting) S().announced.push_back(XR_SESSION_STATE_EXITING);
  Report("session ended");
  return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL RequestExitSession(XrSession) {
  Call("xrRequestExitSession");
  if (!S().running) return XR_ERROR_SESSION_NOT_RUNNING;
  // Nothing stops yet. The session keeps running until the program polls STOPPING and calls
  // xrEndSession.
  AskToExit();
  return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL CreateReferenceSpace(XrSession, const XrReferenceSpaceCreateInfo* info, XrSpace* space) {
  *space = Make<XrSpace>("space");
  // The hand of -1 makes LocateSpace go by the reference type.
  S().spaces[Id(*space)] = {info->referenceSpaceType, -1};
  return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL CreateActionSpace(XrSession, const XrActionSpaceCreateInfo* info, XrSpace* space) {
  *space = Make<XrSpace>("space");
  const std::string hand = PathText(info->subactionPath);
  // Any path other than the left hand's counts as the right hand. The reference type is a filler
  // that matches no real space.
  S().spaces[Id(*space)] = {XR_REFERENCE_SPACE_TYPE_MAX_ENUM, hand == "/user/hand/left" ? 0 : 1};
  return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL DestroySpace(XrSpace space) {
  Call("xrDestroySpace");
  return Destroy(space, "space");
}

// Every space is located in the stage, whose origin is the floor's centre.
XRAPI_ATTR XrResult XRAPI_CALL LocateSpace(XrSpace space, XrSpace, XrTime, XrSpaceLocation* location) {
  const Space& s = S().spaces[Id(space)];
  location->locationFlags = XR_SPACE_LOCATION_POSITION_VALID_BIT | XR_SPACE_LOCATION_ORIENTATION_VALID_BIT;
  // The hand is tested first because an action space has no reference type of its own. The view
  // space follows the head, and every other reference space sits at the origin with the identity
  // rotation, whose w is 1. Poses come straight from the config, so a change shows at the next
  // call.
  if (s.hand >= 0) location->pose = S().config.hands[s.hand];
  else if (s.reference == XR_REFERENCE_SPACE_TYPE_VIEW) location->pose = S().config.head;
  else location->pose = {{0, 0, 0, 1}, {0, 0, 0}};
  return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL GetBoundsRect(XrSession, XrReferenceSpaceType type, XrExtent2Df* bounds) {
  if (type != XR_REFERENCE_SPACE_TYPE_STAGE) return XR_ERROR_REFERENCE_SPACE_UNSUPPORTED;
  *bounds = S().config.stage_bounds;
  return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL LocateViews(XrSession, const XrViewLocateInfo*, XrViewState* state, uint32_t capacity,
                                           uint32_t* count, XrView* views) {
  Call("xrLocateViews");
  state->viewStateFlags = XR_VIEW_STATE_POSITION_VALID_BIT | XR_VIEW_STATE_ORIENTATION_VALID_BIT;
  std::vector<XrView> located;
  // The poses are computed from the head as it is now, so a test can move it between two calls.
  for (int eye = 0; eye < 2; ++eye) located.push_back({XR_TYPE_VIEW, nullptr, ViewPose(eye), S().config.fov});
  return Fill(capacity, count, views, located);
}

// --- Frames

XRAPI_ATTR XrResult XRAPI_CALL WaitFrame(XrSession, const XrFrameWaitInfo*, XrFrameState* frame) {
  Call("xrWaitFrame");
  State& s = S();
  if (!s.running) return XR_ERROR_SESSION_NOT_RUNNING;
  // About a ninetieth of a second in nanoseconds, and the same as the period reported below. The
  // clock is simulated and the call does not sleep: the first frame is predicted for 1000 +
  // 11111111 = 11112111.
  s.time += 11'111'111;
  frame->predictedDisplayTime = s.time;
  frame->predictedDisplayPeriod = 11'111'111;
  frame->shouldRender = s.config.should_render ? XR_TRUE : XR_FALSE;
  s.frame_waited = true;
  return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL BeginFrame(XrSession, const XrFrameBeginInfo*) {
  Call("xrBeginFrame");
  // Catches a begin without a wait, and a second begin on the same wait. Two waits in a row still
  // allow just one begin, since this is a flag and not a count.
  if (!S().frame_waited) return XR_ERROR_CALL_ORDER_INVALID;
  S().frame_waited = false;
  return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL EndFrame(XrSession, const XrFrameEndInfo* info) {
  Call("xrEndFrame");
  // The layers belong to the caller, so what a test may want to see is copied out of them before
  // the call returns.
  SubmittedFrame frame;
  frame.blend_mode = info->environmentBlendMode;
  for (uint32_t i = 0; i < info->layerCount; ++i) {
    const XrCompositionLayerBaseHeader* layer = info->layers[i];
    frame.layers.push_back(layer->type);
    frame.layer_flags.push_back(layer->layerFlags);
    if (layer->type == XR_TYPE_COMPOSITION_LAYER_PASSTHROUGH_FB) {
      // Passthrough layers carry flags of their own. They replace the entry just pushed instead of
      // adding one, which keeps layer_flags in step with layers.
      frame.layer_flags.back() = reinterpret_cast<const XrCompositionLayerPassthroughFB*>(layer)->flags;
    }
    // Layers of other types have no views to record. Their type and flags are kept all the same.
    if (layer->type != XR_TYPE_COMPOSITION_LAYER_PROJECTION) continue;
    const auto* projection = reinterpret_cast<const XrCompositionLayerProjection*>(layer);
    for (uint32_t v = 0; v < projection->viewCount; ++v) {
      const XrCompositionLayerProjectionView& view = projection->views[v];
      // The three lists grow together, so one index names the same view in each. They run on
      // across layers: with two projection layers of two views each, the second layer has indices
      // 2 and 3.
      frame.swapchains.push_back(view.subImage.swapchain);
      frame.rects.push_back(view.subImage.imageRect);
      frame.poses.push_back(view.pose);
    }
  }
  // Must be built before the frame is moved away below. A passthrough layer under a stereo
  // projection gives "frame passthrough projection views 2", and a frame without layers just
  // "frame".
  std::string line = "frame";
  for (XrStructureType type : frame.layers) {
    line += type == XR_TYPE_COMPOSITION_LAYER_PROJECTION       ? " projection"
            : type == XR_TYPE_COMPOSITION_LAYER_PASSTHROUGH_FB ? " passthrough"
                                                               : " other";
  }
  if (!frame.swapchains.empty()) line += " views " + std::to_string(frame.swapchains.size());
  Report(line);
  S().frames.push_back(std::move(frame));
  const char* exit_after = std::getenv("QUILLMAR_FAKE_OPENXR_EXIT_AFTER");
  // The frame just submitted is already counted, so a value of 3 asks during the third xrEndFrame.
  // The `exiting` flag keeps later frames from asking again. Text that is not a number reads as 0
  // and asks after the first frame.
  if (exit_after != nullptr && !S().exiting && S().frames.size() >= std::strtoull(exit_after, nullptr, 10)) {
    AskToExit();
  }
  return XR_SUCCESS;
}

// --- Swapchains

XRAPI_ATTR XrResult XRAPI_CALL EnumerateSwapchainFormats(XrSession, uint32_t capacity, uint32_t* count, int64_t* out) {
  std::vector<int64_t> formats = S().config.formats;
  // An empty list in the config stands for the default pair. OpenXR lists formats by preference,
  // so the order matters to a program that takes the first one it can use.
  if (formats.empty()) formats = {GL_RGBA8, GL_SRGB8_ALPHA8};
  return Fill(capacity, count, out, formats);
}

XRAPI_ATTR XrResult XRAPI_CALL CreateSwapchain(XrSession, const XrSwapchainCreateInfo* info, XrSwapchain* swapchain) {
  Call("xrCreateSwapchain");
  Swapchain made;
  made.format = info->format;
  made.width = static_cast<int>(info->width);
  made.height = static_cast<int>(info->height);
  // Counts every swapchain made and does not go back when one is destroyed, so the third is number
  // 2 even if the first is gone.
  made.number = S().swapchains_made++;
  made.textures.resize(3);
  glGenTextures(3, made.textures.data());
  for (uint32_t texture : made.textures) {
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(info->format), static_cast<GLsizei>(info->width),
                 static_cast<GLsizei>(info->height), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // There is just the one level, while GL's default filter expects mipmaps. Without these two
    // settings the texture would be incomplete and could not be sampled properly.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  *swapchain = Make<XrSwapchain>("swapchain");
  // Stored after Make, because the new handle's id is the key.
  S().swapchains[Id(*swapchain)] = std::move(made);
  return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL DestroySwapchain(XrSwapchain swapchain) {
  Call("xrDestroySwapchain");
  auto found = S().swapchains.find(Id(swapchain));
  if (found != S().swapchains.end()) {
    const Swapchain& s = found->second;
    // The picture has to be read before the textures are deleted. A swapchain that never had an
    // image released has nothing to show and writes no file.
    if (const char* directory = ReportDirectory(); directory != nullptr && s.released >= 0) {
      WritePicture(s.textures[static_cast<std::size_t>(s.released)], s.width, s.height,
                   std::string(directory) + "/eye" + std::to_string(s.number) + ".ppm");
    }
    glDeleteTextures(static_cast<GLsizei>(found->second.textures.size()), found->second.textures.data());
    // Erasing ends the life of `s` and `found`, so it comes last in this block.
    S().swapchains.erase(found);
  }
  // Decides the result: for a handle already destroyed the block above was skipped, and this
  // reports it as invalid.
  return Destroy(swapchain, "swapchain");
}

XRAPI_ATTR XrResult XRAPI_CALL EnumerateSwapchainImages(XrSwapchain swapchain, uint32_t capacity, uint32_t* count,
                                                        XrSwapchainImageBaseHeader* images) {
  const Swapchain& s = S().swapchains[Id(swapchain)];
  *count = static_cast<uint32_t>(s.textures.size());
  if (capacity == 0) return XR_SUCCESS;
  if (capacity < s.textures.size()) return XR_ERROR_SIZE_INSUFFICIENT;
  auto* gl = reinterpret_cast<XrSwapchainImageOpenGLKHR*>(images);
  for (std::size_t i = 0; i < s.textures.size(); ++i) {
    // The program must set the type of each element before the call. A wrong one stops the loop,
    // with the elements before it already filled in.
    if (gl[i].type != XR_TYPE_SWAPCHAIN_IMAGE_OPENGL_KHR) return XR_ERROR_VALIDATION_FAILURE;
    gl[i].image = s.textures[i];
  }
  return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL AcquireImage(XrSwapchain swapchain, const XrSwapchainImageAcquireInfo*, uint32_t* index) {
  Call("xrAcquireSwapchainImage");
  Swapchain& s = S().swapchains[Id(swapchain)];
  // One image can be held at a time, so a second acquire needs a release first.
  if (s.acquired >= 0) return XR_ERROR_CALL_ORDER_INVALID;
  s.acquired = static_cast<int>(s.next);
  *index = s.next;
  // Goes round the ring: with three textures the indices run 0, 1, 2, 0.
  s.next = (s.next + 1) % static_cast<uint32_t>(s.textures.size());
  return XR_SUCCESS;
}

// An image is ready as soon as it is acquired, so there is nothing to wait for. ReleaseImage does
// not check that this was called.
XRAPI_ATTR XrResult XRAPI_CALL WaitImage(XrSwapchain, const XrSwapchainImageWaitInfo*) {
  Call("xrWaitSwapchainImage");
  return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL ReleaseImage(XrSwapchain swapchain, const XrSwapchainImageReleaseInfo*) {
  Call("xrReleaseSwapchainImage");
  Swapchain& s = S().swapchains[Id(swapchain)];
  if (s.acquired < 0) return XR_ERROR_CALL_ORDER_INVALID;
  // Remembered before `acquired` is cleared, since this index is what released_texture and the
  // picture at the swapchain's end use.
  s.released = s.acquired;
  s.acquired = -1;
  return XR_SUCCESS;
}

// --- Colour space and passthrough

XRAPI_ATTR XrResult XRAPI_CALL EnumerateColorSpaces(XrSession, uint32_t capacity, uint32_t* count, XrColorSpaceFB* out) {
  return Fill(capacity, count, out,
              std::vector<XrColorSpaceFB>{XR_COLOR_SPACE_REC2020_FB, XR_COLOR_SPACE_REC709_FB, XR_COLOR_SPACE_QUEST_FB});
}

XRAPI_ATTR XrResult XRAPI_CALL SetColorSpace(XrSession, const XrColorSpaceFB space) {
  Call("xrSetColorSpaceFB");
  // Kept as given, without comparing it to the list above, for color_space_set to return.
  S().color_space = space;
  return XR_SUCCESS;
}

XRAPI_ATTR XrResult XRAPI_CALL CreatePassthrough(XrSession, const XrPassthroughCreateInfoFB*, XrPassthroughFB* out) {
  Call("xrCreatePassthroughFB");
  *out = Make<XrPassthroughFB>("passthrough");
  return XR_SUCCESS;
}
XRAPI_ATTR XrResult XRAPI_CALL DestroyPassthrough(XrPassthroughFB passthrough) {
  Call("xrDestroyPassthroughFB");
  return Destroy(passthrough, "passthrough");
}
// Starting, pausing and resuming change no state. A test judges them by their names and order in
// calls().
XRAPI_ATTR XrResult XRAPI_CALL StartPassthrough(XrPassthroughFB) {
  Call("xrPassthroughStartFB");
  return XR_SUCCESS;
}
XRAPI_ATTR XrResult XRAPI_CALL PausePassthrough(XrPassthroughFB) {
  Call("xrPassthroughPauseFB");
  return XR_SUCCESS;
}
XRAPI_ATTR XrResult XRAPI_CALL CreatePassthroughLayer(XrSession, const XrPassthroughLayerCreateInfoFB* info,
                                                      XrPassthroughLayerFB* out) {
  Call("xrCreatePassthroughLayerFB");
  // A layer needs a passthrough that is still live, so this catches one made after its passthrough
  // was destroyed.
  if (!Alive(info->passthrough, "passthrough")) return XR_ERROR_HANDLE_INVALID;
  *out = Make<XrPassthroughLayerFB>("passthrough layer");
  return XR_SUCCESS;
}
XRAPI_ATTR XrResult XRAPI_CALL DestroyPassthroughLayer(XrPassthroughLayerFB layer) {
  Call("xrDestroyPassthroughLayerFB");
  return Destroy(layer, "passthrough layer");
}
XRAPI_ATTR XrResult XRAPI_CALL ResumePassthroughLayer(XrPassthroughLayerFB) {
  Call("xrPassthroughLayerResumeFB");
  return XR_SUCCESS;
}
XRAPI_ATTR XrResult XRAPI_CALL PausePassthroughLayer(XrPassthroughLayerFB) {
  Call("xrPassthroughLayerPauseFB");
  return XR_SUCCESS;
}

// --- Dispatch

XRAPI_ATTR XrResult XRAPI_CALL GetInstanceProcAddr(XrInstance instance, const char* name, PFN_xrVoidFunction* function) {
  struct Entry {
    const char* name;
    PFN_xrVoidFunction function;
    // Whether the loader may look the function up before there is an instance.
    bool without_instance;
  };
// Casts every function to the one pointer type the table holds. The cast accepts any signature, so
// each function must match its OpenXR type by hand.
#define FAKE_XR(name, f, free) Entry{name, reinterpret_cast<PFN_xrVoidFunction>(f), free}
  static const Entry kEntries[] = {
      FAKE_XR("xrGetInstanceProcAddr", GetInstanceProcAddr, true),
      FAKE_XR("xrEnumerateInstanceExtensionProperties", EnumerateInstanceExtensionProperties, true),
      FAKE_XR("xrCreateInstance", CreateInstance, true),
      FAKE_XR("xrDestroyInstance", DestroyInstance, false),
      FAKE_XR("xrGetInstanceProperties", GetInstanceProperties, false),
      FAKE_XR("xrGetSystem", GetSystem, false),
      FAKE_XR("xrGetSystemProperties", GetSystemProperties, false),
      FAKE_XR("xrStringToPath", StringToPath, false),
      FAKE_XR("xrPollEvent", PollEvent, false),
      FAKE_XR("xrEnumerateViewConfigurationViews", EnumerateViewConfigurationViews, false),
      FAKE_XR("xrGetOpenGLGraphicsRequirementsKHR", GetOpenGLGraphicsRequirements, false),
      FAKE_XR("xrCreateActionSet", CreateActionSet, false),
      FAKE_XR("xrDestroyActionSet", DestroyActionSet, false),
      FAKE_XR("xrCreateAction", CreateAction, false),
      FAKE_XR("xrDestroyAction", DestroyAction, false),
      FAKE_XR("xrSuggestInteractionProfileBindings", SuggestBindings, false),
      FAKE_XR("xrAttachSessionActionSets", AttachActionSets, false),
      FAKE_XR("xrSyncActions", SyncActions, false),
      FAKE_XR("xrGetActionStateFloat", GetFloat, false),
      FAKE_XR("xrGetActionStateBoolean", GetBoolean, false),
      FAKE_XR("xrGetActionStateVector2f", GetVector, false),
      FAKE_XR("xrGetActionStatePose", GetPose, false),
      FAKE_XR("xrApplyHapticFeedback", ApplyHaptic, false),
      FAKE_XR("xrCreateSession", CreateSession, false),
      FAKE_XR("xrDestroySession", DestroySession, false),
      FAKE_XR("xrBeginSession", BeginSession, false),
      FAKE_XR("xrEndSession", EndSession, false),
      FAKE_XR("xrRequestExitSession", RequestExitSession, false),
      FAKE_XR("xrCreateReferenceSpace", CreateReferenceSpace, false),
      FAKE_XR("xrCreateActionSpace", CreateActionSpace, false),
      FAKE_XR("xrDestroySpace", DestroySpace, false),
      FAKE_XR("xrLocateSpace", LocateSpace, false),
      FAKE_XR("xrGetReferenceSpaceBoundsRect", GetBoundsRect, false),
      FAKE_XR("xrLocateViews", LocateViews, false),
      FAKE_XR("xrWaitFrame", WaitFrame, false),
      FAKE_XR("xrBeginFrame", BeginFrame, false),
      FAKE_XR("xrEndFrame", EndFrame, false),
      FAKE_XR("xrEnumerateSwapchainFormats", EnumerateSwapchainFormats, false),
      FAKE_XR("xrCreateSwapchain", CreateSwapchain, false),
      FAKE_XR("xrDestroySwapchain", DestroySwapchain, false),
      FAKE_XR("xrEnumerateSwapchainImages", EnumerateSwapchainImages, false),
      FAKE_XR("xrAcquireSwapchainImage", AcquireImage, false),
      FAKE_XR("xrWaitSwapchainImage", WaitImage, false),
      FAKE_XR("xrReleaseSwapchainImage", ReleaseImage, false),
      FAKE_XR("xrEnumerateColorSpacesFB", EnumerateColorSpaces, false),
      FAKE_XR("xrSetColorSpaceFB", SetColorSpace, false),
      FAKE_XR("xrCreatePassthroughFB", CreatePassthrough, false),
      FAKE_XR("xrDestroyPassthroughFB", DestroyPassthrough, false),
      FAKE_XR("xrPassthroughStartFB", StartPassthrough, false),
      FAKE_XR("xrPassthroughPauseFB", PausePassthrough, false),
      FAKE_XR("xrCreatePassthroughLayerFB", CreatePassthroughLayer, false),
      FAKE_XR("xrDestroyPassthroughLayerFB", DestroyPassthroughLayer, false),
      FAKE_XR("xrPassthroughLayerResumeFB", ResumePassthroughLayer, false),
      FAKE_XR("xrPassthroughLayerPauseFB", PausePassthroughLayer, false),
  };
#undef FAKE_XR
  *function = nullptr;
  for (const Entry& entry : kEntries) {
    if (std::strcmp(entry.name, name) != 0) continue;
    // Such a function exists but needs an instance, hence a different error from the one for an
    // unknown name. In both cases the caller's pointer stays null.
    if (instance == XR_NULL_HANDLE && !entry.without_instance) return XR_ERROR_HANDLE_INVALID;
    *function = entry.function;
    return XR_SUCCESS;
  }
  return XR_ERROR_FUNCTION_UNSUPPORTED;
}

}  // namespace

// Deletes the textures first, while their names are still known, then puts everything back to its
// defaults. That includes the config and the input, so a test sets those after this call. Handles
// from before are void, and ids start at 100 again.
void Reset() {
  for (auto& [id, swapchain] : S().swapchains) {
    glDeleteTextures(static_cast<GLsizei>(swapchain.textures.size()), swapchain.textures.data());
  }
  S() = State();
}
// Handed out by reference: a change holds from the next call that reads it, such as a head moved
// between two frames.
Config& config() { return S().config; }
// The state is queued as it is, with no check that it may follow the one before.
void AnnounceState(XrSessionState state) { S().announced.push_back(state); }
void RequestExit() { AskToExit(); }
// The hand is the full path text, such as "/user/hand/left", because Key compares whole strings.
void SetFloat(const std::string& action, const std::string& hand, float value) { S().floats[action + "@" + hand] = value; }
void SetBoolean(const std::string& action, const std::string& hand, bool value) {
  S().booleans[action + "@" + hand] = value;
}
void SetVector(const std::string& action, const std::string& hand, XrVector2f value) {
  S().vectors[action + "@" + hand] = value;
}
// This list and the three below are live views that grow with later calls and are emptied by
// Reset. Copy one to compare before and after.
const std::vector<std::string>& calls() { return S().calls; }
const std::vector<ObjectEvent>& objects() { return S().objects; }
const std::vector<SubmittedFrame>& frames() { return S().frames; }
const std::vector<Vibration>& vibrations() { return S().vibrations; }
XrColorSpaceFB color_space_set() { return S().color_space; }
int64_t swapchain_format(XrSwapchain swapchain) { return S().swapchains[Id(swapchain)].format; }
uint32_t released_texture(XrSwapchain swapchain) {
  const Swapchain& s = S().swapchains[Id(swapchain)];
  // 0 stands for nothing released yet, as GL never gives that name to a texture.
  return s.released < 0 ? 0 : s.textures[static_cast<std::size_t>(s.released)];
}

}  // namespace fake_openxr

// What the loader looks for in the library its manifest names. The runtime's
// xrGetInstanceProcAddr is handed over here rather than exported under its
// own name, which the loader's own export would clash with in the tests.
extern "C" __attribute__((visibility("default"))) XrResult xrNegotiateLoaderRuntimeInterface(
    const fake_openxr::XrNegotiateLoaderInfo* loader, fake_openxr::XrNegotiateRuntimeRequest* runtime) {
  using namespace fake_openxr;
  // Interface version 1 must lie within the loader's range: 1 to 1 passes, 2 to 3 fails. The
  // output is left untouched on failure.
  if (loader == nullptr || runtime == nullptr || loader->structType != XR_LOADER_INTERFACE_STRUCT_LOADER_INFO ||
      runtime->structType != XR_LOADER_INTERFACE_STRUCT_RUNTIME_REQUEST || loader->minInterfaceVersion > 1 ||
      loader->maxInterfaceVersion < 1) {
    return XR_ERROR_INITIALIZATION_FAILED;
  }
  Call("xrNegotiateLoaderRuntimeInterface");
  runtime->runtimeInterfaceVersion = 1;
  runtime->runtimeApiVersion = XR_CURRENT_API_VERSION;
  // The one function pointer the loader gets from here. It asks this function for all the others.
  runtime->getInstanceProcAddr = GetInstanceProcAddr;
  return XR_SUCCESS;
}
