/*
 * Places panels in front of the player's head and handles the scene changes around them. A routine
 * notes the World's placement, waits for the sky and shows its panel alone; its PanelRoutineEnd
 * then rebuilds the World there or takes another way out. Pending scene loads are polled, by
 * SkyLoaded in a coroutine and by WhenSceneLoaded in a callback.
 */
#include "game/panel_scene.h"

#include <utility>

#include "engine/engine.h"
#include "game/panel_nodes.h"
#include "game/scene_loader.h"
#include "ombrellui/ombrell.h"
#include "tools/scaler_rotater.h"
#include "world/world.h"

namespace quillmar {

WorldPlacement WorldPlacement::Of(const World* world) {
  if (world == nullptr) return {};
  return {world->node().position(), world->node().rotation(), world->node().local_scale(), true};
}

// With the head at (0, 1.6, 0) looking along +z, 1.2 ahead and 0.8 down give position (0, 0.8,
// 1.2) and glide_to (0, 1.6, 1.2).
PanelPlacement PanelPlacement::InFrontOfHead(float ahead, float down) {
  Vec3 head_position = World::head.position;
  Vec3 forward = World::head.forward;
  if (SceneNode* head = Ombrell::has_engine() ? Ombrell::GetHeadTransform() : nullptr) {
    head_position = head->position();
    forward = head->forward();
  }
  const Vec3 h = HorizontalDirection(forward);
  PanelPlacement place;
  place.position = head_position + ahead * h + down * Vec3(0, -1, 0);
  place.rotation = LookRotation(h);
  // Level with the eyes and in front of them, not in the head, which has
  // no room for a panel to be read.
  place.glide_to = head_position + ahead * (glm::length(h) > 0 ? h : Vec3(0, 0, 1));
  return place;
}

SceneNode* ShowPanelAlone(const std::string& template_path, Vec3 position, Quat rotation) {
  SceneNode* panel = SceneLoader::ShowPanel(template_path, position, rotation);
  if (panel == nullptr) return nullptr;
  SceneLoader::AddScalerRotater();
  if (ScalerRotater* gesture = SceneLoader::scaler_rotater()) {
    gesture->follow = panel;
    gesture->no_scale = true;
    gesture->PlaceAtTarget();
  }
  return panel;
}

// Moves the gesture's node, which the panel was tied to through `follow`; without a gesture the
// panel stays where it was made.
void GlidePanelTo(Vec3 position) {
  if (ScalerRotater* gesture = SceneLoader::scaler_rotater()) gesture->node().set_position(position);
}

// Waits at least one frame, even when no load is pending.
FrameTask SkyLoaded() {
  do {
    co_await NextFrame();
  } while (World::services.engine != nullptr && World::services.engine->scene_load_pending());
}

void WhenSceneLoaded(std::function<void()> action) {
  SceneLoader::OneShotEvent([action = std::move(action)]() mutable {
    if (World::services.engine != nullptr && World::services.engine->scene_load_pending()) {
      // Arms a new one-shot event and hands the action on, until the load is over.
      WhenSceneLoaded(std::move(action));
      return;
    }
    action();
  });
}

void BackToTheFactory(const WorldPlacement& placement, const std::string& tool_box) {
  World::StartLoadingBackgroundScene();
  // The placement and tool box are copied, because the PanelRoutineEnd that owns them is gone when
  // this runs.
  WhenSceneLoaded([placement, tool_box] {
    if (!World::model || World::services.engine == nullptr) return;
    World& world = World::ReloadWorld();
    // Without a known placement the new World stays where ReloadWorld put it.
    if (placement.known) {
      world.node().set_position(placement.position);
      world.node().set_rotation(placement.rotation);
      world.node().set_local_scale(placement.scale);
    }
    SceneLoader::AddScalerRotater();
    SceneLoader::AddToolSelectionUI(tool_box, /*deselect=*/false);
  });
}

// Does nothing when `quiet` or when no scene loader is left. Leaving completely without a `leave`
// action does nothing either.
PanelRoutineEnd::~PanelRoutineEnd() {
  if (quiet || SceneLoader::scene_loader() == nullptr) return;
  if (leave_completely) {
    if (leave) leave();
  } else {
    BackToTheFactory(placement, tool_box);
  }
}

}  // namespace quillmar
