#pragma once

// The picker's column of categories in the "Intro" scene: one button per
// category of the store (in the order of their sort keys, "Custom" last),
// the current one highlighted; pressing another fades the scene to dark,
// switches the band to that category's levels and fades back in. Also the
// help panel, and what the picker does when a store update arrives.

#include <string>
#include <vector>

#include "engine/ref.h"
#include "engine/scene_component.h"
#include "grid/math.h"

namespace quillmar {

namespace ui {
class Button;
class Label;
}  // namespace ui
class LevelPlatformsBand;

class PickLevelGroup : public SceneComponent {
 public:
  static constexpr float kFadeOutPerSecond = 2.0f;
  static constexpr float kFadeInPerSecond = 1.4f;
  static constexpr float kPictureAmbient = 1.5f;  // times the scene's, while pictures are taken
  static constexpr const char* kNoLevelsYet = "downloading levels...";
  static constexpr const char* kNewLevel = "\t<i>new level...</i>";

  // Scene data.
  SceneNode* groupsContent = nullptr;       // holds the category buttons
  SceneNode* categoryButtonTemplate = nullptr;
  SceneNode* extraButtonTemplate = nullptr;
  LevelPlatformsBand* band = nullptr;
  SceneNode* canvasHelp = nullptr;
  ui::Button* helpButton = nullptr;  // toggles the help
  ui::Label* helpText = nullptr;
  float buttonHeight = 40;  // canvas units between two buttons
  Color highlightColor{1, 0.85f, 0.4f, 1};

  // Shared by every picker of the run.
  static std::string target_category;

  float intensity1 = 1, intensity2 = 1;  // the scene's ambient and sun, remembered
  float current_intensity_fraction = 0;

  // The picker of the scene, or none.
  static PickLevelGroup* current();
  // A store update replaced the store: written to the events log, and the
  // open picker's column rebuilt.
  static void StoreChanged();

  void StoreUpdated();
  void ShowHelp();
  void PickCategory(const std::string& category, ui::Button& button);

  // The category buttons from the top: their texts, for tests.
  std::vector<std::string> ShownButtons() const;

  static void ResetForTests();

 protected:
  void OnCreate() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  FrameTask TakePicturesInWhiteLight();
  void SetLights(float fraction);

  std::string touchpad_text_;  // the help's "Text Touchpad" as the scene has it
  bool pictures_taken_ = false;
  bool started_ = false;
  bool lights_taken_ = false;
};

}  // namespace quillmar
