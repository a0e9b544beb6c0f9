/*
 * Shows the result of a solved level and waits for the player's choice. ShowSuccessPanel loads a
 * background scene, makes the panel there, hands it the level and solution, and then looks at its
 * `finished` field once a frame. Start fills the texts and ties each button to a value of
 * `finished`. Leaving is done by the routine's PanelRoutineEnd when it goes out of scope, so the
 * exits after it only set flags.
 */
#include "game/level_success.h"

#include <string>

#include "engine/engine.h"
#include "engine/event_log.h"
#include "engine/ref.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "game/panel_nodes.h"
#include "game/panel_scene.h"
#include "game/panel_stats.h"
#include "game/scene_loader.h"
#include "levels/level.h"
#include "world/world.h"

namespace quillmar {

// Reads `level` and `solution`, which the routine sets straight after making the panel, before it
// next waits. Without a solution both counts are 0; without a level the title and statistics are
// left alone.
void LevelSuccess::Start() {
  Level::SolvedState state = Level::SolvedState::NotStarted;
  if (level && titleText != nullptr) SetLabelText(*titleText, Level::GetDisplayNameAndMark(*level, state), true);
  const int cycles = solution ? solution->solved_cycles : 0;
  const int blocks = solution ? solution->BlockCount() : 0;
  if (text != nullptr) {
    SetLabelText(*text, "<b>Solved!</b>\n" + std::to_string(cycles) + " cycles, " + std::to_string(blocks) + " blocks");
  }
  if (level && ncyclesStats != nullptr) ncyclesStats->UpdateStats(*level, 0, cycles);
  if (level && nblocksStats != nullptr) nblocksStats->UpdateStats(*level, 1, blocks);
  Ref<LevelSuccess> self(this);
  // The routine turns 1 into leave_completely; 2 only has to differ from 0, which means still
  // open, and from 1.
  for (auto [path, value] : {std::pair{"Back Button", 2}, std::pair{"Intro Button", 1}}) {
    if (SceneNode* at = node().Find(path)) {
      if (auto* button = at->GetComponent<ui::Button>()) {
        button->on_click.RemoveAll();
        button->on_click.Add([self, value] {
          if (self) self->Finished(value);
        });
      }
    }
  }
  SceneLoader::ReduceMusicVolume(0);
  SceneLoader::Play2D("Success");
  EventLog::Write("success_shown", {{"cycles", cycles},
                                    {"blocks", blocks},
                                    {"statistics", level ? level->score_stats : std::string()}});
}

FrameTask LevelSuccess::ShowSuccessPanel() {
  // Taken before the background scene is loaded, while World::current is still the level's World;
  // the way back uses it to put the new World in the same place.
  const WorldPlacement placement = WorldPlacement::Of(World::current.get());
  const PanelPlacement place = PanelPlacement::InFrontOfHead(kAhead, kDown);
  GameTemplates* templates = SceneLoader::game_templates();
  if (templates == nullptr) co_return;
  // From here on each co_return runs this object's destructor, which leads on to "Intro" or back
  // to the level.
  PanelRoutineEnd end(placement, templates->toolSelectionUI, [] {
    if (SceneLoader* loader = SceneLoader::scene_loader()) loader->engine().LoadScene("Intro");
  });

  World::StartLoadingBackgroundScene();
  co_await SkyLoaded();
  co_await NextFrame();
  SceneNode* made = ShowPanelAlone(templates->levelSuccessTemplate, place.position, place.rotation);
  Ref<LevelSuccess> lsuc(made != nullptr ? made->GetComponent<LevelSuccess>() : nullptr);
  if (!lsuc) co_return;  // logged: back to the factory
  lsuc->level = World::level_file;
  lsuc->solution = World::solution_file;
  co_await NextFrame();
  GlidePanelTo(place.glide_to);
  for (;;) {
    LevelSuccess* panel = lsuc.get();
    if (panel == nullptr || panel->being_destroyed()) {
      // The panel was removed by something other than its buttons, so the end must not load a
      // scene of its own.
      end.quiet = true;
      co_return;
    }
    if (panel->finished != 0) {
      end.leave_completely = panel->finished == 1;
      co_return;
    }
    co_await NextFrame();
  }
}

}  // namespace quillmar
