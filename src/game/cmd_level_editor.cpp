/*
 * Holds the commands that open the level editor, show the level settings and return to the intro
 * scene. Each saves the model's changes before it goes on. The settings run as a task over many
 * frames: ShowSettings places a panel, polls its `finished` value, and either shows it again after
 * a change of sky or ends.
 */
#include "game/cmd_level_editor.h"

#include <string>

#include "engine/engine.h"
#include "engine/event_log.h"
#include "game/level_settings.h"
#include "game/panel_nodes.h"
#include "game/panel_scene.h"
#include "game/scene_loader.h"
#include "ombrellui/controller.h"
#include "ombrellui/ombrell.h"
#include "tools/tool_selection_ui.h"
#include "world/world.h"

namespace quillmar {

std::shared_ptr<Model> CmdLevelEditor::player_model;

void CmdLevelEditor::Execute(Controller&) {
  World::SaveModelChanges();
  if (ToolSelectionUI* box = SceneLoader::tsel_ui()) box->AnimateFadeOutToolSelection(Vec3(1, 0, 0));
  OpenLevelEditor();
}

bool CmdLevelEditor::ShowTool() { return World::level_file && World::level_file->IsCustom(); }

void CmdLevelEditor::OpenLevelEditor() {
  if (GameTemplates* templates = SceneLoader::game_templates()) {
    SceneLoader::AddToolSelectionUI(templates->worldEditorUI, /*deselect=*/false);
  }
  // Kept before World::model is switched to the base model, since the player's model would
  // otherwise be lost from view here.
  player_model = World::model;
  World::model = World::model_base;
  // The editor's history lasts while the level stays open.
  if (!World::level_editor_undo_redo) World::level_editor_undo_redo = std::make_shared<UndoRedo>();
  // Commands from now on record into the editor's own history, which is reused when the editor is
  // opened again.
  World::undo_redo = World::level_editor_undo_redo;
  if (World::services.engine != nullptr && World::model) World::ReloadWorld();
}

// ---------------------------------------------------------------- settings

void CmdSettings::Execute(Controller& ctrl) {
  World::SaveModelChanges();
  // Without an engine there is no head node to ask, so the position stored in World is used.
  SceneNode* head = Ombrell::has_engine() ? Ombrell::GetHeadTransform() : nullptr;
  const Vec3 head_position = head != nullptr ? head->position() : World::head.position;
  SceneLoader::StartCustomTask(ShowSettings(head_position, ctrl.position()));
}

FrameTask CmdSettings::ShowSettings(Vec3 head_position, Vec3 ctrl_position) {
  GameTemplates* templates = SceneLoader::game_templates();
  if (templates == nullptr) co_return;
  const Vec3 h = HorizontalDirection(ctrl_position - head_position);
  Vec3 lset_position = head_position + kAhead * h + kDown * Vec3(0, -1, 0);
  Quat lset_rotation = LookRotation(h);
  // It rises to the eyes, in front of them (not into the head).
  Vec3 glide_to = head_position + kAhead * (glm::length(h) > 0 ? h : Vec3(0, 0, 1));
  // Lives until the task ends, so its flags `quiet` and `leave_completely` must be set before the
  // co_return they're meant for.
  PanelRoutineEnd end(WorldPlacement::Of(World::current.get()), templates->worldEditorUI,
                      [] { CmdBackToIntro::BackToIntro(); });
  World::StartLoadingBackgroundScene();
  co_await SkyLoaded();
  for (;;) {
    // Each turn of the outer loop shows a new panel; the inner loop then waits on it, one frame at
    // a time.
    SceneNode* made = ShowPanelAlone(templates->levelSettingsTemplate, lset_position, lset_rotation);
    Ref<LevelSettingsPanel> lset(made != nullptr ? made->GetComponent<LevelSettingsPanel>() : nullptr);
    if (!lset) co_return;  // logged: back to the editor
    co_await NextFrame();
    GlidePanelTo(glide_to);
    for (;;) {
      // Fetched anew each frame, as the panel may have been destroyed while the task was waiting.
      LevelSettingsPanel* panel = lset.get();
      if (panel == nullptr || panel->being_destroyed()) {
        end.quiet = true;  // the player went elsewhere
        co_return;
      }
      if (panel->finished == 0) {
        co_await NextFrame();
        continue;
      }
      if (panel->finished == -1) {
        // Another sky: the panel comes back where it is, in the new scene.
        lset_position = glide_to = panel->node().position();
        lset_rotation = panel->node().rotation();
        // The placement was copied out first, because the panel may not survive the load. As
        // glide_to equals the new position, the next panel stays put.
        World::StartLoadingBackgroundScene();
        co_await SkyLoaded();
        // Leaves only the inner loop, so the outer one makes the panel again.
        break;
      }
      // Any value other than 0 and -1 ends the task; 3 also asks to leave completely.
      end.leave_completely = panel->finished == 3;
      World::SaveModelChanges();
      if (World::level_file) EventLog::Write("level_settings_saved", {{"codename", World::level_file->codename}});
      co_return;
    }
  }
}

// ---------------------------------------------------------------- back to Intro

void CmdBackToIntro::Execute(Controller&) { BackToIntro(); }

// Also handed to PanelRoutineEnd by the settings task, so it needs no controller. Saving comes
// first, ahead of the scene change.
void CmdBackToIntro::BackToIntro() {
  World::SaveModelChanges();
  if (ToolSelectionUI* box = SceneLoader::tsel_ui()) box->AnimateFadeOutToolSelection(Vec3(0, 0, 1));
  if (SceneLoader* loader = SceneLoader::scene_loader()) loader->engine().LoadScene("Intro");
}

}  // namespace quillmar
