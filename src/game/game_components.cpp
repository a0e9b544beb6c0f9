#include "game/game_components.h"

#include "engine/ui/ui_components.h"

#include "game/intro_first_level.h"
#include "game/scene_loader.h"

namespace quillmar {

void RegisterGameComponents(ComponentTypes& types) {
  ui::RegisterUiComponents(types);
  types.Register<SceneLoader>("SceneLoader")
      .Field("loadingScreen", &SceneLoader::loadingScreen)
      .Field("backgroundMusic", &SceneLoader::backgroundMusic)
      .Field("backgroundMusicVolume", &SceneLoader::backgroundMusicVolume);
  types.Register<IntroFirstLevel>("IntroFirstLevel");
}

}  // namespace quillmar
