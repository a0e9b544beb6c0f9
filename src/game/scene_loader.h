#pragma once

// The scene loader: the component in every scene of the game. The first one
// of the process prepares what the game shares (the screen log, the
// template table, the sound effects, the World's services); the loading
// scene's shows the logo and goes on to "Intro" (or to the level the game
// was asked for); every other one drives the editing tools through a
// global controller tracker, checks the music and applies the passthrough
// level. It holds the handles of the running game as statics, runs one-shot
// actions at the next frame (the one entry other threads may use), and
// hosts the FrameTasks that outlive scene changes.

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio_clip.h"
#include "engine/frame_task.h"
#include "engine/ref.h"
#include "engine/render/renderer.h"
#include "engine/scene_component.h"
#include "engine/ui/ui_painter.h"
#include "game/game_hooks.h"
#include "grid/math.h"
#include "world/game_display.h"
#include "world/game_templates.h"
#include "world/sound_effects.h"
#include "world/world.h"

namespace quillmar {

class Controller;
class ScalerRotater;
class ToolSelectionUI;

// The host of the tasks that survive scene loads, on a kept node.
class CustomTasks : public SceneComponent {};

class SceneLoader : public SceneComponent {
 public:
  // --- Scene data.
  bool loadingScreen = false;                      // the scene of the logo
  std::shared_ptr<const AudioClip> backgroundMusic;  // this scene's music
  float backgroundMusicVolume = 1.0f;                // its full volume

  // --- What the program gives the loaders before the first scene.
  struct Setup {
    Renderer* renderer = nullptr;
    std::filesystem::path data_root;
    // What the loading scene does after the logo; none: load "Intro".
    std::function<void()> after_logo;
  };
  static void Configure(Setup setup);
  // Forgets the statics, the one-shot actions, the shared display and the
  // music; before the engine goes (the end of a program, tests).
  static void ResetStatics();
  // The end of a game on `engine`: its Worlds end while the renderer is
  // still there, then the loaders' and the World's statics are forgotten.
  static void EndGame(Engine& engine);

  // --- The running game.
  static SceneLoader* scene_loader();              // the current scene's loader, or none
  static GameTemplates* game_templates();          // set once, by the first loader
  static World* world() { return World::current.get(); }
  static ToolSelectionUI* tsel_ui();                // the tool box on display, or none
  static ScalerRotater* scaler_rotater();          // the grip gesture, or none
  static Renderer* renderer();
  // Where the parts of the game not built into the loader plug in.
  static GameHooks hooks;
  // True while the tool box on display has its menu open: the tools are out
  // of the hands (the World then highlights nothing).
  static bool ToolMenuOpen();
  // Cancels the tool in use, so that what it holds out of the model (a
  // carried block) is back before the model is saved.
  static void CancelToolInUse();

  // --- Operations.
  // Shows a tool box made from `template_path` (deselect: no hand starts
  // with a tool). A box on display is destroyed at once and the new one
  // made at the next frame. A template that cannot be made is logged.
  static void AddToolSelectionUI(const std::string& template_path, bool deselect);
  // Makes the grip gesture of the World on display, unless there is one.
  static void AddScalerRotater();
  // The player's passthrough level: the scene's background alpha, and the
  // headset's camera passthrough on from 0.01.
  static void ChangedPassthroughLevel();
  static void ReduceMusicVolume(float fraction);
  static void RestoreMusicVolume();
  static void ChangedMusicVolume();
  static void Play2D(std::string_view name);
  static void Play3D(std::string_view name, Vec3 position, float spatial_blend, float delay);
  // Runs `task` on the host kept across scene loads.
  static TaskHandle StartCustomTask(FrameTask task);
  // Runs `action` at the next frame of the scene loader, after the actions
  // queued before it. Safe from any thread.
  static void OneShotEvent(std::function<void()> action);
  // The game's panels drawn in the world (the tool boxes' labels, the logo,
  // the tutorial texts).
  static void ShowCanvasesUnder(SceneNode& node);
  // Shows a panel made from `template_path` at a pose in the current scene.
  // The panels' pointer comes with it: made from the table's
  // eventSystemTemplate unless the scene has one, it goes once the panels
  // it came with are gone (while building there is no laser); a scene's
  // own pointer stays. A template
  // that cannot be made is logged; none is returned.
  static SceneNode* ShowPanel(const std::string& template_path, Vec3 position, Quat rotation);
  // Tutorial text `number` of the template table, as a child of `parent`
  // (none when the table has no such text or it cannot be made).
  static SceneNode* MakeTutorialText(int number, SceneNode& parent);

  // The global shader value of the scene's background alpha.
  static constexpr const char* kPassthroughAlpha = "MBackgroundAlphaForPassthrough";

 protected:
  void OnCreate() override;
  void Start() override;
  void Update() override;

 private:
  FrameTask ShowLogo();
  void DriveTools(std::span<Controller* const> controllers);
  static void RunOneShotEvents();
};

}  // namespace quillmar
