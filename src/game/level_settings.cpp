/*
 * Fills the panel's controls from World::level_file and World::model and writes each accepted edit
 * straight back into them. Start puts the stored values in without notifying and then adds the
 * listeners, so only later changes reach the handlers. A handler alters the level record or the
 * model and tells the model whether existing solutions stay valid. Closing, choosing a new sky and
 * deleting all pass through Finish, and the outcome is left in `finished`.
 */
#include "game/level_settings.h"

#include <cmath>
#include <utility>

#include "engine/scene_node.h"
#include "engine/ui/button.h"
#include "engine/ui/input_field.h"
#include "engine/ui/label.h"
#include "engine/ui/slider.h"
#include "game/panel_nodes.h"
#include "game/vr_dialog.h"
#include "game/vr_keyboard.h"
#include "levels/level.h"
#include "levels/store_client.h"
#include "world/world.h"

namespace quillmar {
namespace {

// Marks the nodes under "Settings" that are sky toggles; what follows it is the background's name.
// LoadSkyCheckboxes cuts off exactly four characters, so a prefix of another length must change
// there too.
constexpr const char* kSkyPrefix = "Sky ";

// Ties one bit of the level's hidden_blocks to the end of its toggle's node name: "Welder" belongs
// to "Settings/Toggle Welder".
struct HiddenBlock {
  Level::HiddenBlocks value;
  const char* name;
};
// Each row needs its toggle in the panel: Start looks them up with PanelControl, which throws
// PanelDataError for a missing one.
constexpr HiddenBlock kHiddenBlocks[] = {
    {Level::Platform, "Platform"}, {Level::Conveyor, "Conveyor"},     {Level::Welder, "Welder"},
    {Level::Sensor, "Sensor"},     {Level::Conduit, "Conduit"},       {Level::Pusher, "Pusher"},
    {Level::Blocker, "Blocker"},   {Level::Eviscerator, "Eviscerator"}, {Level::Rotator, "Rotator"},
};

// Cuts white space off both ends. For "  Ab " first is 2 and the last kept index is 3, so 3 - 2 +
// 1 = 2 characters remain. Blank text returns early, because substr would throw with npos as its
// start.
std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Makes `handler` the button's one action, dropping those it had before.
template <class Handler>
void OnClick(SceneNode& root, std::string_view path, Handler handler) {
  auto& button = PanelControl<ui::Button>(root, path);
  button.on_click.RemoveAll();
  button.on_click.Add(std::move(handler));
}

}  // namespace

void LevelSettingsPanel::Start() {
  LevelFile* level = World::level_file.get();
  if (level == nullptr || !World::model) return;
  SceneNode& root = node();
  // The listeners hold this Ref instead of `this` and do nothing once it no longer leads to the
  // panel.
  Ref<LevelSettingsPanel> self(this);
  // The level's values are shown without telling the listeners: showing
  // them changes nothing.
  auto& title = PanelControl<ui::InputField>(root, "Main/Field Title");
  title.character_limit = static_cast<int>(LevelFile::kMaxTitleChars);
  title.SetText(level->title, /*notify=*/false);
  title.on_value_changed.Add([self](const std::string& text) {
    if (self) self->TitleChanged(text);
  });
  auto& author = PanelControl<ui::InputField>(root, "Main/Field Author");
  author.character_limit = static_cast<int>(LevelFile::kMaxAuthorChars);
  author.SetText(level->author, /*notify=*/false);
  author.on_value_changed.Add([self](const std::string& text) {
    if (self) self->AuthorChanged(text);
  });

  auto& slider = PanelControl<ui::Slider>(root, "Settings/Slider MinInputSteps");
  slider.SetValue(static_cast<float>(World::model->MinInputSteps()), /*notify=*/false);
  // One cycle between inputs is the fastest feed, so 1 reads "max"; 4 reads "4".
  // MinInputStepsChanged writes the same label and must keep the same wording.
  SetLabelText(PanelNode(root, "Settings/Value MinInputSteps"),
               World::model->MinInputSteps() == 1 ? "max" : std::to_string(World::model->MinInputSteps()));
  slider.on_value_changed.Add([self](float value) {
    if (self) self->MinInputStepsChanged(value);
  });

  for (const HiddenBlock& kind : kHiddenBlocks) {
    auto& toggle = PanelControl<ui::Toggle>(root, std::string("Settings/Toggle ") + kind.name);
    toggle.on_value_changed.RemoveAll();
    // The toggle says what is allowed while the mask says what is hidden, so a clear bit switches
    // the toggle on.
    toggle.SetIsOn((level->hidden_blocks & kind.value) == 0, /*notify=*/false);
    toggle.on_value_changed.Add([self, value = static_cast<int>(kind.value)](bool on) {
      if (self) self->HiddenBlockChanged(value, on);
    });
  }
  LoadSkyCheckboxes();

  OnClick(root, "Close Button", [self] {
    if (self) self->Finish();
  });
  auto& confirm = PanelControl<ui::Toggle>(root, "Delete/Delete Toggle");
  confirm.SetIsOn(false, /*notify=*/false);
  confirm.on_value_changed.Add([self](bool on) {
    if (self) self->ToggleDeleteConfirmation(on);
  });
  // Called by hand because the silent SetIsOn above reaches no listener; the Delete button thus
  // starts locked until the toggle is ticked.
  ToggleDeleteConfirmation(false);
  OnClick(root, "Delete/Delete Button", [self] {
    if (self) self->DeleteLevel();
  });
  // Deleting a published level leaves its Workshop copy.
  if (SceneNode* warning = root.Find("Delete/Warning")) {
    // The warning is optional: Find gives null for a panel without it, where PanelNode would
    // throw.
    warning->SetActive(StoreClient::IsCodeOfNonCustomLevel(level->codename));
  }
  // The panel keyboard types into this panel's fields.
  for (VRKeyboard* keyboard : root.GetComponentsInChildren<VRKeyboard>(/*include_inactive=*/true)) {
    keyboard->keyTargetDialog = root.GetComponent<VRDialog>();
  }
}

// Makes the sky toggles agree with the level's background: the one with that name is on, the
// others off. Start calls it once and SkyChanged calls it again to undo a click, so the old
// listeners are removed before new ones are added.
void LevelSettingsPanel::LoadSkyCheckboxes() {
  const LevelFile* level = World::level_file.get();
  SceneNode& settings = PanelNode(node(), "Settings");
  Ref<LevelSettingsPanel> self(this);
  for (ui::Toggle* toggle : settings.GetComponentsInChildren<ui::Toggle>(/*include_inactive=*/true)) {
    const std::string& name = toggle->node().name();
    // The block kinds' toggles stand under the same node and are passed over here.
    if (!name.starts_with(kSkyPrefix)) continue;
    const std::string sky = name.substr(4);
    toggle->on_value_changed.RemoveAll();
    toggle->SetIsOn(level != nullptr && sky == level->background, /*notify=*/false);
    toggle->on_value_changed.Add([self, sky](bool on) {
      if (self) self->SkyChanged(on, sky);
    });
  }
}

// Tests only that a node of that name exists under "Settings", not that it carries a toggle.
bool LevelSettingsPanel::IsValidBkgndName(const SceneNode& panel, const std::string& background) {
  return panel.Find("Settings/" + std::string(kSkyPrefix) + background) != nullptr;
}

void LevelSettingsPanel::MinInputStepsChanged(float new_value) {
  const int n = static_cast<int>(std::nearbyint(new_value));
  SetLabelText(PanelNode(node(), "Settings/Value MinInputSteps"), n == 1 ? "max" : std::to_string(n));
  if (World::model) World::model->ChangeMinInputSteps(n, /*solutions_remain_valid=*/true);
}

// `value` is the kind's bit in hidden_blocks; on clears it and off sets it. With a mask of 6 and a
// value of 2, on gives 4 and off leaves 6. Both directions tell the model that solutions may no
// longer be valid.
void LevelSettingsPanel::HiddenBlockChanged(int value, bool on) {
  if (!World::level_file || !World::model) return;
  int& hidden = World::level_file->hidden_blocks;
  hidden = on ? (hidden & ~value) : (hidden | value);
  // A kind taken away may be in a solution: every solved mark goes on saving.
  World::model->Modify(/*solutions_remain_valid=*/false);
}

void LevelSettingsPanel::SkyChanged(bool on, const std::string& sky_name) {
  if (!World::level_file || !World::model) return;
  // Switching off the current sky is no choice of another, so the toggles are put back as they
  // were and the panel stays open.
  if (!on || sky_name == World::level_file->background) {
    LoadSkyCheckboxes();
    return;
  }
  World::level_file->background = sky_name;
  World::model->Modify(/*solutions_remain_valid=*/true);
  Finish();
  // Must follow Finish, which sets 1; otherwise the change of sky would look like a plain close.
  finished = -1;
}

// Blank text is ignored, so the level keeps its last real title while the field is cleared for
// retyping. A difference in outer spaces alone, "Maze " for "Maze", does not mark the level as
// modified.
void LevelSettingsPanel::TitleChanged(const std::string& new_title) {
  const std::string title = Trimmed(new_title);
  if (title.empty() || !World::level_file || title == World::level_file->title) return;
  World::level_file->title = title;
  if (World::model) World::model->Modify(/*solutions_remain_valid=*/true);
}

void LevelSettingsPanel::AuthorChanged(const std::string& author) {
  // Kept before the tests below, so Finish sees the name even when it equals the level's author.
  // Blank text empties it, and Finish then leaves the default user name alone.
  new_author = Trimmed(author);
  if (new_author.empty() || !World::level_file || new_author == World::level_file->author) return;
  World::level_file->author = new_author;
  if (World::model) World::model->Modify(/*solutions_remain_valid=*/true);
}

// Common end of the panel: sets 1, which SkyChanged and DeleteLevel replace afterwards, and ends
// typing in the fields, hidden ones included.
void LevelSettingsPanel::Finish() {
  finished = 1;
  for (ui::InputField* field : node().GetComponentsInChildren<ui::InputField>(/*include_inactive=*/true)) {
    field->DeactivateInputField();
  }
  // The last author typed becomes the default of new levels.
  LocalSettings& local = Level::GetLocalFile();
  // The local file is written only when a name was typed and differs from the stored one.
  if (!new_author.empty() && new_author != local.user_name) {
    local.user_name = new_author;
    Level::SaveLocalFile(local);
  }
}

void LevelSettingsPanel::ToggleDeleteConfirmation(bool value) {
  PanelControl<ui::Button>(node(), "Delete/Delete Button").SetInteractable(value);
}

// Takes the blocks out of the model and reports 3, again after Finish so that its 1 does not
// stand.
void LevelSettingsPanel::DeleteLevel() {
  if (World::model) World::model->RemoveAllBlocks();
  Finish();
  finished = 3;
}

}  // namespace quillmar
