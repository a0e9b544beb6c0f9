// The instance and the headset it offers: extensions, the system and its
// views, events, paths and the names of results and structures.

#include <openxr/openxr_reflection.h>

#include <algorithm>
#include <cstring>

#include "functions.h"
#include "state.h"

namespace fake_openxr::rt {
namespace {

// Built from the configuration at each call, so a test that changes an offer_ flag changes the
// next answer. The pointers are to string literals and outlive the vector.
std::vector<const char*> Extensions() {
  std::vector<const char*> names;
  if (S().config.offer_opengl) {
    names.push_back(XR_KHR_OPENGL_ENABLE_EXTENSION_NAME);
    names.push_back("XR_MNDX_egl_enable");
  }
  if (S().config.offer_passthrough) names.push_back(XR_FB_PASSTHROUGH_EXTENSION_NAME);
  if (S().config.offer_color_space) names.push_back(XR_FB_COLOR_SPACE_EXTENSION_NAME);
  return names;
}

// Compares the characters, not the pointers, since the program passes its own copy of the name.
bool Offered(const char* name) {
  const std::vector<const char*> offered = Extensions();
  return std::any_of(offered.begin(), offered.end(), [name](const char* o) { return std::strcmp(o, name) == 0; });
}

// Shared by the queries that take a system id. The instance is judged first, so a dead instance
// with a wrong id answers HANDLE_INVALID.
XrResult CheckSystem(XrInstance instance, XrSystemId system) {
  if (!Alive(instance, "instance")) return XR_ERROR_HANDLE_INVALID;
  return system == kSystem ? XR_SUCCESS : XR_ERROR_SYSTEM_INVALID;
}

// Well formed: "/" and lower-case words of letters, digits, "-", "_" and
// ".", not ending in "/" nor holding "//" or a word of dots alone.
bool WellFormedPath(const char* text) {
  const std::size_t length = std::strlen(text);
  // The length test comes first so that the last character can be read: an empty text would index
  // before its start. A length equal to XR_MAX_PATH_LENGTH is refused because that limit counts
  // the terminator.
  if (length < 2 || text[0] != '/' || text[length - 1] == '/' || length >= XR_MAX_PATH_LENGTH) return false;
  std::size_t word_start = 1;
  // Runs up to and including the terminator, so the last word goes through the same check as the
  // others. In "/user/..", "user" is checked at i = 5 and ".." at i = 8, where it is refused.
  for (std::size_t i = 1; i <= length; ++i) {
    const char c = text[i];
    if (c == '/' || c == '\0') {
      const std::string word(text + word_start, i - word_start);
      // An empty word comes from "//". A word in which nothing but dots is found is refused, while
      // "a.b" passes.
      if (word.empty() || word.find_first_not_of('.') == std::string::npos) return false;
      word_start = i + 1;
    } else if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.')) {
      return false;
    }
  }
  return true;
}

}  // namespace

XrResult EnumerateInstanceExtensionProperties(const char* layer, uint32_t capacity, uint32_t* count,
                                              XrExtensionProperties* out) {
  // Any layer name is refused: the runtime answers only for its own extensions.
  if (layer != nullptr) return XR_ERROR_API_LAYER_NOT_PRESENT;
  std::vector<XrExtensionProperties> properties;
  for (const char* name : Extensions()) {
    XrExtensionProperties p{XR_TYPE_EXTENSION_PROPERTIES, nullptr, {}, 1};
    std::strncpy(p.extensionName, name, XR_MAX_EXTENSION_NAME_SIZE - 1);
    properties.push_back(p);
  }
  if (out != nullptr) {
    // All the elements the caller claims to have are checked, even those past the last extension:
    // with a capacity of 10 and four extensions, all ten need their type. This happens before
    // anything is written.
    for (uint32_t i = 0; i < capacity; ++i) {
      if (out[i].type != XR_TYPE_EXTENSION_PROPERTIES) return XR_ERROR_VALIDATION_FAILURE;
    }
  }
  return Fill(capacity, count, out, properties);
}

