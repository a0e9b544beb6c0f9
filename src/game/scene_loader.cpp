/*
 * Builds, hands out and tears down what the game's scenes share, and starts each scene's part of
 * it. The shared objects live in one function-local state, not in the component, so they outlast
 * the scene that made them. Configure has to run before the first scene, because OnCreate builds
 * the display only when it finds a renderer; Start then takes either the logo path or the path
 * with tools, music and passthrough. Deferred work passes through a locked queue that Update
 * drains. Tool boxes, panels and tutorial texts are made from templates, and a failure to make one
 * is logged instead of reaching the caller.
 */
#include "game/scene_loader.h"

#include <cmath>
#include <exception>
#include <utility>

#include <glm/gtc/quaternion.hpp>

#include "engine/engine.h"
#include "engine/event_log.h"
#include "engine/log.h"
#include "engine/ui/canvas.h"
#include "game/cmd_level_editor.h"
#include "game/cmd_play.h"
#include "game/comfort_settings.h"
#include "game/controllers_dialog.h"
#include "game/customize_controller.h"
#include "game/level_platforms_band.h"
#include "game/pick_level_group.h"
#include "game/scene_music.h"
#include "game/scene_setup.h"
#include "game/seated_height_gesture.h"
#include "game/screen_log.h"
#include "game/tutorial.h"
#include "levels/level.h"
#include "levels/store_client.h"
#include "ombrellui/controller.h"
#include "ombrellui/ombrell.h"
#include "ombrellui/openxr_manager.h"
#include "tools/scaler_rotater.h"
#include "tools/tool_base.h"
#include "tools/tool_components.h"
#include "tools/tool_hooks.h"
#include "tools/tool_selection_ui.h"

