#pragma once

// The level editor's settings panel: the level's title and author (typed on
// the panel keyboard), the number of cycles between inputs, the block kinds
// the player may use, the sky, and deleting the level. It only changes the
// level in memory; the settings routine saves it when the panel is done.
// ("LevelSettings" in scene data; the device's settings of the levels
// library already have that name in C++.)

#include <string>

#include "engine/scene_component.h"

namespace quillmar {

class LevelSettingsPanel : public SceneComponent {
 public:
  // 0 while open; 1 closed by the player; -1 the sky changed (the panel is
  // made again in the new sky's scene); 3 the level was deleted.
  int32_t finished = 0;
  std::string new_author;  // the last author typed, trimmed

  void Finish();
  void MinInputStepsChanged(float new_value);
  void TitleChanged(const std::string& new_title);
  void AuthorChanged(const std::string& author);
  void ToggleDeleteConfirmation(bool value);
  void DeleteLevel();
  // Whether the panel has a sky toggle of that name.
  static bool IsValidBkgndName(const SceneNode& panel, const std::string& background);

 protected:
  void Start() override;

 private:
  void HiddenBlockChanged(int value, bool on);
  void SkyChanged(bool on, const std::string& sky_name);
  void LoadSkyCheckboxes();
};

}  // namespace quillmar