XrResult CreateInstance(const XrInstanceCreateInfo* info, XrInstance* instance) {
  if (info == nullptr || info->type != XR_TYPE_INSTANCE_CREATE_INFO || instance == nullptr) {
    return XR_ERROR_VALIDATION_FAILURE;
  }
  if (info->applicationInfo.applicationName[0] == '\0') return XR_ERROR_NAME_INVALID;
  // Only the major version is compared, so 1.0 and 1.1 are both accepted and 2.0 is not.
  if (XR_VERSION_MAJOR(info->applicationInfo.apiVersion) != 1) return XR_ERROR_API_VERSION_UNSUPPORTED;
  // Gathered apart from the shared state, so that a name refused halfway leaves the enabled
  // extensions as they were. A name given twice counts once.
  std::set<std::string> enabled;
  for (uint32_t i = 0; i < info->enabledExtensionCount; ++i) {
    const char* name = info->enabledExtensionNames[i];
    if (!Offered(name)) return XR_ERROR_EXTENSION_NOT_PRESENT;
    enabled.insert(name);
  }
  // Replaces the whole set instead of adding to it: extensions enabled for an earlier instance do
  // not carry over.
  S().enabled_extensions = std::move(enabled);
  *instance = Make<XrInstance>("instance", 0);
  return XR_SUCCESS;
}

XrResult DestroyInstance(XrInstance instance) { return Destroy(instance, "instance"); }

XrResult GetInstanceProperties(XrInstance instance, XrInstanceProperties* properties) {
  if (!Alive(instance, "instance")) return XR_ERROR_HANDLE_INVALID;
  if (properties == nullptr || properties->type != XR_TYPE_INSTANCE_PROPERTIES) return XR_ERROR_VALIDATION_FAILURE;
  properties->runtimeVersion = XR_MAKE_VERSION(0, 1, 0);
  std::strcpy(properties->runtimeName, "Quillmar test runtime");
  return XR_SUCCESS;
}

XrResult PollEvent(XrInstance instance, XrEventDataBuffer* buffer) {
  if (!Alive(instance, "instance")) return XR_ERROR_HANDLE_INVALID;
  if (buffer == nullptr || buffer->type != XR_TYPE_EVENT_DATA_BUFFER) return XR_ERROR_VALIDATION_FAILURE;
  State& s = S();
  // XR_EVENT_UNAVAILABLE is a success code, not an error, and the buffer is left as it came.
  if (s.events.empty()) return XR_EVENT_UNAVAILABLE;
  // Copied, not referenced, because pop_front destroys the element and its fields are read below.
  const Event event = s.events.front();
  s.events.pop_front();
  const auto session = reinterpret_cast<XrSession>(s.session);
  // The event is written over the caller's buffer, type included. The program must set the type
  // back to XR_TYPE_EVENT_DATA_BUFFER before it polls again, or the check above refuses the call.
  if (event.type == XR_TYPE_EVENT_DATA_INTERACTION_PROFILE_CHANGED) {
    *reinterpret_cast<XrEventDataInteractionProfileChanged*>(buffer) = {event.type, nullptr, session};
    return XR_SUCCESS;
  }
  *reinterpret_cast<XrEventDataSessionStateChanged*>(buffer) = {event.type, nullptr, session, event.state, s.time};
  // Set when the program receives the state, not when it is queued, so it can lag behind the
  // states still waiting. A profile change leaves it alone.
  s.delivered = event.state;
  return XR_SUCCESS;
}

XrResult ResultToString(XrInstance instance, XrResult value, char buffer[XR_MAX_RESULT_STRING_SIZE]) {
  if (!Alive(instance, "instance")) return XR_ERROR_HANDLE_INVALID;
  const std::string text = ResultName(value);
  std::strncpy(buffer, text.c_str(), XR_MAX_RESULT_STRING_SIZE - 1);
  // strncpy writes no terminator when the text fills the space it is given, so the last byte is
  // set by hand.
  buffer[XR_MAX_RESULT_STRING_SIZE - 1] = '\0';
  return XR_SUCCESS;
}

XrResult StructureTypeToString(XrInstance instance, XrStructureType value, char buffer[XR_MAX_STRUCTURE_NAME_SIZE]) {
  if (!Alive(instance, "instance")) return XR_ERROR_HANDLE_INVALID;
  const char* name = nullptr;
  // The cases are generated from the OpenXR reflection header, one for each structure type it
  // lists. A value outside the list leaves name null and gets a numbered text: 12345 would give
  // "XR_UNKNOWN_STRUCTURE_TYPE_12345".
  switch (value) {
#define FAKE_XR_STRUCTURE_NAME(type, number) \
  case type: name = #type; break;
    XR_LIST_ENUM_XrStructureType(FAKE_XR_STRUCTURE_NAME)
#undef FAKE_XR_STRUCTURE_NAME
    default: break;
  }
  const std::string text = name != nullptr ? std::string(name) : "XR_UNKNOWN_STRUCTURE_TYPE_" + std::to_string(value);
  std::strncpy(buffer, text.c_str(), XR_MAX_STRUCTURE_NAME_SIZE - 1);
  buffer[XR_MAX_STRUCTURE_NAME_SIZE - 1] = '\0';
  return XR_SUCCESS;
}