namespace quillmar {

GameHooks SceneLoader::hooks;

// A box that is already being destroyed counts as no box, since tsel_ui filters it out, so the
// answer is then false.
bool SceneLoader::ToolMenuOpen() {
  const ToolSelectionUI* box = tsel_ui();
  return box != nullptr && !box->tools_activated();
}

// With no box on display, as in the frame between an old box and its replacement, the follow tool
// is cancelled directly.
void SceneLoader::CancelToolInUse() {
  if (ToolSelectionUI* box = tsel_ui()) {
    box->ToolCancel();
  } else {
    ToolBase::CancelFollowTool();
  }
}

namespace {

// What the loaders share across scenes and keep until the program ends.
struct LoaderState {
  SceneLoader::Setup setup;
  // The Ref members point at components that live on scene nodes and can go with them, so they are
  // checked for null before use. The unique_ptr members are owned here.
  Ref<SceneLoader> scene_loader;
  std::unique_ptr<GameTemplates> templates;
  std::unique_ptr<SoundEffects> sound_effects;
  std::unique_ptr<ui::UiPainter> painter;
  // Built on the painter and declared after it: members are destroyed in reverse order, so the
  // panels go first.
  std::unique_ptr<ui::WorldPanels> panels;
  Ref<ToolSelectionUI> tsel_ui;
  Ref<ScalerRotater> scaler_rotater;
  Ref<CustomTasks> custom_tasks;
  SeatedHeightGesture seated_height_gesture;
};

LoaderState& Shared() {
  // Built at the first call, so it does not depend on the order in which other files' static
  // objects are made. It has no lock, unlike the queue below.
  static LoaderState state;
  return state;
}

// The one state other threads reach: never destroyed, as a thread may
// queue while the program exits.
struct OneShotQueue {
  std::mutex oneshot_lock;
  std::vector<std::function<void()>> oneshot_event;
};

OneShotQueue& Queue() {
  static OneShotQueue* queue = new OneShotQueue;
  return *queue;
}

}  // namespace

// ---------------------------------------------------------------- statics

void SceneLoader::Configure(Setup setup) { Shared().setup = std::move(setup); }

void SceneLoader::ResetStatics() {
  CmdPlay::ResetForTests();
  LoaderState& state = Shared();
  SceneMusic::ResetForTests();
  ScreenLog::ResetForTests();
  // This node is kept across scene loads, so no scene change would remove it.
  if (CustomTasks* host = state.custom_tasks.get()) host->node().Destroy();
  // The World's pointers are cleared only when they refer to this table; a table installed by
  // other code stays in place.
  if (World::services.game_templates == state.templates.get()) {
    World::services.game_templates = nullptr;
    World::services.play_3d = nullptr;
  }
  // Released by hand, in the reverse order of their making. The assignment below replaces members
  // in declaration order, which would free the painter while the panels built on it still exist.
  state.panels.reset();
  state.painter.reset();
  state.sound_effects.reset();
  state.templates.reset();
  // This forgets the Setup as well: without a new Configure, a later OnCreate finds no renderer
  // and prepares nothing.
  state = LoaderState();
  hooks = GameHooks();
  Tutorial::ResetForTests();
  CustomizeController::ResetForTests();
  PickLevelGroup::ResetForTests();
  CmdLevelEditor::player_model.reset();
  LevelPlatformsBand::ResetForTests();
  ResetToolStatics();
  ComfortSettings::ResetForTests();
  // Done last, so that actions queued during the steps above are dropped too.
  std::lock_guard lock(Queue().oneshot_lock);
  Queue().oneshot_event.clear();
}

void SceneLoader::EndGame(Engine& engine) {
  CmdPlay::ResetForTests();  // a run under way ends first, quietly
  CancelToolInUse();         // a carried block goes back into the model
  hooks = GameHooks();       // the parts plugged in go before the last frame
  for (World* world : engine.FindComponentsOfType<World>(/*include_inactive=*/true)) world->node().Destroy();
  for (ToolSelectionUI* box : engine.FindComponentsOfType<ToolSelectionUI>(/*include_inactive=*/true)) {
    box->node().Destroy();
  }
  // A frame of zero length after the Destroy calls lets the engine finish them while the renderer
  // and the shared display still exist; ResetStatics then takes the display away.
  engine.RunFrame(0);
  ResetStatics();
  World::ResetStatics();
}

SceneLoader* SceneLoader::scene_loader() { return Shared().scene_loader.get(); }
GameTemplates* SceneLoader::game_templates() { return Shared().templates.get(); }
// Hides a box whose destruction has begun, so callers do not hand it controllers or ask it to
// cancel a tool.
ToolSelectionUI* SceneLoader::tsel_ui() {
  ToolSelectionUI* box = Shared().tsel_ui.get();
  return box != nullptr && !box->being_destroyed() ? box : nullptr;
}

// A gesture being destroyed counts as none, which lets AddScalerRotater make its successor without
// waiting.
ScalerRotater* SceneLoader::scaler_rotater() {
  ScalerRotater* gesture = Shared().scaler_rotater.get();
  return gesture != nullptr && !gesture->being_destroyed() ? gesture : nullptr;
}
Renderer* SceneLoader::renderer() { return Shared().setup.renderer; }

// ---------------------------------------------------------------- start-up

void SceneLoader::OnCreate() {
  LoaderState& state = Shared();
  state.scene_loader = this;
  // The template table doubles as the mark that the shared objects exist. Without a renderer
  // nothing is built, and a later loader tries again.
  if (!state.templates && state.setup.renderer != nullptr) {
    // The first scene of the process: what every scene shares.
    ScreenLog::Initialize(engine(), state.setup.renderer);
    GameDisplay display = PrepareGameDisplay(engine(), *state.setup.renderer, state.setup.data_root);
    state.templates = std::move(display.templates);
    state.sound_effects = std::move(display.sound_effects);
    state.painter = std::make_unique<ui::UiPainter>(*state.setup.renderer);
    state.panels = std::make_unique<ui::WorldPanels>(*state.painter);
    World::services.play_3d = &SceneLoader::Play3D;
    World::services.reduce_music_volume = &SceneLoader::ReduceMusicVolume;
    World::services.save_single_model = &SceneSetup::SaveSingleModel;
    // What the tools do is written to the game's events log; the moments
    // they reach drive the tutorial, whose next-frame work is the loader's.
    ToolHooks::events = &EventLog::Write;
    ToolHooks::maybe_start_tutorial = &Tutorial::MaybeStartTutorial;
    ToolHooks::add_tutorial_overlays = &Tutorial::AddOverlays;
    Tutorial::one_shot() = &SceneLoader::OneShotEvent;
    Tutorial::text_factory() = &SceneLoader::MakeTutorialText;
    CustomizeController::look() = state.templates->customizeController;
    CustomizeController::touchpad_icon() = &ToolBase::IsCurrentlyTracking;
  }
  // FadeIn gives up at once while a reduction is in force, so one left over from the previous
  // scene would keep this scene's music from rising.
  SceneMusic::ClearForcedReduction();
  // A store update that arrives is written down, and reaches the picker
  // when one is open.
  StoreClient::SetStoreUpdatedListener(&PickLevelGroup::StoreChanged);
}

void SceneLoader::Start() {
  EventLog::Write("scene_loaded", {{"name", engine().current_scene().name()}});
  for (SceneNode* root : engine().current_scene().RootNodes()) ShowCanvasesUnder(*root);
  // The logo's scene returns early: it attaches no tools, checks no music and applies no
  // passthrough level.
  if (loadingScreen) {
    if (Ombrell::has_engine()) {
      Ombrell::_EnsureStarted();
      ComfortSettings::ApplyAll();
    }
    StartTask(ShowLogo());
    return;
  }
  if (Ombrell::has_engine()) {
    ComfortSettings::ApplyAll();
    CustomizeController::StartControllers(engine());
  }
  if (Ombrell::has_engine()) {
    // Without an Ombrell engine no tracker is attached, so DriveTools is not called.
    Controller::GlobalTracker(*this).onControllersUpdate.Add(
        [this](std::span<Controller* const> controllers) { DriveTools(controllers); });
  }
  // The queue outlives the scene, so the action holds a Ref and does nothing if this loader is
  // gone by the time it runs.
  OneShotEvent([loader = Ref<SceneLoader>(this)] {
    if (SceneLoader* self = loader.get()) SceneMusic::Check(*self, self->backgroundMusic, self->backgroundMusicVolume);
  });
  ChangedPassthroughLevel();
}

// Hides the logo, waits a frame and 0.05 seconds before reading the head's pose, places the logo
// and shows it. Without a head the logo appears where the scene put it; without a logo the waits
// and the step to the next scene still happen.
FrameTask SceneLoader::ShowLogo() {
  SceneNode* logo = engine().FindNodeNamed("Logo");
  if (logo != nullptr) logo->SetActive(false);
  co_await NextFrame();
  co_await WaitSeconds(0.05);
  if (SceneNode* head = Ombrell::has_engine() ? Ombrell::GetHeadTransform() : nullptr; head && logo) {
    Vec3 direction = head->forward();
    direction.y = 0;
    const float length = glm::length(direction);
    // Looking straight up or down: the logo stands along the world's forward.
    direction = length > 1e-5f ? direction / length : Vec3(0, 0, 1);
    // Only the heading counts, not the tilt. A head at (0, 1.6, 0) looking along (0, -0.6, 0.8)
    // gives the direction (0, 0, 1) and a logo at (0, 0.6, 12).
    logo->set_position(head->position() + 12.0f * direction - Vec3(0, 1, 0));
    logo->set_rotation(glm::quatLookAtLH(direction, Vec3(0, 1, 0)));
  }
  if (logo != nullptr) logo->SetActive(true);
  co_await WaitSeconds(0.2);
  if (Shared().setup.after_logo) {
    Shared().setup.after_logo();
  } else {
    engine().LoadScene("Intro");
  }
}

void SceneLoader::Update() { RunOneShotEvents(); }

void SceneLoader::DriveTools(std::span<Controller* const> controllers) {
  // The grip gesture goes first, so that its target is up to date when the seated-height gesture
  // is considered.
  ScalerRotater* gesture = scaler_rotater();
  if (gesture != nullptr) gesture->ControllersUpdate(controllers);
  // A grip that moves nothing may set the seated height instead.
  SeatedHeightGesture& seated = Shared().seated_height_gesture;
  if (gesture == nullptr || gesture->Target() == nullptr) {
    seated.Update(controllers, engine().clock().unscaled_time());
  } else {
    // Drops a half-made height gesture as soon as the grip has hold of something, so that it
    // cannot complete later from old input.
    seated.Reset();
  }
  // While the tool-box menu is held open the tools receive nothing.
  ToolSelectionUI* box = tsel_ui();
  if (box != nullptr && box->tools_activated()) box->ControllersUpdate(controllers);
}

// ---------------------------------------------------------------- one-shot events

void SceneLoader::OneShotEvent(std::function<void()> action) {
  OneShotQueue& queue = Queue();
  std::lock_guard lock(queue.oneshot_lock);
  queue.oneshot_event.push_back(std::move(action));
}

// Takes the whole queue in one swap and runs it in order. If A and B are queued and A queues C,
// then A and B run now and C at the next call.
void SceneLoader::RunOneShotEvents() {
  std::vector<std::function<void()>> taken;
  {
    OneShotQueue& queue = Queue();
    std::lock_guard lock(queue.oneshot_lock);
    taken.swap(queue.oneshot_event);
  }
  // Outside the lock: an action may queue more, for the next frame.
  for (const std::function<void()>& action : taken) {
    // Caught for each action separately, so that one that throws does not cost the rest their
    // turn.
    try {
      action();
    } catch (const std::exception& e) {
      Log::Exception(e);
    }
  }
}

// ---------------------------------------------------------------- tool box, grip, tasks

void SceneLoader::AddToolSelectionUI(const std::string& template_path, bool deselect) {
  LoaderState& state = Shared();
  // Reads the raw handle, not tsel_ui(). The handle is cleared before the call is queued again, so
  // the repeated call goes on to make the box. An empty path therefore only removes the box on
  // display.
  if (ToolSelectionUI* old = state.tsel_ui.get()) {
    old->node().Destroy();
    state.tsel_ui = nullptr;
    OneShotEvent([template_path, deselect] { AddToolSelectionUI(template_path, deselect); });
    return;
  }
  SceneLoader* loader = scene_loader();
  if (loader == nullptr || template_path.empty()) return;
  try {
    ToolSelectionUI& box = CreateToolSelectionUI(loader->engine(), template_path);
    box.deselect_any_tool = deselect;
    state.tsel_ui = &box;
  } catch (const std::exception& error) {
    Log::Error("the tool box " + template_path + " cannot be shown: " + error.what());
  }
}

void SceneLoader::AddScalerRotater() {
  LoaderState& state = Shared();
  SceneLoader* loader = scene_loader();
  if (scaler_rotater() != nullptr || loader == nullptr) return;
  // Unlike the task host below, this node is not kept across scene loads.
  state.scaler_rotater = &loader->engine().CreateNode("Scaler Rotater").AddComponent<ScalerRotater>();
}

TaskHandle SceneLoader::StartCustomTask(FrameTask task) {
  LoaderState& state = Shared();
  // The host is made at the first task. Once it exists, tasks can start even while no scene has a
  // loader; before that, a missing loader throws.
  if (!state.custom_tasks) {
    SceneLoader* loader = scene_loader();
    if (loader == nullptr) throw std::logic_error("no scene loader to host a task");
    SceneNode& node = loader->engine().CreateNode("custom tasks");
    node.KeepAcrossSceneLoads();
    state.custom_tasks = &node.AddComponent<CustomTasks>();
  }
  return state.custom_tasks->StartTask(std::move(task));
}

void SceneLoader::ShowCanvasesUnder(SceneNode& node) {
  ui::WorldPanels* panels = Shared().panels.get();
  if (panels == nullptr) return;
  // Inactive canvases are added too, so one that is switched on later is already known to the
  // panels.
  for (ui::Canvas* canvas : node.GetComponentsInChildren<ui::Canvas>(/*include_inactive=*/true)) panels->Add(*canvas);
}

SceneNode* SceneLoader::ShowPanel(const std::string& template_path, Vec3 position, Quat rotation) {
  SceneLoader* loader = scene_loader();
  GameTemplates* templates = game_templates();
  if (loader == nullptr) return nullptr;
  Engine& engine = loader->engine();
  // Declared outside the try block so that the handler can remove a half-made panel.
  SceneNode* panel = nullptr;
  try {
    panel = &engine.Instantiate(engine.resources().LoadTemplate(template_path));
    panel->set_position(position);
    panel->set_rotation(rotation);
    ShowCanvasesUnder(*panel);
    // A scene's own pointer (the picker's) stays with its scene; one made
    // for panels goes with the last of them.
    ControllersDialog* pointer = ControllersDialog::Find();
    // A pointer made for an earlier panel is tied to this one as well: panel A makes it, panel B
    // finds it and joins, and it stays until both are gone.
    bool for_panels = pointer != nullptr && pointer->came_with_panels();
    if (pointer == nullptr && templates != nullptr && !templates->eventSystemTemplate.empty()) {
      for_panels = true;
      SceneNode& made = engine.Instantiate(engine.resources().LoadTemplate(templates->eventSystemTemplate));
      const std::vector<ControllersDialog*> found = made.GetComponentsInChildren<ControllersDialog>(true);
      pointer = found.empty() ? nullptr : found.front();
      if (pointer == nullptr) {
        // The handler below destroys only the panel, so the node without a pointer has to go here.
        // The throw then takes the panel away too, as it could not be pointed at.
        made.Destroy();
        throw std::runtime_error(templates->eventSystemTemplate + " has no ControllersDialog");
      }
    }
    if (pointer != nullptr && for_panels) pointer->ComeWith(*panel);
  } catch (const std::exception& error) {
    if (panel != nullptr) panel->Destroy();
    Log::Error("the panel " + template_path + " cannot be shown: " + error.what());
    return nullptr;
  }
  return panel;
}

SceneNode* SceneLoader::MakeTutorialText(int number, SceneNode& parent) {
  GameTemplates* templates = game_templates();
  // Numbers count from 0: with five texts, 0 to 4 are valid, and -1 or 5 gives none.
  if (templates == nullptr || number < 0 || static_cast<size_t>(number) >= templates->tutorials.size()) return nullptr;
  Engine& engine = parent.engine();
  try {
    SceneNode& text =
        engine.Instantiate(engine.resources().LoadTemplate(templates->tutorials[static_cast<size_t>(number)]), &parent);
    ShowCanvasesUnder(text);
    return &text;
  } catch (const std::exception& error) {
    Log::Error("tutorial text " + std::to_string(number) + " cannot be shown: " + error.what());
    return nullptr;
  }
}

// ---------------------------------------------------------------- sound, passthrough

void SceneLoader::ChangedPassthroughLevel() {
  // The stored level is how much of the room shows, so alpha is its complement: 0.25 gives 0.75. A
  // level of 0.005 gives 0.995, above the 0.99 limit, and the camera stays off; 0.02 gives 0.98
  // and turns it on.
  const float alpha = 1 - Level::GetLocalFile().passthrough_volume;
  if (Renderer* r = renderer()) r->globals().SetFloat(kPassthroughAlpha, alpha);
  if (!Ombrell::has_engine()) return;
  // The shader value above is set for any headset or none; a manager of another type fails this
  // cast and is left alone.
  if (auto* headset = dynamic_cast<Ombrell_OculusVRManager*>(&Ombrell::GetOmbrellVRManager())) {
    headset->SetPassthrough(alpha <= 0.99f);
  }
}

void SceneLoader::ReduceMusicVolume(float fraction) { SceneMusic::ReduceMusicVolume(fraction); }

void SceneLoader::RestoreMusicVolume() {
  // The fade needs a component to run on, so without a loader nothing happens and the reduction
  // stays in force.
  if (SceneLoader* loader = scene_loader()) SceneMusic::RestoreMusicVolume(*loader);
}

void SceneLoader::ChangedMusicVolume() { SceneMusic::ChangedMusicVolume(); }

void SceneLoader::Play2D(std::string_view name) { Play3D(name, Vec3(0), 0.0f, 0.0f); }

void SceneLoader::Play3D(std::string_view name, Vec3 position, float spatial_blend, float delay) {
  SoundEffects* effects = Shared().sound_effects.get();
  if (effects == nullptr) return;
  // Read again for each sound, so a changed setting applies from the next one played.
  effects->effects_volume = Level::GetLocalFile().effects_volume;
  effects->Play3D(name, position, spatial_blend, delay);
}

}  // namespace quillmar
