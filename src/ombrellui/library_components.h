#pragma once

#include "engine/component_types.h"

namespace quillmar {

// "Dialog", "DialogRenderer", "KeyboardClicker", "KeyboardVRInput",
// "GrabbableObject" and "ConsoleViewer", with the fields of their data.
void RegisterLibraryComponents(ComponentTypes& types);

}  // namespace quillmar