XrResult GetSystem(XrInstance instance, const XrSystemGetInfo* info, XrSystemId* system) {
  if (!Alive(instance, "instance")) return XR_ERROR_HANDLE_INVALID;
  if (info == nullptr || info->type != XR_TYPE_SYSTEM_GET_INFO || system == nullptr) return XR_ERROR_VALIDATION_FAILURE;
  // The runtime plays a headset alone, so a handheld display is refused here and gets no system
  // id.
  if (info->formFactor != XR_FORM_FACTOR_HEAD_MOUNTED_DISPLAY) return XR_ERROR_FORM_FACTOR_UNSUPPORTED;
  *system = kSystem;
  return XR_SUCCESS;
}

XrResult GetSystemProperties(XrInstance instance, XrSystemId system, XrSystemProperties* properties) {
  if (XrResult checked = CheckSystem(instance, system); XR_FAILED(checked)) return checked;
  if (properties == nullptr || properties->type != XR_TYPE_SYSTEM_PROPERTIES) return XR_ERROR_VALIDATION_FAILURE;
  const Config& config = S().config;
  properties->systemId = kSystem;
  properties->vendorId = 0x2833;
  // Cleared first, so that the copy, which stops one byte short of the array, is always terminated
  // however long the configured name is.
  std::memset(properties->systemName, 0, sizeof(properties->systemName));
  std::strncpy(properties->systemName, config.system_name.c_str(), XR_MAX_SYSTEM_NAME_SIZE - 1);
  // The structure takes the height before the width. Both limits are twice the eye size, 128 for
  // the default 64, and match the maximum that EnumerateViewConfigurationViews gives.
  properties->graphicsProperties = {static_cast<uint32_t>(2 * config.eye_height),
                                    static_cast<uint32_t>(2 * config.eye_width), kMaxLayers};
  properties->trackingProperties = {XR_TRUE, XR_TRUE};
  // Walks the structures the program chained on and fills those whose extension is enabled. The
  // others are passed over untouched, so a program that forgot to enable one reads back its own
  // initial value.
  for (auto* next = static_cast<XrBaseOutStructure*>(properties->next); next; next = next->next) {
    if (next->type == XR_TYPE_SYSTEM_COLOR_SPACE_PROPERTIES_FB && Enabled(XR_FB_COLOR_SPACE_EXTENSION_NAME)) {
      reinterpret_cast<XrSystemColorSpacePropertiesFB*>(next)->colorSpace = config.native_color_space;
    } else if (next->type == XR_TYPE_SYSTEM_PASSTHROUGH_PROPERTIES_FB && Enabled(XR_FB_PASSTHROUGH_EXTENSION_NAME)) {
      reinterpret_cast<XrSystemPassthroughPropertiesFB*>(next)->supportsPassthrough = XR_TRUE;
    }
  }
  return XR_SUCCESS;
}

XrResult EnumerateViewConfigurations(XrInstance instance, XrSystemId system, uint32_t capacity, uint32_t* count,
                                     XrViewConfigurationType* out) {
  if (XrResult checked = CheckSystem(instance, system); XR_FAILED(checked)) return checked;
  return Fill(capacity, count, out, std::vector<XrViewConfigurationType>{XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO});
}

XrResult GetViewConfigurationProperties(XrInstance instance, XrSystemId system, XrViewConfigurationType type,
                                        XrViewConfigurationProperties* properties) {
  if (XrResult checked = CheckSystem(instance, system); XR_FAILED(checked)) return checked;
  if (type != XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO) return XR_ERROR_VIEW_CONFIGURATION_TYPE_UNSUPPORTED;
  if (properties == nullptr || properties->type != XR_TYPE_VIEW_CONFIGURATION_PROPERTIES) {
    return XR_ERROR_VALIDATION_FAILURE;
  }
  properties->viewConfigurationType = type;
  properties->fovMutable = XR_FALSE;
  return XR_SUCCESS;
}

