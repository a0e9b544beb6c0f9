// Action sets, actions and the bindings a program suggests for the
// controller profiles a runtime knows; the controllers' states, set by the
// tests by action name and hand; vibration.

#include <algorithm>
#include <cctype>
#include <cstring>

#include "functions.h"
#include "state.h"

namespace fake_openxr::rt {
namespace {

// The inputs and outputs of a controller profile: an identifier under
// "/user/hand/HAND/" with its components, on the hands it is on.
struct Source {
  int hands;  // 1 left, 2 right, 3 both
  const char* identifier;
  // Empty for the haptic output, which can therefore be bound by its identifier alone.
  std::vector<const char*> components;
};
struct Profile {
  const char* path;
  std::vector<Source> sources;
};

// Built at the first call and kept for the whole run, so the pointers FindProfile hands out stay
// good. The hand masks carry rules of their own: on the touch controller x and y are left (1), a
// and b right (2), so "/user/hand/right/input/x/click" is refused there.
const std::vector<Profile>& Profiles() {
  static const std::vector<Profile> profiles = {
      {"/interaction_profiles/khr/simple_controller",
       {{3, "input/select", {"click"}}, {3, "input/menu", {"click"}}, {3, "input/grip", {"pose"}},
        {3, "input/aim", {"pose"}}, {3, "output/haptic", {}}}},
      {"/interaction_profiles/oculus/touch_controller",
       {{1, "input/x", {"click", "touch"}}, {1, "input/y", {"click", "touch"}}, {1, "input/menu", {"click"}},
        {2, "input/a", {"click", "touch"}}, {2, "input/b", {"click", "touch"}}, {2, "input/system", {"click"}},
        {3, "input/squeeze", {"value"}}, {3, "input/trigger", {"value", "touch"}},
        {3, "input/thumbstick", {"x", "y", "click", "touch"}}, {3, "input/thumbrest", {"touch"}},
        {3, "input/grip", {"pose"}}, {3, "input/aim", {"pose"}}, {3, "output/haptic", {}}}},
      {"/interaction_profiles/valve/index_controller",
       {{3, "input/system", {"click", "touch"}}, {3, "input/a", {"click", "touch"}}, {3, "input/b", {"click", "touch"}},
        {3, "input/squeeze", {"value", "force"}}, {3, "input/trigger", {"click", "value", "touch"}},
        {3, "input/thumbstick", {"x", "y", "click", "touch"}}, {3, "input/trackpad", {"x", "y", "force", "touch"}},
        {3, "input/grip", {"pose"}}, {3, "input/aim", {"pose"}}, {3, "output/haptic", {}}}},
      {"/interaction_profiles/htc/vive_controller",
       {{3, "input/system", {"click"}}, {3, "input/squeeze", {"click"}}, {3, "input/menu", {"click"}},
        {3, "input/trigger", {"click", "value"}}, {3, "input/trackpad", {"x", "y", "click", "touch"}},
        {3, "input/grip", {"pose"}}, {3, "input/aim", {"pose"}}, {3, "output/haptic", {}}}},
      {"/interaction_profiles/microsoft/motion_controller",
       {{3, "input/menu", {"click"}}, {3, "input/squeeze", {"click"}}, {3, "input/trigger", {"value"}},
        {3, "input/thumbstick", {"x", "y", "click"}}, {3, "input/trackpad", {"x", "y", "click", "touch"}},
        {3, "input/grip", {"pose"}}, {3, "input/aim", {"pose"}}, {3, "output/haptic", {}}}},
  };
  return profiles;
}

// Compares whole paths; null means the runtime doesn't know the profile, which callers turn into
// XR_ERROR_PATH_UNSUPPORTED.
const Profile* FindProfile(const std::string& path) {
  for (const Profile& profile : Profiles()) {
    if (path == profile.path) return &profile;
  }
  return nullptr;
}

// A binding names a source, or one of its components.
bool ProfileHas(const Profile& profile, const std::string& binding) {
  // "/user/hand/left/input/trigger/value" passes with hand 0: the prefix is cut off, leaving
  // "input/trigger/value", which is the identifier "input/trigger" with its component "value". A
  // path under neither hand falls through to false.
  for (int hand = 0; hand < 2; ++hand) {
    const std::string prefix = hand == 0 ? "/user/hand/left/" : "/user/hand/right/";
    if (binding.rfind(prefix, 0) != 0) continue;
    const std::string rest = binding.substr(prefix.size());
    for (const Source& source : profile.sources) {
      // 1 << 0 is the left bit and 1 << 1 the right one, so a mask of 3 passes for both hands.
      if ((source.hands & (1 << hand)) == 0) continue;
      // The bare source is enough, for instance "input/thumbstick" for an action that wants both
      // axes.
      if (rest == source.identifier) return true;
      for (const char* component : source.components) {
        if (rest == std::string(source.identifier) + "/" + component) return true;
      }
    }
  }
  return false;
}

// AttachSessionActionSets refuses an empty list, so a set in here means that the one attach has
// succeeded.
bool Attached() { return !S().attached_sets.empty(); }

// The action and hand asked for, checked as a runtime checks them.
XrResult CheckGetInfo(XrSession session, const XrActionStateGetInfo* info, XrActionType type) {
  // The order decides which error a caller sees when several apply, and the action is looked up
  // only once its handle has proved alive. An action of the wrong type in a set that isn't
  // attached reports the set, not the type.
  if (!Alive(session, "session")) return XR_ERROR_HANDLE_INVALID;
  if (info == nullptr || info->type != XR_TYPE_ACTION_STATE_GET_INFO) return XR_ERROR_VALIDATION_FAILURE;
  if (!Alive(info->action, "action")) return XR_ERROR_HANDLE_INVALID;
  const Action& action = S().actions[Id(info->action)];
  if (S().attached_sets.count(action.set) == 0) return XR_ERROR_ACTIONSET_NOT_ATTACHED;
  if (action.type != type) return XR_ERROR_ACTION_TYPE_MISMATCH;
  // XR_NULL_PATH means no particular hand and passes. Any other path must be one that CreateAction
  // was given, so an action made without subaction paths can be read with the null path alone.
  if (info->subactionPath != XR_NULL_PATH &&
      std::find(action.subaction_paths.begin(), action.subaction_paths.end(), info->subactionPath) ==
          action.subaction_paths.end()) {
    return XR_ERROR_PATH_UNSUPPORTED;
  }
  return XR_SUCCESS;
}

// The value a test set for the action on that hand, or on either hand when
// none is named.
template <class T>
const T* ScriptedValue(const std::map<std::string, T>& values, const XrActionStateGetInfo& info) {
  const std::string& name = S().actions[Id(info.action)].name;
  // Keys look like "grab@/user/hand/left". With no hand named the left is tried first and its
  // value wins even when the right has one too; the two are not combined.
  const std::vector<std::string> hands = info.subactionPath != XR_NULL_PATH
                                             ? std::vector<std::string>{PathText(info.subactionPath)}
                                             : std::vector<std::string>{"/user/hand/left", "/user/hand/right"};
  for (const std::string& hand : hands) {
    if (auto found = values.find(name + "@" + hand); found != values.end()) return &found->second;
  }
  // Null says that the test set nothing, which the getters report as an inactive action. Otherwise
  // the result points into the map itself, so callers copy the value at once.
  return nullptr;
}

// "oculus/touch_controller" becomes "Oculus Touch Controller". The separator has to be replaced
// before `start` is worked out, since a space is what marks the next letter as the first of a
// word.
std::string Capitalised(std::string words) {
  bool start = true;
  for (char& c : words) {
    if (c == '_' || c == '/') c = ' ';
    if (start && std::isalpha(static_cast<unsigned char>(c))) c = static_cast<char>(std::toupper(c));
    start = c == ' ';
  }
  return words;
}

}  // namespace

XrResult CreateActionSet(XrInstance instance, const XrActionSetCreateInfo* info, XrActionSet* set) {
  if (!Alive(instance, "instance")) return XR_ERROR_HANDLE_INVALID;
  if (info == nullptr || info->type != XR_TYPE_ACTION_SET_CREATE_INFO || set == nullptr) {
    return XR_ERROR_VALIDATION_FAILURE;
  }
  // The arrays are part of the struct and can't be null, so an empty name shows as a zero in the
  // first place. The two names have separate error codes.
  if (info->actionSetName[0] == '\0') return XR_ERROR_NAME_INVALID;
  if (info->localizedActionSetName[0] == '\0') return XR_ERROR_LOCALIZED_NAME_INVALID;
  *set = Make<XrActionSet>("action set", Id(instance));
  return XR_SUCCESS;
}

XrResult DestroyActionSet(XrActionSet set) { return Destroy(set, "action set"); }

// Checks everything that can be refused before a handle is made, so a failed call leaves `*action`
// untouched and no half-made action behind.
XrResult CreateAction(XrActionSet set, const XrActionCreateInfo* info, XrAction* action) {
  if (!Alive(set, "action set")) return XR_ERROR_HANDLE_INVALID;
  if (info == nullptr || info->type != XR_TYPE_ACTION_CREATE_INFO || action == nullptr) {
    return XR_ERROR_VALIDATION_FAILURE;
  }
  // Attaching freezes a set: no action can be added to it afterwards.
  if (S().attached_sets.count(Id(set)) > 0) return XR_ERROR_ACTIONSETS_ALREADY_ATTACHED;
  if (info->actionName[0] == '\0') return XR_ERROR_NAME_INVALID;
  if (info->localizedActionName[0] == '\0') return XR_ERROR_LOCALIZED_NAME_INVALID;
  Action made;
  made.name = info->actionName;
  made.type = info->actionType;
  made.set = Id(set);
  // The user paths OpenXR allows an action to be split by. One bad path refuses the whole action;
  // a count of 0 is fine and leaves the list empty.
  for (uint32_t i = 0; i < info->countSubactionPaths; ++i) {
    const std::string hand = PathText(info->subactionPaths[i]);
    if (hand != "/user/hand/left" && hand != "/user/hand/right" && hand != "/user/head" && hand != "/user/gamepad") {
      return XR_ERROR_PATH_UNSUPPORTED;
    }
    made.subaction_paths.push_back(info->subactionPaths[i]);
  }
  *action = Make<XrAction>("action", Id(set));
  // The handle comes first because its id is the key under which the other functions look the
  // action up.
  S().actions[Id(*action)] = std::move(made);
  return XR_SUCCESS;
}

XrResult DestroyAction(XrAction action) { return Destroy(action, "action"); }

XrResult SuggestInteractionProfileBindings(XrInstance instance, const XrInteractionProfileSuggestedBinding* info) {
  if (!Alive(instance, "instance")) return XR_ERROR_HANDLE_INVALID;
  if (info == nullptr || info->type != XR_TYPE_INTERACTION_PROFILE_SUGGESTED_BINDING) return XR_ERROR_VALIDATION_FAILURE;
  // Attaching picks the current profile from the suggestions made so far, so later ones are
  // refused instead of being ignored.
  if (Attached()) return XR_ERROR_ACTIONSETS_ALREADY_ATTACHED;
  const Profile* profile = FindProfile(PathText(info->interactionProfile));
  if (profile == nullptr) return XR_ERROR_PATH_UNSUPPORTED;
  if (info->countSuggestedBindings == 0 || info->suggestedBindings == nullptr) return XR_ERROR_VALIDATION_FAILURE;
  // Goes through the whole list before anything is stored. One dead action or unknown path fails
  // the call and leaves the earlier suggestion for this profile as it was.
  for (uint32_t i = 0; i < info->countSuggestedBindings; ++i) {
    const XrActionSuggestedBinding& binding = info->suggestedBindings[i];
    if (!Alive(binding.action, "action")) return XR_ERROR_HANDLE_INVALID;
    if (!ProfileHas(*profile, PathText(binding.binding))) return XR_ERROR_PATH_UNSUPPORTED;
  }
  // A later suggestion for a profile replaces the earlier one.
  S().bindings[info->interactionProfile].assign(info->suggestedBindings,
                                                info->suggestedBindings + info->countSuggestedBindings);
  return XR_SUCCESS;
}

// Happens once: it fixes the sets, picks the profile in use and announces it. Suggestions must be
// made before this call, reading states comes after it.
XrResult AttachSessionActionSets(XrSession session, const XrSessionActionSetsAttachInfo* info) {
  State& s = S();
  if (!Alive(session, "session")) return XR_ERROR_HANDLE_INVALID;
  if (info == nullptr || info->type != XR_TYPE_SESSION_ACTION_SETS_ATTACH_INFO || info->countActionSets == 0) {
    return XR_ERROR_VALIDATION_FAILURE;
  }
  if (Attached()) return XR_ERROR_ACTIONSETS_ALREADY_ATTACHED;
  // Two passes on purpose: a dead handle anywhere in the list is found before the first set is
  // inserted, so a failed call attaches nothing.
  for (uint32_t i = 0; i < info->countActionSets; ++i) {
    if (!Alive(info->actionSets[i], "action set")) return XR_ERROR_HANDLE_INVALID;
  }
  for (uint32_t i = 0; i < info->countActionSets; ++i) s.attached_sets.insert(Id(info->actionSets[i]));
  // The controllers held, or the simple controller every program may bind.
  for (const char* profile : {s.config.held_profile.c_str(), "/interaction_profiles/khr/simple_controller"}) {
    // The held profile is tried first and the simple controller is the fallback, each chosen only
    // if the program suggested bindings for it. If it suggested neither, the current profile stays
    // as it was and no event is queued.
    if (s.bindings.count(PathOf(profile)) > 0) {
      s.current_profile = PathOf(profile);
      // The unknown session state merely fills the field, as this event is no change of state.
      s.events.push_back({XR_TYPE_EVENT_DATA_INTERACTION_PROFILE_CHANGED, XR_SESSION_STATE_UNKNOWN});
      // Without this a program that bound both profiles would end up on the simple controller,
      // with two events.
      break;
    }
  }
  return XR_SUCCESS;
}

XrResult GetCurrentInteractionProfile(XrSession session, XrPath user_path, XrInteractionProfileState* profile) {
  if (!Alive(session, "session")) return XR_ERROR_HANDLE_INVALID;
  if (profile == nullptr || profile->type != XR_TYPE_INTERACTION_PROFILE_STATE) return XR_ERROR_VALIDATION_FAILURE;
  if (!Attached()) return XR_ERROR_ACTIONSET_NOT_ATTACHED;
  const std::string user = PathText(user_path);
  if (user != "/user/hand/left" && user != "/user/hand/right" && user != "/user/head" && user != "/user/gamepad") {
    return XR_ERROR_PATH_UNSUPPORTED;
  }
  // Both hands share one profile. The head and the gamepad are valid questions with nothing held,
  // so they get XR_NULL_PATH together with success.
  profile->interactionProfile = HandOf(user_path) >= 0 ? S().current_profile : XR_NULL_PATH;
  return XR_SUCCESS;
}

// Copies no input: the getters read the tests' values directly, so a value set between two syncs
// is seen at once. What this call contributes is the checks and the answer about focus.
XrResult SyncActions(XrSession session, const XrActionsSyncInfo* info) {
  if (!Alive(session, "session")) return XR_ERROR_HANDLE_INVALID;
  if (info == nullptr || info->type != XR_TYPE_ACTIONS_SYNC_INFO) return XR_ERROR_VALIDATION_FAILURE;
  for (uint32_t i = 0; i < info->countActiveActionSets; ++i) {
    const XrActiveActionSet& active = info->activeActionSets[i];
    if (!Alive(active.actionSet, "action set")) return XR_ERROR_HANDLE_INVALID;
    if (S().attached_sets.count(Id(active.actionSet)) == 0) return XR_ERROR_ACTIONSET_NOT_ATTACHED;
  }
  if (!S().running) return XR_ERROR_SESSION_NOT_RUNNING;
  // XR_SESSION_NOT_FOCUSED is a success code, so XR_FAILED is false for it; a program has to
  // compare the result to notice the lost focus.
  return S().delivered == XR_SESSION_STATE_FOCUSED ? XR_SUCCESS : XR_SESSION_NOT_FOCUSED;
}

XrResult GetActionStateFloat(XrSession session, const XrActionStateGetInfo* info, XrActionStateFloat* state) {
  if (XrResult checked = CheckGetInfo(session, info, XR_ACTION_TYPE_FLOAT_INPUT); XR_FAILED(checked)) return checked;
  if (state == nullptr || state->type != XR_TYPE_ACTION_STATE_FLOAT) return XR_ERROR_VALIDATION_FAILURE;
  const float* value = ScriptedValue(S().floats, *info);
  // A value of 0 set by the test is active and at rest; no value at all is inactive. Both read as
  // 0, so isActive is what tells them apart.
  state->isActive = value != nullptr;
  state->currentState = value != nullptr ? *value : 0;
  // No history is kept, so a change is never reported here or in the two getters below. Code under
  // test has to compare with its own last value.
  state->changedSinceLastSync = XR_FALSE;
  state->lastChangeTime = 0;
  return XR_SUCCESS;
}

XrResult GetActionStateBoolean(XrSession session, const XrActionStateGetInfo* info, XrActionStateBoolean* state) {
  if (XrResult checked = CheckGetInfo(session, info, XR_ACTION_TYPE_BOOLEAN_INPUT); XR_FAILED(checked)) return checked;
  if (state == nullptr || state->type != XR_TYPE_ACTION_STATE_BOOLEAN) return XR_ERROR_VALIDATION_FAILURE;
  const bool* value = ScriptedValue(S().booleans, *info);
  state->isActive = value != nullptr;
  // The null test must stand first, as it guards the dereference; an action without a value reads
  // as released.
  state->currentState = value != nullptr && *value;
  state->changedSinceLastSync = XR_FALSE;
  state->lastChangeTime = 0;
  return XR_SUCCESS;
}

XrResult GetActionStateVector2f(XrSession session, const XrActionStateGetInfo* info, XrActionStateVector2f* state) {
  if (XrResult checked = CheckGetInfo(session, info, XR_ACTION_TYPE_VECTOR2F_INPUT); XR_FAILED(checked)) return checked;
  if (state == nullptr || state->type != XR_TYPE_ACTION_STATE_VECTOR2F) return XR_ERROR_VALIDATION_FAILURE;
  const XrVector2f* value = ScriptedValue(S().vectors, *info);
  state->isActive = value != nullptr;
  // With nothing set the stick or pad reads as centred.
  state->currentState = value != nullptr ? *value : XrVector2f{0, 0};
  state->changedSinceLastSync = XR_FALSE;
  state->lastChangeTime = 0;
  return XR_SUCCESS;
}

XrResult GetActionStatePose(XrSession session, const XrActionStateGetInfo* info, XrActionStatePose* state) {
  if (XrResult checked = CheckGetInfo(session, info, XR_ACTION_TYPE_POSE_INPUT); XR_FAILED(checked)) return checked;
  if (state == nullptr || state->type != XR_TYPE_ACTION_STATE_POSE) return XR_ERROR_VALIDATION_FAILURE;
  // Poses have no scripted value to look for: the action is active for either hand as long as the
  // session runs. This answers only whether there is a pose, not where it is.
  state->isActive = S().running ? XR_TRUE : XR_FALSE;
  return XR_SUCCESS;
}

XrResult EnumerateBoundSourcesForAction(XrSession session, const XrBoundSourcesForActionEnumerateInfo* info,
                                        uint32_t capacity, uint32_t* count, XrPath* sources) {
  if (!Alive(session, "session")) return XR_ERROR_HANDLE_INVALID;
  if (info == nullptr || info->type != XR_TYPE_BOUND_SOURCES_FOR_ACTION_ENUMERATE_INFO) {
    return XR_ERROR_VALIDATION_FAILURE;
  }
  if (!Alive(info->action, "action")) return XR_ERROR_HANDLE_INVALID;
  if (S().attached_sets.count(S().actions[Id(info->action)].set) == 0) return XR_ERROR_ACTIONSET_NOT_ATTACHED;
  std::vector<XrPath> bound;
  // Looks just at the suggestions for the profile in use. Bindings of the same action for other
  // profiles are left out, and an action with none here gives an empty list rather than an error.
  for (const XrActionSuggestedBinding& binding : S().bindings[S().current_profile]) {
    if (binding.action == info->action) bound.push_back(binding.binding);
  }
  // Takes capacity and count as OpenXR's two-call functions do.
  return Fill(capacity, count, sources, bound);
}

// "Left Hand Oculus Touch Controller Trigger Value", of the parts asked for.
XrResult GetInputSourceLocalizedName(XrSession session, const XrInputSourceLocalizedNameGetInfo* info,
                                     uint32_t capacity, uint32_t* count, char* buffer) {
  if (!Alive(session, "session")) return XR_ERROR_HANDLE_INVALID;
  // Asking for no part at all is refused, since the name would have nothing in it.
  if (info == nullptr || info->type != XR_TYPE_INPUT_SOURCE_LOCALIZED_NAME_GET_INFO || info->whichComponents == 0) {
    return XR_ERROR_VALIDATION_FAILURE;
  }
  if (!Attached()) return XR_ERROR_ACTIONSET_NOT_ATTACHED;
  const std::string source = PathText(info->sourcePath);
  const int hand = HandOf(info->sourcePath);
  if (hand < 0) return XR_ERROR_PATH_INVALID;
  std::vector<std::string> parts;
  // The parts are added in a fixed order, hand, profile, component, whatever bits are set.
  if (info->whichComponents & XR_INPUT_SOURCE_LOCALIZED_NAME_USER_PATH_BIT) parts.push_back(hand == 0 ? "Left Hand" : "Right Hand");
  if (info->whichComponents & XR_INPUT_SOURCE_LOCALIZED_NAME_INTERACTION_PROFILE_BIT) {
    const std::string profile = PathText(S().current_profile);
    // The search starts at 1 to pass the leading slash and so finds the one after
    // "interaction_profiles". What follows it, such as "oculus/touch_controller", is the name.
    parts.push_back(Capitalised(profile.substr(profile.find('/', 1) + 1)));
  }
  if (info->whichComponents & XR_INPUT_SOURCE_LOCALIZED_NAME_COMPONENT_BIT) {
    // 7 and 8 are the lengths of "/input/" and "/output/". In
    // "/user/hand/left/input/trigger/value" the first is found at 15, so the name starts at 22
    // with "trigger/value" and comes out as "Trigger Value".
    const std::size_t component = source.find("/input/") != std::string::npos ? source.find("/input/") + 7
                                                                              : source.find("/output/") + 8;
    parts.push_back(Capitalised(source.substr(std::min(component, source.size()))));
  }
  std::string name;
  // The space goes before every part but the first, so a single part stands without blanks around
  // it.
  for (const std::string& part : parts) name += (name.empty() ? "" : " ") + part;
  return FillText(capacity, count, buffer, name);
}

XrResult ApplyHapticFeedback(XrSession session, const XrHapticActionInfo* info, const XrHapticBaseHeader* haptic) {
  if (!Alive(session, "session")) return XR_ERROR_HANDLE_INVALID;
  // The check of haptic->type is what permits the cast further down: only a header of that type
  // starts an XrHapticVibration.
  if (info == nullptr || info->type != XR_TYPE_HAPTIC_ACTION_INFO || haptic == nullptr ||
      haptic->type != XR_TYPE_HAPTIC_VIBRATION) {
    return XR_ERROR_VALIDATION_FAILURE;
  }
  if (!Alive(info->action, "action")) return XR_ERROR_HANDLE_INVALID;
  const Action& action = S().actions[Id(info->action)];
  if (S().attached_sets.count(action.set) == 0) return XR_ERROR_ACTIONSET_NOT_ATTACHED;
  if (action.type != XR_ACTION_TYPE_VIBRATION_OUTPUT) return XR_ERROR_ACTION_TYPE_MISMATCH;
  if (!S().running) return XR_ERROR_SESSION_NOT_RUNNING;
  const auto* vibration = reinterpret_cast<const XrHapticVibration*>(haptic);
  // Nothing vibrates; the call is noted, in order, for the tests to look at. The hand is kept as
  // text, the amplitude and duration just as they were passed.
  S().vibrations.push_back({PathText(info->subactionPath), vibration->amplitude, vibration->duration});
  return XR_SUCCESS;
}

// Makes the same checks as ApplyHapticFeedback, in the same order, but records nothing: a
// vibration noted earlier stays in the list after it is stopped.
XrResult StopHapticFeedback(XrSession session, const XrHapticActionInfo* info) {
  if (!Alive(session, "session")) return XR_ERROR_HANDLE_INVALID;
  if (info == nullptr || info->type != XR_TYPE_HAPTIC_ACTION_INFO) return XR_ERROR_VALIDATION_FAILURE;
  if (!Alive(info->action, "action")) return XR_ERROR_HANDLE_INVALID;
  const Action& action = S().actions[Id(info->action)];
  if (S().attached_sets.count(action.set) == 0) return XR_ERROR_ACTIONSET_NOT_ATTACHED;
  if (action.type != XR_ACTION_TYPE_VIBRATION_OUTPUT) return XR_ERROR_ACTION_TYPE_MISMATCH;
  return S().running ? XR_SUCCESS : XR_ERROR_SESSION_NOT_RUNNING;
}

}  // namespace fake_openxr::rt
