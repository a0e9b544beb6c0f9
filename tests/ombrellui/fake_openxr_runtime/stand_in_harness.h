#pragma once

// What a headset test needs around the stand-in runtime: the manifest the
// loader finds it by, and the OpenXR project's core validation layer
// switched on with its report written to a file the test reads, the
// layer's known gaps left out by their exact message.

#include <openxr/openxr.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fake_openxr {

inline constexpr const char* kValidationLayer = "XR_APILAYER_LUNARG_core_validation";
inline constexpr const char* kValidationLayerMissing =
    "the OpenXR validation layer is not installed (package openxr-layer-corevalidation)";

// The manifest naming the stand-in's library, for XR_RUNTIME_JSON.
inline void WriteManifest(const std::filesystem::path& path) {
  std::ofstream(path) << R"({"file_format_version": "1.0.0", "runtime": {"name": "Quillmar test runtime", )"
                      << R"("library_path": ")" << FAKE_OPENXR_RUNTIME_PATH << R"("}})";
}

// Whether the loader finds the layer.
inline bool ValidationLayerInstalled() {
  uint32_t count = 0;
  if (XR_FAILED(xrEnumerateApiLayerProperties(0, &count, nullptr))) return false;
  std::vector<XrApiLayerProperties> layers(count, {XR_TYPE_API_LAYER_PROPERTIES, nullptr, {}, 0, 0, {}});
  if (XR_FAILED(xrEnumerateApiLayerProperties(count, &count, layers.data()))) return false;
  for (const XrApiLayerProperties& layer : layers) {
    if (std::string(layer.layerName) == kValidationLayer) return true;
  }
  return false;
}

// The environment that has the loader put the layer under every OpenXR
// call of the program, its report written as text to `report`.
inline std::vector<std::string> ValidationEnvironment(const std::filesystem::path& report) {
  return {std::string("XR_ENABLE_API_LAYERS=") + kValidationLayer, "XR_CORE_VALIDATION_EXPORT_TYPE=text",
          "XR_CORE_VALIDATION_FILE_NAME=" + report.string()};
}

inline void DisableValidation() { unsetenv("XR_ENABLE_API_LAYERS"); }

// Messages of the layer that are its own fault, each with its reason. The
// layer refuses the call it reports, so a test meeting one cannot go on
// under the layer; a message that only follows from another is left out
// too, since the other names the fault.
struct KnownGap {
  const char* message;  // the first line of the report's entry, exactly
  const char* reason;
};
inline const std::vector<KnownGap>& KnownGaps() {
  static const std::vector<KnownGap> gaps = {
      // The layer of OpenXR 1.0.20, as Debian builds it, knows no
      // XrGraphicsBindingEGLMNDX (it has validators for the Xlib and Vulkan
      // bindings only), so it takes the EGL binding of XR_MNDX_egl_enable
      // for a stranger in the session's chain and refuses the session.
      {"[VALID_ERROR | VUID-XrSessionCreateInfo-next-next | xrCreateSession]: Invalid structure(s) in \"next\" chain "
       "for XrSessionCreateInfo struct \"next\"",
       "the layer has no validator for the EGL binding"},
      {"[VALID_ERROR | VUID-xrCreateSession-createInfo-parameter | xrCreateSession]: Command xrCreateSession param "
       "createInfo is invalid",
       "follows from the message before, which names the fault"},
      // It has a validator for XrCompositionLayerPassthroughFB of
      // XR_FB_passthrough, but its check of a frame's layers does not count
      // it among the layers (the registry of this version does not name
      // XrCompositionLayerBaseHeader as its parent), so it refuses any frame
      // that shows the room.
      {"[VALID_ERROR | VUID-XrCompositionLayerBaseHeader-type-type | xrEndFrame]: XrCompositionLayerBaseHeader has an "
       "invalid XrStructureType 0x3b9c96f3",
       "the layer does not take the passthrough layer (XR_TYPE_COMPOSITION_LAYER_PASSTHROUGH_FB) for a layer"},
      {"[VALID_ERROR | VUID-XrFrameEndInfo-layers-parameter | xrEndFrame]: Structure XrFrameEndInfo member layers is "
       "invalid",
       "follows from the message before, which names the fault"},
      {"[VALID_ERROR | VUID-xrEndFrame-frameEndInfo-parameter | xrEndFrame]: Command xrEndFrame param frameEndInfo is "
       "invalid",
       "follows from the message before, which names the fault"},
  };
  return gaps;
}

// Each entry of the report (its first line, the objects it names after it),
// the known gaps left out unless `with_gaps`. No file: the layer had
// nothing to say.
inline std::vector<std::string> ValidationMessages(const std::filesystem::path& report, bool with_gaps = false) {
  std::vector<std::string> messages;
  std::ifstream in(report);
  bool skipping = false;
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with("[")) {
      if (!skipping && !messages.empty()) messages.back() += "\n" + line;
      continue;
    }
    skipping = false;
    for (const KnownGap& gap : KnownGaps()) skipping = skipping || (!with_gaps && line == gap.message);
    if (!skipping) messages.push_back(line);
  }
  return messages;
}

// The known gaps of one call ("xrEndFrame"), in the order the layer
// reports them, to hold a report's first lines against.
inline std::vector<std::string> KnownGapsOf(const std::string& call) {
  std::vector<std::string> messages;
  for (const KnownGap& gap : KnownGaps()) {
    if (std::string(gap.message).find("| " + call + "]") != std::string::npos) messages.push_back(gap.message);
  }
  return messages;
}
inline std::vector<std::string> FirstLines(const std::vector<std::string>& messages) {
  std::vector<std::string> lines;
  for (const std::string& message : messages) lines.push_back(message.substr(0, message.find('\n')));
  return lines;
}

}  // namespace fake_openxr
