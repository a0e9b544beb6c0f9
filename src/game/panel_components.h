#pragma once

// The game's panel components as scene data: "VRDialog", "VRKeyboard"
// (with `enableTabKey` and `enableEnterKey`) and the panels' pointer
// "ControllersDialog" (with `lineMaterial`, `lineMissMaterial` and
// `defaultDistance`).

#include "engine/component_types.h"

namespace quillmar {

void RegisterPanelComponents(ComponentTypes& types);

}  // namespace quillmar
