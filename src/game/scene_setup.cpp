#include "game/scene_setup.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "engine/event_log.h"
#include "engine/log.h"
#include "game/cmd_level_editor.h"
#include "game/panel_scene.h"
#include "game/scene_loader.h"
#include "levels/level.h"
#include "tools/scaler_rotater.h"
#include "tools/tool_hooks.h"
#include "world/world.h"

namespace quillmar {
namespace {

// What the World shows of a level opened at the last frame, once its sky's
// scene is there (a level opened early in a frame would otherwise be shown
// in the scene that the sky's replaces at its end).
void ShowOpenedLevel(bool level_editor) {
  if (!World::model) return;
  World& world = World::ReloadWorld();
  if (world.old_world() == nullptr) world.node().set_local_scale(Vec3(SceneSetup::kWorldScale));
  world.node().set_position(SceneSetup::InitialLocationOfCenter(*World::model_base));
  // The grip gesture holds the World where it is now: one made for an
  // earlier level would glide it back.
  if (ScalerRotater* gesture = SceneLoader::scaler_rotater()) gesture->PlaceAtTarget();
  SceneLoader::AddScalerRotater();
  GameHooks& hooks = SceneLoader::hooks;
  if (level_editor) {
    CmdLevelEditor::OpenLevelEditor();
  } else {
    if (GameTemplates* templates = SceneLoader::game_templates()) {
      SceneLoader::AddToolSelectionUI(templates->toolSelectionUI, /*deselect=*/true);
    }
    ToolHooks::MaybeStartTutorial(TutorialContext::LoadLevel);
  }
  if (hooks.level_placed) hooks.level_placed();
}

// What the player made is on disk: the file and its blocks (an emptied
// solution or level was moved to its backup instead).
void Saved(const std::vector<int32_t>& blocks, const std::filesystem::path& file) {
  EventLog::Write("saved", {{"file", file.string()}, {"blocks", static_cast<int>(blocks.size() / 4)}});
}

}  // namespace

void SceneSetup::LoadLevel(PlayLevel level, bool level_editor) {
  World::SaveModelChanges();
  const std::string codename = level.level_file->codename;
  const std::string file = level.solution_file->source_file;
  World::OpenLevel(std::move(level.level_file), std::move(level.solution_file), std::move(level.model_base),
                   std::move(level.model));
  if (level.slot > 0) {
    EventLog::Write("level_opened", {{"codename", codename}, {"slot", level.slot}});
  } else {
    EventLog::Write("level_opened", {{"codename", codename}, {"file", file}});
  }
  World::StartLoadingBackgroundScene();
  WhenSceneLoaded([level_editor] { ShowOpenedLevel(level_editor); });
  SceneLoader::Play2D("Load Level");
}

bool SceneSetup::LoadLevel(std::shared_ptr<LevelFile> level_file, int sol_num, std::shared_ptr<Model> model_base,
                           bool level_editor) {
  auto solution = std::make_shared<SolutionFile>(Level::LoadSolution(*level_file, sol_num));
  const std::string name = "level " + level_file->codename;
  std::variant<PlayLevel, std::string> decoded =
      DecodePlayLevel(std::move(level_file), std::move(solution), std::move(model_base), name);
  if (auto* problem = std::get_if<std::string>(&decoded)) {
    Log::Error("the level cannot be opened: " + *problem);
    return false;
  }
  PlayLevel& level = std::get<PlayLevel>(decoded);
  level.slot = sol_num;
  LoadLevel(std::move(level), level_editor);
  return true;
}

Vec3 SceneSetup::InitialLocationOfCenter(const Model& model_base) {
  Vec3 c = model_base.LocateCenter();
  if (World* world = World::current.get()) c = world->node().TransformPoint(c);
  return Vec3(0 - c.x, kCentreHeight - c.y, 0 - c.z);
}

bool SceneSetup::SaveSingleModel(bool solutions_remain_valid) {
  if (!World::level_file || !World::model) return true;
  if (World::IsInLevelEditor()) {
    World::model_base->Serialize(*World::level_file, /*auto_recenter=*/false);
    if (!Level::SaveCustomLevelFromEditor(*World::level_file)) return false;
    if (!solutions_remain_valid) Level::RemoveAllSolvedMarks(*World::level_file);
    std::filesystem::path screenshot;
    Saved(World::level_file->blocks, Level::GetCustomLevelFileName(World::level_file->codename, screenshot));
    return true;
  }
  if (!World::solution_file) return true;
  World::model->Serialize(*World::solution_file, /*auto_recenter=*/false);
  if (!solutions_remain_valid) World::solution_file->solved_cycles = 0;
  if (!Level::SaveSolution(*World::solution_file)) return false;
  Saved(World::solution_file->blocks, World::solution_file->source_file);
  return true;
}

}  // namespace quillmar
