#pragma once

// The game's panel components as scene data: "ControllersDialog" (the laser
// pointer), "VRDialog" and "VRKeyboard"
// (with `enableTabKey` and `enableEnterKey`).

#include "engine/component_types.h"

namespace quillmar {

void RegisterPanelComponents(ComponentTypes& types);

}  // namespace quillmar
