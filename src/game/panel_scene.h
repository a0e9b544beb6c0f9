#pragma once

// What the success panel and the level editor's settings share: a panel
// shown alone in a freshly loaded copy of the level's sky, in front of the
// player, which the grip gesture moves instead of the factory; and the way
// back to the factory, placed where the player had left it.

#include <functional>
#include <string>

#include "engine/frame_task.h"
#include "engine/scene_node.h"
#include "grid/math.h"

namespace quillmar {

class World;

// Where the World's node stood, to put the factory back there.
struct WorldPlacement {
  Vec3 position{0};
  Quat rotation = kIdentityQuat;
  Vec3 scale{1};
  bool known = false;

  static WorldPlacement Of(const World* world);
};

// A panel's place in front of the head: `ahead` metres along the head's
// horizontal direction and `down` below; it faces along that direction
// (the world's forward when the head looks straight up or down).
struct PanelPlacement {
  Vec3 position{0};
  Quat rotation = kIdentityQuat;
  // Where it then glides: level with the head, `ahead` in front.
  Vec3 glide_to{0};

  static PanelPlacement InFrontOfHead(float ahead, float down);
};

// In the scene now loaded: the panel made from `template_path` at
// `position` and `rotation` (with the panels' pointer), and the grip
// gesture moving it without scaling it. Null (logged) when the template
// cannot be made.
SceneNode* ShowPanelAlone(const std::string& template_path, Vec3 position, Quat rotation);
// Makes the panel glide to `position` with the grip gesture's smoothing.
void GlidePanelTo(Vec3 position);
// Loads the level's sky again and, once it is there, rebuilds the World at
// `placement` with the grip gesture and the tool box of `tool_box`.
void BackToTheFactory(const WorldPlacement& placement, const std::string& tool_box);

// What a panel routine does as it ends, however it ends (also when it is
// stopped): leaves (to "Intro") or goes back to the factory; nothing when
// the player went elsewhere meanwhile or the game is ending.
struct PanelRoutineEnd {
  WorldPlacement placement;
  std::string tool_box;
  std::function<void()> leave;
  bool leave_completely = false;
  bool quiet = false;

  PanelRoutineEnd(WorldPlacement at, std::string box, std::function<void()> leave_action)
      : placement(at), tool_box(std::move(box)), leave(std::move(leave_action)) {}
  PanelRoutineEnd(const PanelRoutineEnd&) = delete;
  PanelRoutineEnd& operator=(const PanelRoutineEnd&) = delete;
  ~PanelRoutineEnd();
};

// Waits for the next frame of a scene that has finished loading.
FrameTask SkyLoaded();
// Runs `action` at the next frame of a scene that has finished loading.
void WhenSceneLoaded(std::function<void()> action);

}  // namespace quillmar
