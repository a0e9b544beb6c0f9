#pragma once

// Where the parts of the game that are built elsewhere plug into the scene
// loader and the run loop: the editing tools and their tool box, the grip
// gesture, the controllers' look, the tutorial, the success panel and the
// level editor. An empty hook is a part that is not there: the game then
// goes on without it (no tools, no tutorial; a solved store level returns to
// "Intro" instead of showing its panel).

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
  // --- The tool box on display (its root node, made from a tool-box template).
  // Made: the box starts with no tool selected when `deselect`.
  std::function<void(SceneNode& box, bool deselect)> tool_box_created;
  // Whether its tools are in the hands (false while the player holds its
  // menu open). Without the hook a box always has them.
  std::function<bool(SceneNode& box)> tools_activated;
  // Where the box opens next, in its own frame (a speed item's position).
  std::function<void(SceneNode& box, Vec3 shift)> set_initial_shift;
  // A shrinking copy of the box flies off along `movement`.
  std::function<void(SceneNode& box, Vec3 movement)> animate_fade_out;
  // The height of an entry's point matched against the hand (the input
  // speed selector moves its own).
  std::function<void(SceneNode& entry, float local_height)> set_tool_height;
  // The icon both touchpads show, or none for the tools' own.
  std::function<void(std::optional<int> icon)> set_touchpad_override;

  // --- Per frame, from the scene loader's global tracker: the grip gesture
  // first, then the tools while the box has them.
  std::function<void(std::span<Controller* const> controllers)> grip_update;
  std::function<void(std::span<Controller* const> controllers)> tools_update;
  // Makes the grip gesture's node (named "Scaler Rotater").
  std::function<void(SceneNode& node)> make_scaler_rotater;

  // --- The rest of the game.
  // The controllers' look at the start of every scene but the loading one.
  std::function<void()> start_controllers;
  // A tutorial context: "LoadLevel", "CmdPlay", "MiddleRun", "CmdStop".
  std::function<void(std::string_view context)> maybe_start_tutorial;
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
