#pragma once

// The library's own controller look, for when the runtime draws none: a
// small box at the controller's tip, as a "Model" child of the hand node;
// for an HTC Vive a wand of named parts ("body", "trackpad", "scroll_wheel",
// "trackpad_scroll_cut", "lgrip", "rgrip") that the game recolours.
// The desktop simulator and the headset share it.

#include "engine/scene_node.h"
#include "ombrellui/controller_types.h"

namespace quillmar {

class Engine;

// Adds the model under `hand`, placed at the tip of `model` for hand
// `index`, and gives its node; null when the renderer's data has no
// material for it (no renderer: nothing is drawn).
SceneNode* AddSimpleControllerModel(Engine& engine, SceneNode& hand, ControllerModel model, int index);

}  // namespace quillmar