XrResult EnumerateViewConfigurationViews(XrInstance instance, XrSystemId system, XrViewConfigurationType type,
                                         uint32_t capacity, uint32_t* count, XrViewConfigurationView* out) {
  if (XrResult checked = CheckSystem(instance, system); XR_FAILED(checked)) return checked;
  if (type != XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO) return XR_ERROR_VIEW_CONFIGURATION_TYPE_UNSUPPORTED;
  // A call that only asks for the count passes no array, and the null test in the condition skips
  // the check for it.
  for (uint32_t i = 0; out != nullptr && i < capacity; ++i) {
    if (out[i].type != XR_TYPE_VIEW_CONFIGURATION_VIEW) return XR_ERROR_VALIDATION_FAILURE;
  }
  // The members run recommended then maximum, for width, height and samples in turn. A 64 pixel
  // wide eye recommends 64 and allows 128, with one sample.
  const uint32_t w = static_cast<uint32_t>(S().config.eye_width), h = static_cast<uint32_t>(S().config.eye_height);
  const XrViewConfigurationView view{XR_TYPE_VIEW_CONFIGURATION_VIEW, nullptr, w, 2 * w, h, 2 * h, 1, 1};
  // Two equal views, one for each eye of the stereo configuration.
  return Fill(capacity, count, out, std::vector<XrViewConfigurationView>{view, view});
}

XrResult EnumerateEnvironmentBlendModes(XrInstance instance, XrSystemId system, XrViewConfigurationType type,
                                        uint32_t capacity, uint32_t* count, XrEnvironmentBlendMode* out) {
  if (XrResult checked = CheckSystem(instance, system); XR_FAILED(checked)) return checked;
  if (type != XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO) return XR_ERROR_VIEW_CONFIGURATION_TYPE_UNSUPPORTED;
  // The room is shown through a passthrough layer, under an opaque frame.
  return Fill(capacity, count, out, std::vector<XrEnvironmentBlendMode>{XR_ENVIRONMENT_BLEND_MODE_OPAQUE});
}

XrResult GetOpenGLGraphicsRequirementsKHR(XrInstance instance, XrSystemId system,
                                          XrGraphicsRequirementsOpenGLKHR* requirements) {
  if (XrResult checked = CheckSystem(instance, system); XR_FAILED(checked)) return checked;
  if (requirements == nullptr || requirements->type != XR_TYPE_GRAPHICS_REQUIREMENTS_OPENGL_KHR) {
    return XR_ERROR_VALIDATION_FAILURE;
  }
  // OpenXR requires a program to ask for these before it creates a session with OpenGL; the flag
  // records that it did. A call refused above does not count.
  S().asked_graphics = true;
  requirements->minApiVersionSupported = XR_MAKE_VERSION(3, 3, 0);
  requirements->maxApiVersionSupported = XR_MAKE_VERSION(4, 6, 0);
  return XR_SUCCESS;
}

XrResult StringToPath(XrInstance instance, const char* text, XrPath* path) {
  if (!Alive(instance, "instance")) return XR_ERROR_HANDLE_INVALID;
  if (text == nullptr || path == nullptr) return XR_ERROR_VALIDATION_FAILURE;
  // Checked before PathOf is called, so a malformed text is never given a path.
  if (!WellFormedPath(text)) return XR_ERROR_PATH_FORMAT_INVALID;
  *path = PathOf(text);
  return XR_SUCCESS;
}

XrResult PathToString(XrInstance instance, XrPath path, uint32_t capacity, uint32_t* count, char* buffer) {
  if (!Alive(instance, "instance")) return XR_ERROR_HANDLE_INVALID;
  const std::string text = PathText(path);
  // An empty text marks a path the runtime does not know. It cannot be mistaken for a real one,
  // since StringToPath accepts nothing shorter than two characters.
  if (text.empty()) return XR_ERROR_PATH_INVALID;
  return FillText(capacity, count, buffer, text);
}

}  // namespace fake_openxr::rt

namespace fake_openxr {

// Gives ResultToString its text, and stays outside the rt namespace that holds the entry points.
// As with the structure names, the cases come from the reflection header.
std::string ResultName(XrResult value) {
  switch (value) {
#define FAKE_XR_RESULT_NAME(result, number) \
  case result: return #result;
    XR_LIST_ENUM_XrResult(FAKE_XR_RESULT_NAME)
#undef FAKE_XR_RESULT_NAME
    default: break;
  }
  // Failures are negative, so the sign is dropped and the word FAILURE stands for it: -99999 gives
  // "XR_UNKNOWN_FAILURE_99999".
  return XR_SUCCEEDED(value) ? "XR_UNKNOWN_SUCCESS_" + std::to_string(value)
                             : "XR_UNKNOWN_FAILURE_" + std::to_string(-value);
}

}  // namespace fake_openxr
