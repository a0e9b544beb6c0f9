#pragma once

// Which VR manager the game runs with: the headset when a runtime and a
// headset answer, else the desktop simulator when a display is there, else
// the missing-headset message; `--vr openxr|desktop|script FILE|none`
// forces one.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ombrellui/headset_backend.h"
#include "ombrellui/ombrell.h"

namespace quillmar {

struct VrChoice {
  enum class Kind { Auto, OpenXr, Desktop, Script, None };
  Kind kind = Kind::Auto;
  std::filesystem::path script;  // for Script
};

// Reads the words after "--vr" ("openxr", "desktop", "script FILE", "none");
// none with a message in `error` for anything else.
std::optional<VrChoice> ParseVrChoice(const std::vector<std::string>& words, std::string* error);

// For `--vr script FILE`: the script's own error ("FILE: line N: ...") when
// the file reads but a line is bad, which the caller reports alone; none
// otherwise (a file that cannot be read leaves the missing-headset manager,
// as a headset that does not answer would).
std::optional<std::string> ScriptErrorOfChoice(const VrChoice& choice);

// The factory Ombrell makes its manager with. A forced headset that does not
// answer, or a script that cannot be read, leaves the missing-headset
// manager (the log says why); `display_available` is asked only for Auto.
// The headset draws its eyes through `headset_display` (the game's backend,
// which outlives the manager); without one it runs its session undrawn.
Ombrell::ManagerFactory MakeVrManagerFactory(VrChoice choice, bool display_available,
                                             HeadsetBackend* headset_display = nullptr);

}  // namespace quillmar
