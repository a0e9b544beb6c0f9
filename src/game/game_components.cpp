/*
 * Fills a ComponentTypes table with the game's components, tying a type name to a C++ class and
 * field names to pointers to its members. RegisterGameComponents is the way in: it makes sure of
 * the UI types, calls the registration of the tool and panel components, and adds the game's own,
 * some of them through a helper. The compiler checks the member pointers but not the strings, so a
 * misspelt name still builds, and renaming a member leaves its string as it was.
 */
#include "game/game_components.h"

#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "engine/ui/ui_components.h"

#include "game/cmd_level_editor.h"
#include "game/cmd_play.h"
#include "game/cmd_speed.h"
#include "game/comfort_rows.h"
#include "game/level_platform.h"
#include "game/level_platforms_band.h"
#include "game/level_settings.h"
#include "game/level_sharing.h"
#include "game/level_success.h"
#include "game/panel_components.h"
#include "game/panel_stats.h"
#include "game/pick_level_group.h"
#include "game/scene_loader.h"
#include "game/volume_settings.h"
#include "tools/tool_components.h"

namespace quillmar {

namespace {

void RegisterPickerComponents(ComponentTypes& types) {
  // A chain of Field calls belongs to the type just registered, so two types may use the same
  // field name, as LevelPlatformsBand and LevelSuccess do with ncyclesStats.
  types.Register<PickLevelGroup>("PickLevelGroup")
      .Field("groupsContent", &PickLevelGroup::groupsContent)
      .Field("categoryButtonTemplate", &PickLevelGroup::categoryButtonTemplate)
      .Field("extraButtonTemplate", &PickLevelGroup::extraButtonTemplate)
      .Field("band", &PickLevelGroup::band)
      .Field("canvasHelp", &PickLevelGroup::canvasHelp)
      .Field("helpButton", &PickLevelGroup::helpButton)
      .Field("helpText", &PickLevelGroup::helpText)
      .Field("buttonHeight", &PickLevelGroup::buttonHeight)
      .Field("highlightColor", &PickLevelGroup::highlightColor);
  types.Register<LevelPlatformsBand>("LevelPlatformsBand")
      .Field("pickLevelGroup", &LevelPlatformsBand::pickLevelGroup)
      .Field("platformTemplate", &LevelPlatformsBand::platformTemplate)
      .Field("previewWorld", &LevelPlatformsBand::previewWorld)
      .Field("levelDetailsGobj", &LevelPlatformsBand::levelDetailsGobj)
      .Field("levelStatsGobj", &LevelPlatformsBand::levelStatsGobj)
      .Field("levelDetailsTitle", &LevelPlatformsBand::levelDetailsTitle)
      .Field("ncyclesStats", &LevelPlatformsBand::ncyclesStats)
      .Field("nblocksStats", &LevelPlatformsBand::nblocksStats);
  // Six materials but four text colours: the in-progress and solved looks have a material of their
  // own and no text colour to go with it.
  types.Register<LevelPlatform>("LevelPlatform")
      .Field("meshRenderer", &LevelPlatform::meshRenderer)
      .Field("titleText", &LevelPlatform::titleText)
      .Field("platformMaterial", &LevelPlatform::platformMaterial)
      .Field("platformMaterialInProgress", &LevelPlatform::platformMaterialInProgress)
      .Field("platformMaterialSolved", &LevelPlatform::platformMaterialSolved)
      .Field("platformHoverMaterial", &LevelPlatform::platformHoverMaterial)
      .Field("platformActiveMaterial", &LevelPlatform::platformActiveMaterial)
      .Field("platformSelectedMaterial", &LevelPlatform::platformSelectedMaterial)
      .Field("textColor", &LevelPlatform::textColor)
      .Field("textHoverColor", &LevelPlatform::textHoverColor)
      .Field("textActiveColor", &LevelPlatform::textActiveColor)
      .Field("textSelectedColor", &LevelPlatform::textSelectedColor);
  types.Register<PanelStats>("PanelStats").Field("marker", &PanelStats::marker);
  // Without Field calls the type is entered under its name, but none of its members is offered by
  // name here.
  types.Register<LevelSharing>("LevelSharing");
  types.Register<LevelSuccess>("LevelSuccess")
      .Field("text", &LevelSuccess::text)
      .Field("titleText", &LevelSuccess::titleText)
      .Field("ncyclesStats", &LevelSuccess::ncyclesStats)
      .Field("nblocksStats", &LevelSuccess::nblocksStats);
  types.Register<VolumeSettings>("VolumeSettings");
  // ComfortRows declares no data of its own beyond constants, so there is no field to name.
  types.Register<ComfortRows>("ComfortRows");
}

}  // namespace

void RegisterGameComponents(ComponentTypes& types) {
  // RectTransform stands for the whole UI set: finding it is taken to mean that the UI types are
  // in, and they are not added again. The calls below have no such test, so a second call with the
  // same table registers their types again.
  if (types.Find("RectTransform") == nullptr) ui::RegisterUiComponents(types);
  RegisterToolComponents(types);
  RegisterPanelComponents(types);
  types.Register<SceneLoader>("SceneLoader")
      .Field("loadingScreen", &SceneLoader::loadingScreen)
      .Field("backgroundMusic", &SceneLoader::backgroundMusic)
      .Field("backgroundMusicVolume", &SceneLoader::backgroundMusicVolume);
  RegisterPickerComponents(types);
  types.Register<CmdPlay>("CmdPlay").Field("speedItem", &CmdPlay::speedItem);
  types.Register<CmdSpeed>("CmdSpeed")
      .Field("selectGameSpeed", &CmdSpeed::selectGameSpeed)
      .Field("touchpadIcon", &CmdSpeed::touchpadIcon);
  types.Register<SpeedBoxCycle>("SpeedBoxCycle").Field("label", &SpeedBoxCycle::label);
  types.Register<CmdSelectSpeed>("CmdSelectSpeed")
      .Field("canvasTransform", &CmdSelectSpeed::canvasTransform)
      .Field("contentTransform", &CmdSelectSpeed::contentTransform);
  types.Register<CmdPlayLevel>("CmdPlayLevel");
  types.Register<CmdLevelEditor>("CmdLevelEditor");
  types.Register<CmdSettings>("CmdSettings");
  types.Register<CmdBackToIntro>("CmdBackToIntro");
  // The name differs from the class here: a lookup must ask for LevelSettings, not
  // LevelSettingsPanel.
  types.Register<LevelSettingsPanel>("LevelSettings");
}

}  // namespace quillmar
