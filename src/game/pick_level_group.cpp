/*
 * Fills a column of category buttons from the level store and changes category under cover of
 * darkness. A press only records target_category. Update notices that it differs from the store
 * client's current category, dims the lights to zero, makes the switch, and raises them again.
 * StoreUpdated is the one place that rebuilds the column and the band, reached from Start, from a
 * finished fade-out and from StoreChanged. The intensities read at the first Update are the base
 * of every later light change, and OnDestroy puts them back.
 */
#include "game/pick_level_group.h"

#include <algorithm>
#include <utility>

#include "engine/engine.h"
#include "engine/event_log.h"
#include "engine/render/renderer.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "engine/ui/rect_transform.h"
#include "game/level_platforms_band.h"
#include "game/panel_nodes.h"
#include "game/scene_loader.h"
#include "levels/store.h"
#include "levels/store_client.h"
#include "ombrellui/controller.h"
#include "ombrellui/ombrell.h"

namespace quillmar {

std::string PickLevelGroup::target_category;

namespace {

Ref<PickLevelGroup>& CurrentPicker() {
  static Ref<PickLevelGroup> picker;
  return picker;
}

// The help names the button that scrolls: the one the player's
// controllers have.
std::string TouchpadName() {
  bool oculus = false, knuckles = false;
  if (Ombrell::has_engine()) {
    for (const Controller* controller : Ombrell::GetControllers()) {
      if (controller == nullptr) continue;
      oculus = oculus || controller->controllerModel() == ControllerModel::OculusTouch;
      knuckles = knuckles || controller->controllerModel() == ControllerModel::Knuckles;
    }
  }
  // With both kinds of controller present, the Touch name wins.
  if (oculus) return "A/X button";
  if (knuckles) return "B button";
  return "Touchpad";
}

}  // namespace

// A picker already being destroyed counts as none, so a store update does not rebuild the column
// of a scene on its way out.
PickLevelGroup* PickLevelGroup::current() {
  PickLevelGroup* picker = CurrentPicker().get();
  return picker != nullptr && !picker->being_destroyed() ? picker : nullptr;
}

void PickLevelGroup::ResetForTests() {
  target_category.clear();
  CurrentPicker() = nullptr;
}

void PickLevelGroup::StoreChanged() {
  if (const std::shared_ptr<LevelStore> store = StoreClient::store()) {
    EventLog::Write("store_updated",
                    {{"revision", store->latest_revision}, {"levels", static_cast<int64_t>(store->levels.size())}});
  }
  // Between OnCreate and Start the picker is registered but has no column yet. Skipping it loses
  // nothing, because Start builds the column from the store itself.
  if (PickLevelGroup* picker = current(); picker != nullptr && picker->started_) picker->StoreUpdated();
}

void PickLevelGroup::OnCreate() { CurrentPicker() = this; }

void PickLevelGroup::Start() {
  StoreClient::LoadStoreOnce();
  // The picker stands under the renderer's own sky, not the sky of the
  // level the player comes back from.
  if (Renderer* renderer = SceneLoader::renderer()) renderer->set_sky(nullptr);
  if (canvasHelp != nullptr) {
    if (SceneNode* touchpad = canvasHelp->FindNamed("Text Touchpad")) {
      // Kept before ShowHelp first overwrites the label, so that each opening finds the "XXX"
      // placeholder again and can name the controllers present by then.
      if (const ui::Label* label = LabelOf(*touchpad)) touchpad_text_ = label->text;
    }
  }
  if (helpButton != nullptr) {
    // ShowHelp is a toggle: a second handler left on the button would close the panel that the
    // first had just opened.
    helpButton->on_click.RemoveAll();
    helpButton->on_click.Add([self = Ref<PickLevelGroup>(this)] {
      if (self) self->ShowHelp();
    });
  }
  started_ = true;
  StoreUpdated();
}

void PickLevelGroup::OnDestroy() {
  // The scene's lights are the renderer's: the next scene gets them whole.
  if (lights_taken_) SetLights(1);
  // Another picker may have registered itself in its OnCreate before this one goes, and its entry
  // must stay.
  if (CurrentPicker().get() == this) CurrentPicker() = nullptr;
}

// Scales the remembered intensities, not the renderer's present ones, so repeated calls do not add
// up: 0.5 set twice is still half the light.
void PickLevelGroup::SetLights(float fraction) {
  if (Renderer* renderer = SceneLoader::renderer()) {
    renderer->lighting().ambient_intensity = intensity1 * fraction;
    renderer->lighting().light_intensity = intensity2 * fraction;
  }
}

void PickLevelGroup::StoreUpdated() {
  if (groupsContent == nullptr) return;
  for (const auto& child : groupsContent->children()) child->Destroy();
  const std::shared_ptr<LevelStore> store = StoreClient::store();
  const auto add_button = [this](SceneNode* look, int row, const std::string& text) -> ui::Button& {
    if (look == nullptr) throw PanelDataError(node().PathName() + " has no button template");
    SceneNode& made = engine().Instantiate(*look, groupsContent);
    made.SetActive(true);
    // Rows go downwards from the top: with a height of 40, row 3 lies at y = -120.
    if (auto* rect = made.GetComponent<ui::RectTransform>()) rect->anchored_position.y = -buttonHeight * static_cast<float>(row);
    auto* button = made.GetComponent<ui::Button>();
    if (button == nullptr) throw PanelDataError(look->PathName() + " is not a button");
    SetButton(*button, text, nullptr);
    return *button;
  };
  if (!store || store->levels.empty()) {
    // A single disabled row stands in for the list. The early return leaves the current and target
    // categories as they were, to be checked once levels arrive.
    add_button(categoryButtonTemplate, 0, kNoLevelsYet).SetInteractable(false);
    return;
  }
  const std::vector<std::string> categories = SortedCategories(store->levels);
  const auto listed = [&](const std::string& name) {
    return std::find(categories.begin(), categories.end(), name) != categories.end();
  };
  // A new store may no longer have the category the player was in.
  if (!listed(StoreClient::GetCurrentCategory())) StoreClient::SetCurrentCategory(categories.front());
  // A target without a button falls back to the current category, which also covers the empty
  // string at the start of a run. A target still listed is kept, so a store update in the middle
  // of a fade-out does not cancel the player's press.
  if (!listed(target_category)) target_category = StoreClient::GetCurrentCategory();
  const std::string& current_category = StoreClient::GetCurrentCategory();
  int row = 0;
  for (const std::string& category : categories) {
    ui::Button& button = add_button(categoryButtonTemplate, row++, category);
    // A category's name may come from the server: plain text.
    if (ui::Label* label = LabelOf(button.node())) label->rich_text = false;
    // The current category gets the highlight in place of a handler, so pressing it does nothing.
    if (category == current_category) {
      button.colors.normal_color = highlightColor;
      button.colors.highlighted_color = highlightColor;
      button.RefreshLook(/*instant=*/true);
    } else {
      Ref<PickLevelGroup> self(this);
      Ref<ui::Button> pressed(&button);
      // The handler outlives this call, so it holds its own copy of the name, not a reference into
      // the local list.
      button.on_click.Add([self, pressed, category] {
        if (self && pressed) self->PickCategory(category, *pressed);
      });
    }
  }
  if (current_category == LevelFile::CATEGORY_CUSTOM) {
    Ref<PickLevelGroup> self(this);
    ui::Button& button = add_button(extraButtonTemplate ? extraButtonTemplate : categoryButtonTemplate, row++, kNewLevel);
    button.on_click.Add([self] {
      if (self && self->band != nullptr) self->band->MakeNewLevel();
    });
  }
  pictures_taken_ = false;
  if (band != nullptr) band->UpdateContents();
}

void PickLevelGroup::PickCategory(const std::string& category, ui::Button& button) {
  target_category = category;
  // Blocks a second press during the fade. The rebuild at the end replaces the button, so nothing
  // has to enable it again.
  button.SetInteractable(false);
  SceneLoader::Play2D("Pick Category");
}

void PickLevelGroup::Update() {
  if (!lights_taken_) {
    // At the first frame, after the scene loader's one-shot actions: the
    // scene that led here may give the lights back in them.
    lights_taken_ = true;
    if (Renderer* renderer = SceneLoader::renderer()) {
      intensity1 = renderer->lighting().ambient_intensity;
      intensity2 = renderer->lighting().light_intensity;
    }
    // The scene starts dark, and the fade-in begins at the next frame.
    current_intensity_fraction = 0;
    SetLights(0);
    return;
  }
  const float dt = engine().clock().delta_time();
  float& f = current_intensity_fraction;
  if (target_category != StoreClient::GetCurrentCategory()) {
    // From full light this takes half a second. The clamp makes the fraction land on exactly 0,
    // which triggers the switch below.
    f = std::max(0.0f, f - kFadeOutPerSecond * dt);
    SetLights(f);
    if (f <= 0) {
      // Must come before StoreUpdated, which reads the current category to choose the highlighted
      // button and whether to add the new level row. From the next frame the two categories agree
      // and the fade-in runs, about 0.7 seconds to full.
      StoreClient::SetCurrentCategory(target_category);
      StoreUpdated();
    }
    return;
  }
  if (f >= 1) return;
  f = std::min(1.0f, f + kFadeInPerSecond * dt);
  SetLights(f);
  if (f >= 1 && !pictures_taken_ && StoreClient::GetCurrentCategory() == LevelFile::CATEGORY_CUSTOM) {
    pictures_taken_ = true;
    StartTask(TakePicturesInWhiteLight());
  }
}

FrameTask PickLevelGroup::TakePicturesInWhiteLight() {
  Renderer* renderer = SceneLoader::renderer();
  if (renderer == nullptr || band == nullptr) co_return;
  Lighting& lighting = renderer->lighting();
  const Lighting before = lighting;
  lighting.ambient_mode = AmbientMode::Flat;
  lighting.ambient_color = Color(1, 1, 1, 1);
  // Based on the remembered ambient, so the pictures do not depend on the fade: 0.8 in the scene
  // gives 1.2 here.
  lighting.ambient_intensity = kPictureAmbient * intensity1;
  co_await band->UpdateScreenshots();
  // Only the three fields changed above are put back, so a change to the sun's intensity during
  // the wait is kept.
  lighting.ambient_mode = before.ambient_mode;
  lighting.ambient_color = before.ambient_color;
  lighting.ambient_intensity = before.ambient_intensity;
}

void PickLevelGroup::ShowHelp() {
  if (canvasHelp == nullptr) return;
  if (canvasHelp->active_self()) {
    canvasHelp->SetActive(false);
    if (helpText != nullptr) SetLabelText(*helpText, "Help");
    return;
  }
  canvasHelp->SetActive(true);
  if (helpText != nullptr) SetLabelText(*helpText, "Close help");
  if (SceneNode* touchpad = canvasHelp->FindNamed("Text Touchpad")) {
    std::string text = touchpad_text_;
    // A label without the placeholder is shown unchanged.
    if (const size_t at = text.find("XXX"); at != std::string::npos) text.replace(at, 3, TouchpadName());
    SetLabelText(*touchpad, text);
  }
}

std::vector<std::string> PickLevelGroup::ShownButtons() const {
  std::vector<std::string> texts;
  if (groupsContent == nullptr) return texts;
  for (const auto& child : groupsContent->children()) {
    // StoreUpdated destroys the old buttons and adds the new ones in one call, so old ones can
    // still be among the children.
    if (child->being_destroyed()) continue;
    if (const ui::Label* label = LabelOf(*child)) texts.push_back(label->text);
  }
  return texts;
}

}  // namespace quillmar
