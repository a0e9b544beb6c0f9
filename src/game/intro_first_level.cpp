/*
 * Asks for one play level when its scene starts and moves it on to the level loader, or logs the
 * problem text and loads nothing.
 */
#include "game/intro_first_level.h"

#include <string>
#include <variant>

#include "engine/log.h"
#include "game/play_level.h"
#include "game/scene_setup.h"

namespace quillmar {

void IntroFirstLevel::Start() {
  std::variant<PlayLevel, std::string> opened = OpenPlayLevel("", "", 1);
  if (auto* problem = std::get_if<std::string>(&opened)) {
    Log::Error("the first level cannot be opened: " + *problem);
    return;
  }
  SceneSetup::LoadLevel(std::move(std::get<PlayLevel>(opened)), /*level_editor=*/false);
}

}  // namespace quillmar
