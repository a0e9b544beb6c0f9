#pragma once

// The game's component types, for its scenes and templates in data/.

#include "engine/component_types.h"

namespace quillmar {

void RegisterGameComponents(ComponentTypes& types);

}  // namespace quillmar
