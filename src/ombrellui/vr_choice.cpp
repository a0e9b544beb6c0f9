/*
 * Turns the words of the command line into a choice, and the choice into a factory that makes the
 * VR manager once there is an engine. Parsing the words opens no file; a script is read by
 * ScriptErrorOfChoice, for an early check, and again when the factory runs. Failures come back as
 * messages or as a null manager, not as a ScriptError.
 */
#include "ombrellui/vr_choice.h"

#include <fstream>
#include <sstream>

#include "engine/log.h"
#include "ombrellui/desktop_simulator.h"
#include "ombrellui/openxr_manager.h"
#include "ombrellui/scripted_manager.h"

namespace quillmar {
namespace {

// None means the file could not be opened; an empty file gives an empty string.
std::optional<std::string> ReadScriptText(const std::filesystem::path& path) {
  std::ifstream file(path);
  if (!file) return std::nullopt;
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace

std::optional<std::string> ScriptErrorOfChoice(const VrChoice& choice) {
  if (choice.kind != VrChoice::Kind::Script) return std::nullopt;
  const std::optional<std::string> text = ReadScriptText(choice.script);
  // Not reported here: the factory logs an unreadable file when it runs.
  if (!text) return std::nullopt;
  try {
    // Parsed only to see whether it throws; the result is dropped.
    ControllerScript::Parse(*text);
  } catch (const ScriptError& error) {
    return choice.script.string() + ": " + error.what();
  }
  return std::nullopt;
}

std::optional<VrChoice> ParseVrChoice(const std::vector<std::string>& words, std::string* error) {
  auto fail = [error](std::string message) -> std::optional<VrChoice> {
    // `error` may be null when the caller wants no message.
    if (error) *error = std::move(message);
    return std::nullopt;
  };
  if (words.empty()) return fail("--vr needs openxr, desktop, script FILE or none");
  const std::string& kind = words[0];
  VrChoice choice;
  if (kind == "script") {
    if (words.size() != 2) return fail("--vr script needs one script file");
    choice.kind = VrChoice::Kind::Script;
    choice.script = words[1];
    return choice;
  }
  // The count is checked before the name, so an unknown word followed by another gets this
  // message. "auto" is no accepted word: Auto is only the default of a VrChoice.
  if (words.size() != 1) return fail("--vr " + kind + " takes nothing more");
  if (kind == "openxr") choice.kind = VrChoice::Kind::OpenXr;
  else if (kind == "desktop") choice.kind = VrChoice::Kind::Desktop;
  else if (kind == "none") choice.kind = VrChoice::Kind::None;
  else return fail("unknown --vr choice \"" + kind + "\" (openxr, desktop, script FILE or none)");
  return choice;
}

Ombrell::ManagerFactory MakeVrManagerFactory(VrChoice choice, bool display_available,
                                             HeadsetBackend* headset_display) {
  // The choice is captured by value, as the factory may run after the caller's copy is gone.
  // `headset_display` is captured as a bare pointer and must still be valid then.
  return [choice, display_available, headset_display](Engine& engine) -> std::unique_ptr<OmbrellVRManager> {
    switch (choice.kind) {
      case VrChoice::Kind::Auto:
        // The headset is tried first even when a display is there; the simulator is only the
        // fallback.
        if (auto headset = TryHeadsetManager(engine, headset_display)) return headset;
        if (display_available) return std::make_unique<DesktopVRManager>(engine);
        return nullptr;
      // A forced headset does not fall back to the simulator: a null result is passed on.
      case VrChoice::Kind::OpenXr: return TryHeadsetManager(engine, headset_display, true);
      case VrChoice::Kind::Desktop: return std::make_unique<DesktopVRManager>(engine);
      case VrChoice::Kind::Script: {
        const std::optional<std::string> text = ReadScriptText(choice.script);
        if (!text) {
          Log::Error("cannot read the controller script " + choice.script.string());
          return nullptr;
        }
        try {
          // The parse happens inside the try, so a bad line is logged and gives no manager.
          return std::make_unique<ScriptedVRManager>(engine, ControllerScript::Parse(*text));
        } catch (const ScriptError& error) {
          Log::Error(choice.script.string() + ": " + error.what());
          return nullptr;
        }
      }
      case VrChoice::Kind::None: return nullptr;
    }
    return nullptr;
  };
}

}  // namespace quillmar
