#pragma once

// The stand-in runtime's own state, shared by its source files: the objects
// the program made, the session's life, the frames and what it reports.

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fake_runtime.h"

namespace fake_openxr {

constexpr XrSystemId kSystem = 7;
constexpr XrDuration kFramePeriod = 11'111'111;  // 90 frames a second
constexpr uint32_t kMaxLayers = 16;

struct Space {
  XrReferenceSpaceType reference = XR_REFERENCE_SPACE_TYPE_MAX_ENUM;  // or an action's:
  uint64_t action = 0;
  int hand = -1;  // of an action space; -1 for both
  XrPosef offset{{0, 0, 0, 1}, {0, 0, 0}};  // its pose in the reference or action space
};

struct Swapchain {
  int64_t format = 0;
  int width = 0, height = 0;
  uint32_t array_size = 1;
  int number = 0;  // in the order made: the left eye's first
  std::vector<uint32_t> textures;
  uint32_t next = 0;
  int acquired = -1;
  bool waited = false;
  int released = -1;
};

struct Action {
  std::string name;
  XrActionType type = XR_ACTION_TYPE_BOOLEAN_INPUT;
  uint64_t set = 0;
  std::vector<XrPath> subaction_paths;
};

struct Event {
  XrStructureType type = XR_TYPE_EVENT_DATA_SESSION_STATE_CHANGED;
  XrSessionState state = XR_SESSION_STATE_UNKNOWN;  // of a state change
};

struct State {
  Config config;
  uint64_t next_id = 100;
  struct Object {
    std::string kind;
    uint64_t parent = 0;
  };
  std::map<uint64_t, Object> live;
  std::vector<std::string> calls;
  std::vector<std::string> errors;
  std::vector<ObjectEvent> objects;
  std::vector<SubmittedFrame> frames;
  std::vector<Vibration> vibrations;
  std::deque<Event> events;
  XrSessionState delivered = XR_SESSION_STATE_UNKNOWN;  // the last state the program was told
  std::set<std::string> enabled_extensions;
  std::map<std::string, XrPath> paths;
  std::map<uint64_t, Action> actions;
  std::set<uint64_t> attached_sets;
  // Suggested bindings by interaction profile: the action and the path of each.
  std::map<XrPath, std::vector<XrActionSuggestedBinding>> bindings;
  XrPath current_profile = XR_NULL_PATH;
  std::map<std::string, float> floats;
  std::map<std::string, bool> booleans;
  std::map<std::string, XrVector2f> vectors;
  std::map<uint64_t, Space> spaces;
  std::map<uint64_t, Swapchain> swapchains;
  XrColorSpaceFB color_space = XR_COLOR_SPACE_UNMANAGED_FB;
  uint64_t session = 0;
  std::string session_binding;
  bool running = false;
  bool exiting = false;  // the runtime asked the session to stop for good
  int swapchains_made = 0;
  bool asked_graphics = false;
  bool frame_waited = false;
  bool frame_begun = false;
  XrTime time = 1000;
  XrTime last_predicted = 0;
};

State& S();

// What a program in a process of its own tells its test (see fake_runtime.cpp).
const char* ReportDirectory();
void Report(const std::string& line);
void WritePicture(uint32_t texture, int width, int height, const std::string& path);

// The runtime asks the session to stop for good: STOPPING first; the
// session's end brings EXITING after IDLE.
void AskToExit();
void Announce(XrSessionState state);

// Objects, by the id their handle carries, with the object they belong to:
// destroying one destroys what belongs to it.
template <class H>
uint64_t Id(H handle) {
  return reinterpret_cast<uint64_t>(handle);
}
uint64_t MakeObject(const char* kind, uint64_t parent);
template <class H>
H Make(const char* kind, uint64_t parent) {
  return reinterpret_cast<H>(MakeObject(kind, parent));
}
bool AliveObject(uint64_t id, const char* kind);
template <class H>
bool Alive(H handle, const char* kind) {
  return AliveObject(Id(handle), kind);
}
XrResult DestroyObject(uint64_t id, const char* kind);
template <class H>
XrResult Destroy(H handle, const char* kind) {
  return DestroyObject(Id(handle), kind);
}
void ReleaseSwapchain(uint64_t id);  // the textures of a swapchain going away

bool Enabled(const char* extension);
std::string ResultName(XrResult value);  // "XR_ERROR_HANDLE_INVALID"
std::string PathText(XrPath path);
XrPath PathOf(const std::string& text);
int HandOf(XrPath path);  // 0 left, 1 right, -1 neither

// Writes `values` by the two-call idiom.
template <class T, class U>
XrResult Fill(uint32_t capacity, uint32_t* count, T* out, const std::vector<U>& values) {
  if (count == nullptr) return XR_ERROR_VALIDATION_FAILURE;
  *count = static_cast<uint32_t>(values.size());
  if (capacity == 0) return XR_SUCCESS;
  if (capacity < values.size()) return XR_ERROR_SIZE_INSUFFICIENT;
  for (std::size_t i = 0; i < values.size(); ++i) out[i] = values[i];
  return XR_SUCCESS;
}
// A string by the two-call idiom, its terminating zero counted.
XrResult FillText(uint32_t capacity, uint32_t* count, char* out, const std::string& text);

// Rigid poses: `Compose(a, b)` is b placed in a's frame.
XrPosef Compose(const XrPosef& a, const XrPosef& b);
XrPosef Inverse(const XrPosef& pose);
bool IsUnit(const XrQuaternionf& q);

// Where a space stands in the stage, whose origin is the floor's centre.
// False for an action space whose hand is not tracked.
bool PoseInStage(const Space& space, XrPosef& pose);
XrPosef ViewPose(int eye);  // in the stage

// The session's graphics binding, checked against the context current on
// the calling thread; the binding's name ("EGL", "GLX") or the failure.
XrResult CheckGraphicsBinding(const void* next, std::string& binding);
XrResult CheckGlxBinding(const XrBaseInStructure* binding);

}  // namespace fake_openxr
