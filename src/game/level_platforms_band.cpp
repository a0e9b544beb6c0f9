/*
 * Lays the current category's levels out as a row of platforms, merges their miniatures into one
 * preview model, and runs selection, scrolling, the solution slots and the flight into a chosen
 * level. UpdateContents rebuilds the row from nothing, while the scroll position of a category and
 * the last selected codename sit in statics and so outlast a band. Slot buttons hold a Ref to the
 * band and test it before use. Opening a level clears the row first, then a frame task moves the
 * level's model to its playing place and loads it.
 */
#include "game/level_platforms_band.h"

#include <cmath>
#include <exception>
#include <utility>

#include "engine/engine.h"
#include "engine/event_log.h"
#include "engine/log.h"
#include "engine/render/png.h"
#include "engine/render/render_components.h"
#include "engine/render/render_target.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "game/controllers_dialog.h"
#include "game/level_sharing.h"
#include "game/panel_nodes.h"
#include "game/panel_stats.h"
#include "game/pick_level_group.h"
#include "game/scene_loader.h"
#include "game/scene_setup.h"
#include "levels/level.h"
#include "levels/store_client.h"

namespace quillmar {

// UpdateContents reads both to put a rebuilt row back as it was, and forgets the codename when no
// level in the row has it.
std::optional<std::string> LevelPlatformsBand::most_recent_selected_level;
std::map<std::string, float> LevelPlatformsBand::most_recent_scroll_x;

namespace {

Ref<LevelPlatformsBand>& CurrentBand() {
  static Ref<LevelPlatformsBand> band;
  return band;
}

// What a solution slot holds, as its button shows it.
struct SlotState {
  std::string text;
  bool empty = true;
};

// Solved cycles count before blocks, so a solved solution with no blocks still reads as solved. A
// slot with neither is empty, and that flag picks the side buttons in ShowSlots.
SlotState DescribeSlot(const LevelFile& level, int sol_num) {
  const SolutionFile solution = Level::LoadSolution(level, sol_num);
  if (solution.solved_cycles > 0) {
    return {"<b>Solved</b>\n" + std::to_string(solution.solved_cycles) + " cycles, " +
                std::to_string(solution.BlockCount()) + " blocks",
            false};
  }
  if (solution.BlockCount() > 0) return {"<b>In-Progress</b>\n" + std::to_string(solution.BlockCount()) + " blocks", false};
  return {"<b>Start New Solution</b>", true};
}

// A missing button is an error in the panel's data and throws with the node's path, so callers get
// a reference they need not test.
ui::Button& DetailsButton(SceneNode& details, const std::string& name) {
  SceneNode* node = details.FindNamed(name);
  if (node == nullptr) throw PanelDataError(details.PathName() + " has no \"" + name + "\"");
  auto* button = node->GetComponent<ui::Button>();
  if (button == nullptr) throw PanelDataError(node->PathName() + " is not a button");
  return *button;
}

// Rounds down for negative sums too: -3 and 0 give -2, where integer division would give -1.
int32_t FloorHalf(int32_t a, int32_t b) { return static_cast<int32_t>(std::floor(static_cast<float>(a + b) * 0.5f)); }

constexpr const char* kUnErase = "<size=8><color=#777>un-\nerase</color></size>";

void SetLayerBelow(SceneNode& node, int layer) {
  node.set_layer(layer);
  for (const auto& child : node.children()) SetLayerBelow(*child, layer);
}

}  // namespace

// The bounds include both ends and are tested on the block's own cell, before the shift: with a
// shift of (4, 0, 0), the block at (1, 0, 2) lands on (5, 0, 2). Removed blocks are left out.
void CopyModelPreview(const Model& level, Int3 vmin, Int3 vmax, Int3 shift, Model& preview) {
  for (const auto& [cell, block] : level.blocks()) {
    if (cell.x < vmin.x || cell.y < vmin.y || cell.z < vmin.z || cell.x > vmax.x || cell.y > vmax.y ||
        cell.z > vmax.z || block->IsRemoved()) {
      continue;
    }
    const Int3 at = cell + shift;
    // Neighbouring levels share the preview: a cell one of them already
    // fills stays as it is.
    if (preview.BlockAt(at) != nullptr) continue;
    std::shared_ptr<BaseBlock> copy = block->Dup1();
    // AddBlock is given no cell of its own, so the copy must carry its new position beforehand.
    copy->position = at;
    copy->rotation = block->rotation;
    preview.AddBlock(std::move(copy));
  }
}

// A band that is being destroyed counts as none, so callers need only test for null.
LevelPlatformsBand* LevelPlatformsBand::current() {
  LevelPlatformsBand* band = CurrentBand().get();
  return band != nullptr && !band->being_destroyed() ? band : nullptr;
}

void LevelPlatformsBand::ResetForTests() {
  most_recent_selected_level.reset();
  most_recent_scroll_x.clear();
  CurrentBand() = nullptr;
}

void LevelPlatformsBand::OnCreate() {
  CurrentBand() = this;
  if (previewWorld != nullptr) {
    World& preview = previewWorld->AddComponent<World>();
    preview_ = &preview;
  }
}

void LevelPlatformsBand::Start() {
  // The pointer may outlive this band, so its callbacks hold a Ref and do nothing once the band is
  // gone.
  if (ControllersDialog* pointer = ControllersDialog::Find()) {
    Ref<LevelPlatformsBand> self(this);
    pointer->band = ControllersDialog::Band{
        [self] { return self && self->AutoScrolling(); },
        [self](float delta) {
          if (self) self->ScrollBy(delta);
        }};
  }
}

void LevelPlatformsBand::OnDestroy() {
  // A newer band may have registered itself already, and the end of an older one must not remove
  // it.
  if (CurrentBand().get() == this) CurrentBand() = nullptr;
}

// ---------------------------------------------------------------- contents

void LevelPlatformsBand::Clear() {
  for (const Ref<LevelPlatform>& platform : platforms) {
    if (platform) platform->node().Destroy();
  }
  platforms.clear();
  if (previewWorld != nullptr) previewWorld->SetActive(false);
  if (levelDetailsGobj != nullptr) levelDetailsGobj->SetActive(false);
  if (levelStatsGobj != nullptr) levelStatsGobj->SetActive(false);
  // The list of platforms is empty by now, so this recolours nothing; it stops an auto scroll,
  // closes the sharing dialog and drops the selected level.
  SelectLevel(nullptr, /*sound=*/false);
  // These are statics of World, so they would otherwise still hold the earlier contents after the
  // row is gone.
  World::model.reset();
  World::model_base.reset();
  World::level_file.reset();
  World::solution_file.reset();
}

void LevelPlatformsBand::UpdateContents() {
  Clear();
  const LevelList levels = StoreClient::GetCurrentLevels();
  max_x = 0;
  auto preview_model = std::make_shared<Model>();
  const Template look = engine().resources().LoadTemplate(platformTemplate);
  // Platform d stands at x = d, but the preview is scaled, so its cell column is d divided by that
  // scale: at a scale of 0.05, platform 3 is centred on cell 60.
  const float preview_scale = previewWorld != nullptr ? previewWorld->local_scale().x : 1.0f;
  LevelPlatform* remembered = nullptr;
  for (size_t d = 0; d < levels.size(); ++d) {
    const std::shared_ptr<LevelFile>& level = levels[d];
    // Halves to even: the default rounding mode.
    const auto m = static_cast<int32_t>(std::nearbyint(static_cast<float>(d) / preview_scale));
    SceneNode& made = engine().Instantiate(look, &node());
    made.set_local_position(Vec3(static_cast<float>(d), 0, 0));
    made.set_local_rotation(kIdentityQuat);
    auto* platform = made.GetComponent<LevelPlatform>();
    if (platform == nullptr) throw PanelDataError(platformTemplate + " has no LevelPlatform");
    platform->SetLevel(level);
    SceneLoader::ShowCanvasesUnder(made);
    if (most_recent_selected_level && *most_recent_selected_level == level->codename) remembered = platform;
    // Ends as the offset of the last platform in the space where ScrollBy moves the band: five
    // levels at a band scale of 2 give 8. With one level it is 0 and the band cannot move.
    max_x = static_cast<float>(d) * node().local_scale().x;
    Model model;
    try {
      model.Deserialize(*level, LevelFile::kMaxBlocks);
    } catch (const std::exception& e) {
      // A damaged level: its platform without a miniature, never opened.
      Log::Error("the level " + level->codename + " cannot be shown: " + e.what());
      platform->decodes = false;
    }
    platform->model_center = Int3(m, 0, 0);
    if (platform->decodes) {
      Int3 vmin, vmax;
      model.LocatePreviewBounds(vmin, vmax);
      // Centres the bounds on column m and on z = 0, with the lowest cell at y = 0. For m = 60, x
      // from 2 to 5, y from 1 and z from -2 to 1, the shift is (57, -1, 1).
      const Int3 shift(m - FloorHalf(vmin.x, vmax.x), -vmin.y, -FloorHalf(vmin.z, vmax.z));
      platform->local_null_position = Vec3(shift.x, shift.y, shift.z);
      CopyModelPreview(model, vmin, vmax, shift, *preview_model);
    }
    platforms.push_back(platform);
  }
  preview_model->MarkNoLongerModified();
  // ReloadPreviewWorld takes no model, so the shared one is put in place first. Clear had switched
  // the preview node off.
  World::model = preview_model;
  if (previewWorld != nullptr) previewWorld->SetActive(true);
  if (World* preview = preview_.get()) preview->ReloadPreviewWorld();

  const std::string& category = StoreClient::GetCurrentCategory();
  Vec3 position = node().local_position();
  const auto scrolled = most_recent_scroll_x.find(category);
  // The scroll position must be restored before SelectLevel below, which stores the band's current
  // x for this category and would otherwise overwrite the remembered value.
  position.x = scrolled != most_recent_scroll_x.end() ? scrolled->second : 0.0f;
  node().set_local_position(position);
  if (remembered != nullptr) {
    SelectLevel(remembered, /*sound=*/false);
  } else {
    most_recent_selected_level.reset();
  }
  EventLog::Write("category_shown", {{"name", category}});
}

// The band's x runs from -max_x, with the last level in the middle, to 0. The return value is the
// distance really moved: with max_x = 8 and x at -7.5, a delta of -2 moves and returns -0.5.
float LevelPlatformsBand::ScrollBy(float delta) {
  Vec3 position = node().local_position();
  const float old_x = position.x;
  position.x = std::clamp(old_x + delta, -max_x, 0.0f);
  node().set_local_position(position);
  return position.x - old_x;
}

// ---------------------------------------------------------------- selection

LevelPlatform* LevelPlatformsBand::PlatformOf(const std::shared_ptr<LevelFile>& level) const {
  for (const Ref<LevelPlatform>& platform : platforms) {
    // Levels are compared by pointer, so another LevelFile object with the same codename does not
    // match.
    if (platform && platform->level == level) return platform.get();
  }
  return nullptr;
}

void LevelPlatformsBand::SelectLevel(LevelPlatform* platform, bool sound) {
  if (platform == nullptr) {
    SelectLevel(nullptr, 0, Vec3(0), false);
    return;
  }
  SelectLevel(platform->level, platform->node().local_position().x, platform->local_null_position, sound);
}

// Both a new selection and a cleared one pass through here. A null level ends after the clean-up
// and leaves the remembered codename and scroll position alone, which is why Clear can run before
// UpdateContents looks them up.
void LevelPlatformsBand::SelectLevel(const std::shared_ptr<LevelFile>& level, float pos_x, Vec3 local_null_position,
                                     bool sound) {
  auto_scroll_.Stop();
  if (LevelSharing* sharing = lsharing.get()) sharing->CloseDialog();
  lsharing = nullptr;
  selected_level = level;
  // selected_level has already changed, so SetColor can now take the Selected look off the old
  // platform; before the assignment it would have put it straight back.
  for (const Ref<LevelPlatform>& platform : platforms) {
    if (platform && platform->_current_color == LevelPlatform::State::Selected) {
      platform->SetColor(LevelPlatform::State::Inactive);
    }
  }
  if (!level) {
    if (levelDetailsGobj != nullptr) levelDetailsGobj->SetActive(false);
    if (levelStatsGobj != nullptr) levelStatsGobj->SetActive(false);
    return;
  }
  if (LevelPlatform* platform = PlatformOf(level)) platform->SetColor(LevelPlatform::State::Selected);
  // The codename still finds the level after the row is rebuilt, even if the LevelFile objects are
  // then different ones.
  most_recent_selected_level = level->codename;
  most_recent_scroll_x[StoreClient::GetCurrentCategory()] = node().local_position().x;

  std::string title = level->title;
  if (!level->IsCustom() && !IsBlank(level->author)) title += " (" + level->author + ")";
  if (levelDetailsTitle != nullptr) SetLabelText(*levelDetailsTitle, title, /*plain=*/true);
  if (levelDetailsGobj == nullptr) return;
  ShowSlots(level, pos_x, local_null_position);

  Vec3 at = levelDetailsGobj->local_position();
  at.x = pos_x;
  levelDetailsGobj->set_local_position(at);
  levelDetailsGobj->SetActive(true);
  if (sound) SceneLoader::Play3D("Level Details", levelDetailsGobj->position(), 1, 0);

  int ncycles = 0, nblocks = 0;
  if (levelStatsGobj == nullptr) return;
  // WasSolved fills both numbers through its reference parameters, and they are used only when it
  // returns true. A level without score statistics skips the call and hides the panel.
  if (!level->score_stats.empty() && Level::WasSolved(*level, ncycles, nblocks)) {
    Vec3 stats_at = levelStatsGobj->local_position();
    stats_at.x = pos_x;
    levelStatsGobj->set_local_position(stats_at);
    levelStatsGobj->SetActive(true);
    if (ncyclesStats != nullptr) ncyclesStats->UpdateStats(*level, 0, ncycles);
    if (nblocksStats != nullptr) nblocksStats->UpdateStats(*level, 1, nblocks);
  } else {
    levelStatsGobj->SetActive(false);
  }
}

// Sets each button anew for the selected level, because texts and handlers from the previous one
// are still on them. In a custom level, Save 1 opens the editor, Save 3 shares, and Save 2 with
// Copy 2 serves the single solution. In other levels, slot and button numbers agree.
void LevelPlatformsBand::ShowSlots(const std::shared_ptr<LevelFile>& level, float pos_x, Vec3 local_null_position) {
  SceneNode& details = *levelDetailsGobj;
  const bool custom = level->IsCustom();
  // Custom levels have one solution slot.
  const auto slot_of = [custom](int n) { return custom ? 1 : n; };
  const int slots = custom ? 1 : Level::kSolutionSlots;
  SlotState states[Level::kSolutionSlots];
  bool any_empty = false;
  for (int s = 1; s <= slots; ++s) {
    states[s - 1] = DescribeSlot(*level, s);
    any_empty = any_empty || states[s - 1].empty;
  }
  Ref<LevelPlatformsBand> self(this);
  for (int n = 1; n <= Level::kSolutionSlots; ++n) {
    ui::Button& slot_button = DetailsButton(details, "Save " + std::to_string(n));
    slot_button.node().SetActive(true);
    const int s = slot_of(n);
    if (custom && n == 1) {
      SetButton(slot_button, "<b>Open Editor</b>", [self, level] {
        if (self) self->OpenEditor(level);
      });
    } else if (custom && n == 3) {
      SetButton(slot_button, "<b>Share on Workshop</b>", [self] {
        if (self) self->ShareLevel();
      });
    } else {
      // The handler keeps the LevelFile alive through its shared pointer, but holds the band and
      // the button by Ref, since either can be destroyed before the press.
      Ref<ui::Button> pressed(&slot_button);
      SetButton(slot_button, states[s - 1].text, [self, level, s, local_null_position, pressed] {
        if (self && pressed) self->OpenSlot(level, s, local_null_position, *pressed);
      });
    }

    ui::Button& side = DetailsButton(details, "Copy " + std::to_string(n));
    const auto after = [self, level] {
      if (self) self->RedoSelectionNextFrame(level);
    };
    // The side button depends on the whole set. While some slot is empty, a filled one offers copy
    // and an empty one offers its backup; once none is empty, each offers erase. Solved, empty and
    // in progress thus give copy, un-erase, copy.
    bool shown = !custom || n == 2;
    if (shown && !any_empty) {
      SetButton(side, "erase", [level, s, after] {
        Level::EraseSolution(*level, s);
        EventLog::Write("slot_erased", {{"codename", level->codename}, {"slot", s}});
        after();
      });
    } else if (shown && states[s - 1].empty) {
      // An empty slot without a backup has nothing to bring back, so its button ends up hidden.
      shown = Level::SolutionHasBackupFile(*level, s);
      SetButton(side, kUnErase, [level, s, after] {
        Level::RestoreBackupSolution(*level, s);
        EventLog::Write("slot_restored", {{"codename", level->codename}, {"slot", s}});
        after();
      });
    } else if (shown) {
      SetButton(side, "copy", [level, s, after] {
        Level::DuplicateSolution(*level, s);
        EventLog::Write("slot_copied", {{"codename", level->codename}, {"slot", s}});
        after();
      });
    }
    side.node().SetActive(shown);
  }
  (void)pos_x;
}

void LevelPlatformsBand::RedoSelectionNextFrame(const std::shared_ptr<LevelFile>& level) {
  // Selecting again at once would give new handlers to the very button whose handler is calling
  // here, so the work is handed to a one-shot event. By then the band may be gone or its row
  // rebuilt, hence the tests inside.
  SceneLoader::OneShotEvent([self = Ref<LevelPlatformsBand>(this), level] {
    LevelPlatformsBand* band = self.get();
    if (band == nullptr || band->being_destroyed()) return;
    if (LevelPlatform* platform = band->PlatformOf(level)) {
      // The platform's look follows the slots' new state.
      platform->SetLevel(level);
      band->SelectLevel(platform, /*sound=*/true);
    }
  });
}

// Reads the texts back from the buttons themselves. A hidden or missing button leaves its entry at
// the default.
LevelPlatformsBand::SlotButtons LevelPlatformsBand::ShownSlotButtons() const {
  SlotButtons shown;
  if (levelDetailsGobj == nullptr || !levelDetailsGobj->active_self()) return shown;
  for (int n = 1; n <= Level::kSolutionSlots; ++n) {
    for (auto [name, out] : {std::pair{"Save ", &shown.slot[n - 1]}, std::pair{"Copy ", &shown.side[n - 1]}}) {
      SceneNode* node = levelDetailsGobj->FindNamed(name + std::to_string(n));
      if (node == nullptr || !node->active_self()) continue;
      if (const ui::Label* label = LabelOf(*node)) *out = label->text;
    }
  }
  return shown;
}

// ---------------------------------------------------------------- opening

void LevelPlatformsBand::MakeNewLevel() { OpenEditor(std::make_shared<LevelFile>(Level::NewLevel())); }

void LevelPlatformsBand::OpenEditor(std::shared_ptr<LevelFile> new_level) {
  if (!new_level || !new_level->IsCustom()) return;
  // The codename has to be read before the move below empties the pointer. It lets the picker
  // select this level again when its row is next built.
  most_recent_selected_level = new_level->codename;
  SceneSetup::LoadLevel(std::move(new_level), 1, nullptr, /*level_editor=*/true);
}

void LevelPlatformsBand::ShareLevel() {
  // An open dialog is closed first, even if the checks below then refuse to open another, so the
  // band has at most one.
  if (LevelSharing* sharing = lsharing.get()) sharing->CloseDialog();
  lsharing = nullptr;
  GameTemplates* templates = SceneLoader::game_templates();
  if (!selected_level || !selected_level->IsCustom() || templates == nullptr || levelDetailsGobj == nullptr) return;
  const Vec3 in_front = levelDetailsGobj->position() - kSharingInFront * levelDetailsGobj->forward();
  SceneNode* made = SceneLoader::ShowPanel(templates->levelSharingTemplate, in_front, levelDetailsGobj->rotation());
  if (made == nullptr) return;
  auto* sharing = made->GetComponent<LevelSharing>();
  if (sharing == nullptr) {
    // The panel is already on show, so it is taken away before the throw.
    made->Destroy();
    throw PanelDataError(templates->levelSharingTemplate + " has no LevelSharing");
  }
  sharing->level_file = selected_level;
  lsharing = sharing;
}

void LevelPlatformsBand::OpenSlot(const std::shared_ptr<LevelFile>& level, int sol_num, Vec3 local_null_position,
                                  ui::Button& button) {
  // A level with no platform in the row passes this check; BringLevelCloserAndEventuallyOpenIt
  // catches a failed decode on its own.
  const LevelPlatform* platform = PlatformOf(level);
  if (platform != nullptr && !platform->decodes) {
    Log::Warning("the level " + level->codename + " cannot be opened: its blocks do not decode");
    return;
  }
  // The band may have been scrolled since the level was selected, so the position saved then can
  // be out of date.
  most_recent_scroll_x[StoreClient::GetCurrentCategory()] = node().local_position().x;
  SceneLoader::Play3D("Pick Level", button.node().position(), 1, 0);
  EventLog::Write("level_picked", {{"codename", level->codename}, {"slot", sol_num}});
  BringLevelCloserAndEventuallyOpenIt(level, sol_num, local_null_position);
}

namespace {

// The parameters are values because the coroutine's frame must own them across co_await;
// references to the caller's locals would dangle after the first wait.
FrameTask FlyIn(Ref<World> world, Vec3 target, float target_scale, std::shared_ptr<LevelFile> level, int sol_num,
                std::shared_ptr<Model> model_base) {
  Engine& engine = *World::services.engine;
  const double end = engine.clock().unscaled_time() + LevelPlatformsBand::kFlightSeconds;
  while (engine.clock().unscaled_time() < end) {
    co_await NextFrame();
    // a is the share of the remaining way kept in this frame. The shares multiply to 0.03 over one
    // second at any frame rate; a single frame of 0.5 s would keep about 0.17.
    const float a = std::clamp(std::pow(0.03f, engine.clock().unscaled_delta_time()), 0.0f, 1.0f);
    if (World* flying = world.get()) {
      SceneNode& node = flying->node();
      node.set_position(target + a * (node.position() - target));
      const float scale = node.local_scale().x;
      // Scale is blended by its logarithm, so it changes by even ratios: from 0.1 towards 1 with a
      // = 0.5 it becomes about 0.32, not 0.55. Both scales must be above zero.
      node.set_local_scale(Vec3(std::exp(std::log(target_scale) + a * (std::log(scale) - std::log(target_scale)))));
    }
    if (Renderer* renderer = SceneLoader::renderer()) {
      // Multiplying by the same share each frame dims the lights at the pace of the flight.
      renderer->lighting().ambient_intensity *= a;
      renderer->lighting().light_intensity *= a;
    }
  }
  if (!SceneSetup::LoadLevel(std::move(level), sol_num, std::move(model_base), /*level_editor=*/false)) {
    // The picker's row was cleared before the flight, so a failed load goes back to the Intro
    // scene.
    engine.LoadScene("Intro");
  }
}

}  // namespace

void LevelPlatformsBand::BringLevelCloserAndEventuallyOpenIt(std::shared_ptr<LevelFile> level, int sol_num,
                                                             Vec3 local_null_position) {
  World* preview = preview_.get();
  // The miniature's place and scale are read before Clear switches the preview off. The level is
  // held by value for the same reason: Clear drops the band's own pointers to it.
  const Vec3 p = preview != nullptr ? preview->node().TransformPoint(local_null_position) : Vec3(0);
  const float k = preview != nullptr ? preview->node().lossy_scale().x : SceneSetup::kWorldScale;
  // Keeps the pointer from starting anything else during the flight.
  if (ControllersDialog* pointer = ControllersDialog::Find()) pointer->SetEnabled(false);
  Clear();

  auto model_base = std::make_shared<Model>();
  auto shown = std::make_shared<Model>();
  try {
    // The level is decoded afresh, since the preview model mixed the blocks of the whole row. On
    // failure there is no row left to return to, so the Intro scene is loaded.
    model_base->Deserialize(*level, LevelFile::kMaxBlocks);
  } catch (const std::exception& e) {
    Log::Error("the level " + level->codename + " cannot be opened: " + e.what());
    engine().LoadScene("Intro");
    return;
  }
  Int3 vmin, vmax;
  model_base->LocatePreviewBounds(vmin, vmax);
  // With no shift, the shown copy keeps the level's own cells, so it lines up with model_base,
  // from which the target is worked out. model_base itself stays whole for the load at the end.
  CopyModelPreview(*model_base, vmin, vmax, Int3(0, 0, 0), *shown);
  shown->MarkNoLongerModified();
  World::model = shown;
  World& world = World::ReloadWorld();
  // Where the level will stand, at the size it is played at.
  world.node().set_rotation(kIdentityQuat);
  world.node().set_position(Vec3(0));
  world.node().set_local_scale(Vec3(SceneSetup::kWorldScale));
  const Vec3 target = SceneSetup::InitialLocationOfCenter(*model_base);
  // It starts exactly over the miniature.
  world.node().set_position(p);
  world.node().set_local_scale(Vec3(k));
  SceneLoader::StartCustomTask(
      FlyIn(Ref<World>(&world), target, SceneSetup::kWorldScale, std::move(level), sol_num, std::move(model_base)));
}

// ---------------------------------------------------------------- scrolling

bool LevelPlatformsBand::AutoScrolling() const { return !auto_scroll_.done(); }

// A null target only stops the scroll under way.
void LevelPlatformsBand::AutoScroll(LevelPlatform* target) {
  auto_scroll_.Stop();
  if (target != nullptr) auto_scroll_ = StartTask(AutoScrollTask(Ref<LevelPlatform>(target)));
}

FrameTask LevelPlatformsBand::AutoScrollTask(Ref<LevelPlatform> target) {
  for (;;) {
    const LevelPlatform* platform = target.get();
    if (platform == nullptr) co_return;
    const float x = platform->node().position().x;
    if (std::abs(x) <= kAutoScrollNear) co_return;
    const float dt = engine().clock().delta_time();
    // x is the platform's distance from the middle, and half of it is left after each
    // kAutoScrollHalfLife: with dt equal to that time, a platform at 0.8 is moved by -0.4. It is
    // read again each frame, so other movement of the band is taken into account.
    ScrollBy(-(1 - std::pow(2.0f, -dt / kAutoScrollHalfLife)) * x);
    co_await NextFrame();
  }
}

// ---------------------------------------------------------------- pictures

FrameTask LevelPlatformsBand::UpdateScreenshots() {
  const LevelList levels = StoreClient::GetCurrentLevels();
  // Levels and platforms are paired by index. Both sizes are tested on each round because the row
  // can change while a picture is being taken.
  for (size_t x = 0; x < levels.size() && x < platforms.size(); ++x) {
    const std::shared_ptr<LevelFile>& level = levels[x];
    if (!level->IsCustom() || Level::ScreenshotFileExists(*level)) continue;
    co_await TakeScreenshot(x, level);
  }
}

// Moves the preview and platforms to a layer of their own, lets one frame draw them into an
// offscreen image, then saves that as PNG and puts things back. What changes before the wait is
// undone after it, so an early return in between would leave the picker altered.
FrameTask LevelPlatformsBand::TakeScreenshot(size_t x, std::shared_ptr<LevelFile> level) {
  GameTemplates* templates = SceneLoader::game_templates();
  World* preview = preview_.get();
  if (templates == nullptr || preview == nullptr) co_return;
  // The preview World and the platforms alone, in the level's sky, seen
  // from in front of the level and a little above.
  const int layer_before = preview->display_layer;
  preview->SetDisplayLayer(kScreenshotLayer);
  for (const Ref<LevelPlatform>& platform : platforms) {
    if (!platform) continue;
    // Hover and selection colours should not end up in the picture. _current_color is left alone,
    // so RestoreChangedMaterial can bring the look back.
    platform->TemporarilyChangeMaterial();
    SetLayerBelow(platform->node(), kScreenshotLayer);
  }
  RenderTarget image(kScreenshotSize);
  SceneNode& camera_node = engine().CreateNode("level picture camera");
  const float fx = static_cast<float>(x);
  // Platform x stands at local x, so its index gives the camera's place: 0.1 to the side, 0.6 in
  // front, looking down from 0.52 to 0.3.
  const Vec3 from = node().TransformPoint(Vec3(fx + 0.1f, 0.52f, -0.6f));
  const Vec3 to = node().TransformPoint(Vec3(fx, 0.3f, 0));
  camera_node.set_position(from);
  camera_node.set_rotation(LookRotation(to - from));
  Camera& camera = camera_node.AddComponent<CameraComponent>().camera;
  camera.target = CameraTarget::Offscreen(image);
  camera.culling_mask = 1u << kScreenshotLayer;
  camera.clear = ClearMode::Sky;
  camera.sky = templates->SkyMaterial(templates->IsValidBkgndName(level->background) ? level->background : "Red");
  camera.depth = -100;
  camera.near_plane = 0.01f;
  // This frame draws it.
  co_await NextFrame();
  camera.enabled = false;
  // The image may have been lost, or the renderer gone, during the wait; then nothing is saved,
  // but the clean-up below still runs.
  if (!image.lost() && SceneLoader::renderer() != nullptr) {
    const Image rgb = image.Read(PixelFormat::Rgb8);
    const std::vector<uint8_t> png = EncodePng(rgb);
    Level::SaveScreenshotFile(*level, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
  }
  camera_node.Destroy();
  // The preview is looked up again because it may have been destroyed during the wait, which would
  // leave the earlier pointer dangling.
  if (World* still = preview_.get()) still->SetDisplayLayer(layer_before);
  for (const Ref<LevelPlatform>& platform : platforms) {
    if (!platform) continue;
    SetLayerBelow(platform->node(), 0);
    platform->RestoreChangedMaterial();
  }
}

}  // namespace quillmar
