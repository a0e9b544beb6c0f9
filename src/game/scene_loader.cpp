#include "game/scene_loader.h"

#include <cmath>
#include <exception>
#include <utility>

#include <glm/gtc/quaternion.hpp>

#include "engine/engine.h"
#include "engine/event_log.h"
#include "engine/log.h"
#include "engine/ui/canvas.h"
#include "game/cmd_play.h"
#include "game/scene_music.h"
#include "game/scene_setup.h"
#include "game/screen_log.h"
#include "levels/level.h"
#include "ombrellui/controller.h"
#include "ombrellui/ombrell.h"
#include "ombrellui/openxr_manager.h"
#include "tools/tool_components.h"
#include "tools/tool_hooks.h"
#include "tools/tool_selection_ui.h"

namespace quillmar {

namespace {

// The tool box of the tools library, when the box on display is one (the
// speed box is a box of commands of the game's own).
ToolSelectionUI* ToolBoxOf(SceneNode& box) { return box.GetComponent<ToolSelectionUI>(); }

}  // namespace

GameHooks SceneLoader::ToolBoxHooks() {
  GameHooks tool_box;
  tool_box.tool_box_created = [](SceneNode& box, bool deselect) {
    if (ToolSelectionUI* tools = ToolBoxOf(box)) tools->deselect_any_tool = deselect;
  };
  tool_box.tools_activated = [](SceneNode& box) {
    const ToolSelectionUI* tools = ToolBoxOf(box);
    return tools == nullptr || tools->tools_activated();
  };
  tool_box.set_initial_shift = [](SceneNode& box, Vec3 shift) {
    if (ToolSelectionUI* tools = ToolBoxOf(box)) tools->initialShift = shift;
  };
  tool_box.animate_fade_out = [](SceneNode& box, Vec3 movement) {
    if (ToolSelectionUI* tools = ToolBoxOf(box)) tools->AnimateFadeOutToolSelection(movement);
  };
  tool_box.tools_update = [](std::span<Controller* const> controllers) {
    SceneNode* box = tsel_ui();
    if (ToolSelectionUI* tools = box != nullptr ? ToolBoxOf(*box) : nullptr) tools->ControllersUpdate(controllers);
  };
  return tool_box;
}

GameHooks SceneLoader::hooks = SceneLoader::ToolBoxHooks();

bool SceneLoader::ToolMenuOpen() {
  SceneNode* box = tsel_ui();
  return box != nullptr && hooks.tools_activated && !hooks.tools_activated(*box);
}

namespace {

// What the loaders share across scenes and keep until the program ends.
struct LoaderState {
  SceneLoader::Setup setup;
  Ref<SceneLoader> scene_loader;
  std::unique_ptr<GameTemplates> templates;
  std::unique_ptr<SoundEffects> sound_effects;
  std::unique_ptr<ui::UiPainter> painter;
  std::unique_ptr<ui::WorldPanels> panels;
  Ref<SceneNode> tsel_ui;
  Ref<SceneNode> scaler_rotater;
  Ref<CustomTasks> custom_tasks;
};

LoaderState& State() {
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

void SceneLoader::Configure(Setup setup) { State().setup = std::move(setup); }

void SceneLoader::ResetStatics() {
  CmdPlay::ResetForTests();
  LoaderState& state = State();
  SceneMusic::ResetForTests();
  ScreenLog::ResetForTests();
  if (CustomTasks* host = state.custom_tasks.get()) host->node().Destroy();
  if (World::services.game_templates == state.templates.get()) {
    World::services.game_templates = nullptr;
    World::services.play_3d = nullptr;
  }
  state.panels.reset();
  state.painter.reset();
  state.sound_effects.reset();
  state.templates.reset();
  state = LoaderState();
  hooks = ToolBoxHooks();
  ResetToolStatics();
  std::lock_guard lock(Queue().oneshot_lock);
  Queue().oneshot_event.clear();
}

void SceneLoader::EndGame(Engine& engine) {
  CmdPlay::ResetForTests();  // a run under way ends first, quietly
  hooks = ToolBoxHooks();    // the parts plugged in go before the last frame
  for (World* world : engine.FindComponentsOfType<World>(/*include_inactive=*/true)) world->node().Destroy();
  for (ToolSelectionUI* box : engine.FindComponentsOfType<ToolSelectionUI>(/*include_inactive=*/true)) {
    box->node().Destroy();
  }
  engine.RunFrame(0);
  ResetStatics();
  World::ResetStatics();
}

SceneLoader* SceneLoader::scene_loader() { return State().scene_loader.get(); }
GameTemplates* SceneLoader::game_templates() { return State().templates.get(); }
SceneNode* SceneLoader::tsel_ui() { return State().tsel_ui.get(); }
SceneNode* SceneLoader::scaler_rotater() { return State().scaler_rotater.get(); }
Renderer* SceneLoader::renderer() { return State().setup.renderer; }

// ---------------------------------------------------------------- start-up

void SceneLoader::OnCreate() {
  LoaderState& state = State();
  state.scene_loader = this;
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
    // What the tools do is written to the game's events log.
    ToolHooks::events = &EventLog::Write;
  }
  SceneMusic::ClearForcedReduction();
}

void SceneLoader::Start() {
  EventLog::Write("scene_loaded", {{"name", engine().current_scene().name()}});
  for (SceneNode* root : engine().current_scene().RootNodes()) ShowCanvasesUnder(*root);
  if (loadingScreen) {
    if (Ombrell::has_engine()) Ombrell::_EnsureStarted();
    StartTask(ShowLogo());
    return;
  }
  if (hooks.start_controllers) hooks.start_controllers();
  if (Ombrell::has_engine()) {
    Controller::GlobalTracker(*this).onControllersUpdate.Add(
        [this](std::span<Controller* const> controllers) { DriveTools(controllers); });
  }
  OneShotEvent([loader = Ref<SceneLoader>(this)] {
    if (SceneLoader* self = loader.get()) SceneMusic::Check(*self, self->backgroundMusic, self->backgroundMusicVolume);
  });
  ChangedPassthroughLevel();
}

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
    logo->set_position(head->position() + 12.0f * direction - Vec3(0, 1, 0));
    logo->set_rotation(glm::quatLookAtLH(direction, Vec3(0, 1, 0)));
  }
  if (logo != nullptr) logo->SetActive(true);
  co_await WaitSeconds(0.2);
  if (State().setup.after_logo) {
    State().setup.after_logo();
  } else {
    engine().LoadScene("Intro");
  }
}

