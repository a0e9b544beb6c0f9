#include "game/game_components.h"

#include "engine/ui/label.h"
#include "engine/ui/ui_components.h"

#include "game/cmd_play.h"
#include "game/cmd_speed.h"
#include "game/intro_first_level.h"
#include "game/panel_components.h"
#include "game/scene_loader.h"
#include "tools/tool_components.h"

namespace quillmar {

void RegisterGameComponents(ComponentTypes& types) {
  if (types.Find("RectTransform") == nullptr) ui::RegisterUiComponents(types);
  RegisterToolComponents(types);
  RegisterPanelComponents(types);
  types.Register<SceneLoader>("SceneLoader")
      .Field("loadingScreen", &SceneLoader::loadingScreen)
      .Field("backgroundMusic", &SceneLoader::backgroundMusic)
      .Field("backgroundMusicVolume", &SceneLoader::backgroundMusicVolume);
  types.Register<IntroFirstLevel>("IntroFirstLevel");
  types.Register<CmdPlay>("CmdPlay").Field("speedItem", &CmdPlay::speedItem);
  types.Register<CmdSpeed>("CmdSpeed")
      .Field("selectGameSpeed", &CmdSpeed::selectGameSpeed)
      .Field("touchpadIcon", &CmdSpeed::touchpadIcon);
  types.Register<SpeedBoxCycle>("SpeedBoxCycle").Field("label", &SpeedBoxCycle::label);
  types.Register<CmdSelectSpeed>("CmdSelectSpeed")
      .Field("canvasTransform", &CmdSelectSpeed::canvasTransform)
      .Field("contentTransform", &CmdSelectSpeed::contentTransform);
  types.Register<CmdPlayLevel>("CmdPlayLevel");
}

}  // namespace quillmar
