#pragma once

// Where the parts of the game that stand above the scene loader and the run
// loop plug in: the success panel, the level editor, and the program that
// frames a placed level. An empty hook is a part that is not there: the game
// then goes on without it (a solved store level returns to "Intro" instead
// of showing its panel).

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "engine/frame_task.h"
#include "engine/scene_node.h"
#include "grid/math.h"
#include "sim/model.h"

namespace quillmar {

class Controller;

struct GameHooks {
  // The success panel of a solved store level, run on the persistent host.
  std::function<FrameTask()> show_success_panel;
  // The level editor, opened on a level loaded for editing.
  std::function<void()> open_level_editor;
  // The player's model put aside while the level editor is open (none
  // outside it); taken back when the editor plays the level.
  std::function<std::shared_ptr<Model>()> take_player_model;
  // When a level's World has been placed (the desktop simulator frames it).
  std::function<void()> level_placed;
};

}  // namespace quillmar