void SceneLoader::Update() { RunOneShotEvents(); }

void SceneLoader::DriveTools(std::span<Controller* const> controllers) {
  if (scaler_rotater() != nullptr && hooks.grip_update) hooks.grip_update(controllers);
  // While the tool-box menu is held open the tools receive nothing.
  SceneNode* box = tsel_ui();
  if (box != nullptr && hooks.tools_update && (!hooks.tools_activated || hooks.tools_activated(*box))) {
    hooks.tools_update(controllers);
  }
}

// ---------------------------------------------------------------- one-shot events

void SceneLoader::OneShotEvent(std::function<void()> action) {
  OneShotQueue& queue = Queue();
  std::lock_guard lock(queue.oneshot_lock);
  queue.oneshot_event.push_back(std::move(action));
}

void SceneLoader::RunOneShotEvents() {
  std::vector<std::function<void()>> taken;
  {
    OneShotQueue& queue = Queue();
    std::lock_guard lock(queue.oneshot_lock);
    taken.swap(queue.oneshot_event);
  }
  // Outside the lock: an action may queue more, for the next frame.
  for (const std::function<void()>& action : taken) {
    try {
      action();
    } catch (const std::exception& e) {
      Log::Exception(e);
    }
  }
}

// ---------------------------------------------------------------- tool box, grip, tasks

void SceneLoader::AddToolSelectionUI(const std::string& template_path, bool deselect) {
  LoaderState& state = State();
  if (SceneNode* old = state.tsel_ui.get()) {
    old->Destroy();
    state.tsel_ui = nullptr;
    OneShotEvent([template_path, deselect] { AddToolSelectionUI(template_path, deselect); });
    return;
  }
  SceneLoader* loader = scene_loader();
  if (loader == nullptr || template_path.empty()) return;
  Engine& engine = loader->engine();
  SceneNode* box = nullptr;
  try {
    const Template made = engine.resources().LoadTemplate(template_path);
    if (made.root->GetComponent<ToolSelectionUI>() != nullptr) {
      // A box of the tools library checks its entries and draws its own label.
      box = &CreateToolSelectionUI(engine, template_path).node();
    } else {
      box = &engine.Instantiate(made);
      ShowCanvasesUnder(*box);
    }
  } catch (const std::exception& error) {
    Log::Error("the tool box " + template_path + " cannot be shown: " + error.what());
    return;
  }
  state.tsel_ui = box;
  if (hooks.tool_box_created) hooks.tool_box_created(*box, deselect);
}

void SceneLoader::AddScalerRotater() {
  LoaderState& state = State();
  SceneLoader* loader = scene_loader();
  if (state.scaler_rotater || loader == nullptr || !hooks.make_scaler_rotater) return;
  SceneNode& node = loader->engine().CreateNode("Scaler Rotater");
  hooks.make_scaler_rotater(node);
  state.scaler_rotater = &node;
}

TaskHandle SceneLoader::StartCustomTask(FrameTask task) {
  LoaderState& state = State();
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
  ui::WorldPanels* panels = State().panels.get();
  if (panels == nullptr) return;
  for (ui::Canvas* canvas : node.GetComponentsInChildren<ui::Canvas>(/*include_inactive=*/true)) panels->Add(*canvas);
}

// ---------------------------------------------------------------- sound, passthrough

void SceneLoader::ChangedPassthroughLevel() {
  const float alpha = 1 - Level::GetLocalFile().passthrough_volume;
  if (Renderer* r = renderer()) r->globals().SetFloat(kPassthroughAlpha, alpha);
  if (!Ombrell::has_engine()) return;
  if (auto* headset = dynamic_cast<Ombrell_OculusVRManager*>(&Ombrell::GetOmbrellVRManager())) {
    headset->SetPassthrough(alpha <= 0.99f);
  }
}

void SceneLoader::ReduceMusicVolume(float fraction) { SceneMusic::ReduceMusicVolume(fraction); }

void SceneLoader::RestoreMusicVolume() {
  if (SceneLoader* loader = scene_loader()) SceneMusic::RestoreMusicVolume(*loader);
}

void SceneLoader::ChangedMusicVolume() { SceneMusic::ChangedMusicVolume(); }

void SceneLoader::Play2D(std::string_view name) { Play3D(name, Vec3(0), 0.0f, 0.0f); }

void SceneLoader::Play3D(std::string_view name, Vec3 position, float spatial_blend, float delay) {
  SoundEffects* effects = State().sound_effects.get();
  if (effects == nullptr) return;
  effects->effects_volume = Level::GetLocalFile().effects_volume;
  effects->Play3D(name, position, spatial_blend, delay);
}

}  // namespace quillmar
