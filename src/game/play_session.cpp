#include "game/play_session.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <ostream>
#include <thread>

#include "engine/log.h"
#include "engine/render/png.h"
#include "engine/render/render_data.h"
#include "world/game_display.h"
#include "game/play_level.h"
#include "game/tool_box_hookup.h"
#include "levels/level.h"
#include "levels/plain_text.h"
#include "levels/store.h"
#include "ombrellui/controller.h"
#include "ombrellui/desktop_simulator.h"
#include "ombrellui/missing_manager.h"
#include "ombrellui/ombrell.h"
#include "ombrellui/openxr_manager.h"
#include "ombrellui/scripted_manager.h"
#include "tools/tool_components.h"

namespace quillmar {

std::atomic<bool> PlaySession::stop_requested_{false};

PlaySession::PlaySession(PlayOptions options) : options_(std::move(options)) {
  if (options_.resources.empty()) options_.resources = DefaultResourcesDir();
}

PlaySession::~PlaySession() {
  if (engine_) {
    if (pointer_callback_ != 0) engine_->before_render().Remove(pointer_callback_);
    message_panel_.reset();
    if (message_camera_added_) renderer_->Remove(message_camera_);
    // The headset is shown nothing of the world being taken apart: its last
    // picture stays the game's last frame.
    headset_backend_->Attach(nullptr);
    for (World* world : engine_->FindComponentsOfType<World>(/*include_inactive=*/true)) world->node().Destroy();
    RemoveTools(*engine_);
    engine_->RunFrame(0);  // ends the Worlds and the tools while the renderer is still there
    ResetToolStatics();
    if (ombrell_started_) Ombrell::ResetForTests();
    World::services.play_3d = nullptr;
    sound_effects_.reset();
    engine_.reset();
  }
  World::ResetStatics();
}

int PlaySession::Run(std::ostream& out, std::ostream& err) {
  if (const std::optional<std::string> problem = Start()) {
    err << "quillmar play: " << *problem << "\n";
    return 1;
  }
  if (const std::optional<std::string> message = StartupErrorMessage()) {
    err << *message << "\n";
    // In a window until it is closed; a headless picture once, if asked for.
    if (window_) {
      ShowMessage(*message);
      while (Frame()) {
      }
    } else if (!options_.screenshot.empty()) {
      ShowMessage(*message);
      Frame();
    }
    std::string error;
    if (!Finish(&error)) err << "quillmar play: " << error << "\n";
    return 1;
  }
  // The title may come from another player: the terminal gets it as text.
  const std::string& name = World::level_file->title.empty() ? World::level_file->codename : World::level_file->title;
  out << "playing " << PrintableText(name, kMaxShownTextChars)
      << (window_ ? " in a window" : " headless") << std::endl;
  while (Frame()) {
  }
  std::string error;
  if (!Finish(&error)) {
    err << "quillmar play: " << error << "\n";
    return 1;
  }
  if (run_started_) out << "ended at cycle " << cycle_ << "\n";
  return 0;
}

std::optional<std::string> PlaySession::Start() {
  bool display_available = false;
  std::unique_ptr<RenderBackend> backend;
  if (!options_.headless && !DisplayNamed()) {
    if (options_.vr.kind == VrChoice::Kind::Desktop) return std::string("the desktop simulator needs a display");
    Log::Info("no display, drawing headless");
  } else if (!options_.headless) {
    try {
      WindowOptions window;
      window.size = options_.size;
      backend = CreateWindowBackend(window);
      display_available = true;
      window_ = true;
    } catch (const BackendError& error) {
      if (options_.vr.kind == VrChoice::Kind::Desktop) {
        return std::string("the desktop simulator needs a display: ") + error.what();
      }
      Log::Info(std::string("no window (") + error.what() + "), drawing headless");
    }
  }
  if (!backend) backend = CreateHeadlessBackend(options_.size);
  // A headset lends its eye images to the drawing; the window (or image)
  // stays the main view, a mirror of the centre eye.
  desktop_backend_ = std::move(backend);
  headset_backend_ = std::make_unique<HeadsetBackend>(*desktop_backend_);
  backend_ = std::make_unique<CapturingBackend>(*headset_backend_);
  backend_->capture = !options_.screenshot.empty();
  renderer_ = std::make_unique<Renderer>(*backend_);
  engine_ = std::make_unique<Engine>(EngineOptions{
      .data_root = options_.resources,
      .data_dir = Level::Settings().data_dir,
      .audio = {.output = window_ ? AudioOutput::Device : AudioOutput::Null}});
  scene_renderer_ = std::make_unique<SceneRenderer>(*renderer_);
  engine_->set_renderer(scene_renderer_.get());
  RegisterRenderData(*engine_, *renderer_);
  GameDisplay display = PrepareGameDisplay(*engine_, *renderer_, options_.resources);
  templates_ = std::move(display.templates);
  sound_effects_ = std::move(display.sound_effects);
  World::services.save_single_model = [this](bool remain_valid) { SaveSingleModel(remain_valid); };

  if (std::optional<std::string> problem = OpenLevel()) return problem;
  // The sky's scene replaces the current one at the end of a frame; what
  // the VR manager makes is kept across it, the World is made after it.
  World::StartLoadingBackgroundScene();
  engine_->RunFrame(0);

  Ombrell::SetEngine(*engine_);
  Ombrell::SetRenderer(renderer_.get());
  ombrell_started_ = true;
  Ombrell::SetManagerFactory(MakeVrManagerFactory(options_.vr, display_available, headset_backend_.get()));
  startup_error_ = Ombrell::GetStartupErrorMessage();
  if (startup_error_) return std::nullopt;
  OpenVr();
  PlaceWorld();
  InstallTools(*engine_, *templates_);
  PrepareView();
  // The level's first Geometry is computed in the background; the game
  // starts once it is there, so a replay meets the same factory at the same
  // frame every run.
  const auto deadline = std::chrono::steady_clock::now() + kLoadTimeout;
  while (!World::current->FinishedLoading()) {
    if (std::chrono::steady_clock::now() > deadline) return std::string("the level took too long to load");
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  pacer_ = FramePacer(window_);
  return std::nullopt;
}

std::optional<std::string> PlaySession::StartupErrorMessage() const { return startup_error_; }

std::optional<std::string> PlaySession::OpenLevel() {
  std::variant<PlayLevel, std::string> opened = OpenPlayLevel(options_.level, options_.solution, options_.slot);
  if (auto* problem = std::get_if<std::string>(&opened)) return *problem;
  PlayLevel& level = std::get<PlayLevel>(opened);
  World::OpenLevel(std::move(level.level_file), std::move(level.solution_file), std::move(level.model_base),
                   std::move(level.model));
  return std::nullopt;
}

void PlaySession::OpenVr() {
  OmbrellVRManager& manager = Ombrell::GetOmbrellVRManager();
  Ombrell::_EnsureStarted();
  auto* desktop = dynamic_cast<DesktopVRManager*>(&manager);
  if (desktop != nullptr) {
    desktop->ShowKeyMapOn(*renderer_);
  } else if (auto* scripted = dynamic_cast<ScriptedVRManager*>(&manager)) {
    ShowControllerBoxes(*engine_, *scripted);
    // A replay is seen from its scripted head.
    if (Ombrell::GetAllCameras().empty()) {
      if (SceneNode* head = Ombrell::GetHeadTransform()) {
        CameraComponent& eye = head->AddComponent<CameraComponent>();
        eye.camera.near_plane = 0.05f;
        eye.camera.far_plane = 1000;
        eye.camera.clear = ClearMode::Sky;
      }
    }
  }
  // After the manager's own: the controllers have this frame's poses.
  pointer_callback_ = engine_->before_render().Add([this] { FeedPointers(); });
}

void PlaySession::PlaceWorld() {
  World& world = World::ReloadWorld();
  SceneNode& node = world.node();
  node.set_local_scale(Vec3(kWorldScale));
  // The level's centre one metre above the floor, in front of the player.
  const Vec3 center = node.TransformPoint(World::model_base->LocateCenter());
  node.set_position(Vec3(0 - center.x, 1 - center.y, 0 - center.z));
  // The grip gesture would glide the World back to where it held it.
  if (ScalerRotater* gesture = InstalledScalerRotater()) gesture->PlaceAtTarget();
}

void PlaySession::PrepareView() {
  for (Camera* camera : Ombrell::GetAllCameras()) {
    if (camera->target.kind != CameraTarget::Kind::Offscreen) camera->clear = ClearMode::Sky;
  }
  if (auto* desktop = dynamic_cast<DesktopVRManager*>(&Ombrell::GetOmbrellVRManager())) {
    // Back from the factory and a little above, looking down at its centre.
    Int3 min, max;
    World::MakeInitialModel().LocatePreviewBounds(min, max);
    const float size = glm::length(Vec3(max.x - min.x, max.y - min.y, max.z - min.z)) * kWorldScale;
    const float distance = std::max(0.5f, size * 1.1f);
    const float pitch = 25.0f;
    desktop->PlaceHead(Vec3(0, 1 + distance * std::sin(glm::radians(pitch)),
                            -distance * std::cos(glm::radians(pitch))),
                       pitch, 0);
  }
}

void PlaySession::FeedPointers() {
  World* world = World::current.get();
  if (SceneNode* head = Ombrell::GetHeadTransform()) {
    World::head.position = head->position();
    World::head.forward = head->forward();
  }
  if (world == nullptr) return;
  world->pointers.clear();
  for (Controller* controller : Ombrell::GetControllers()) {
    if (controller == nullptr) continue;
    world->pointers.push_back(
        {controller->index(), controller->active_and_enabled() && controller->isReady(), controller->position()});
  }
  world->tool_menu_open = ToolMenuOpen();
}

bool PlaySession::Frame() {
  if (stop_requested_.load()) return false;
  if (options_.frames && frame_count_ >= *options_.frames) return false;
  if (window_ && !backend_->PollEvents()) return false;
  const double seconds = pacer_.NextFrameSeconds();
  AdvanceRun(seconds);
  engine_->RunFrame(SecondsToTicks(seconds));
  ++frame_count_;
  // A script ends the game once its last frame is shown; the desktop
  // simulator has no script and plays until the window closes.
  OmbrellVRManager* manager = ombrell_started_ && !startup_error_ ? &Ombrell::GetOmbrellVRManager() : nullptr;
  if (auto* scripted = dynamic_cast<ScriptedVRManager*>(manager);
      scripted != nullptr && dynamic_cast<DesktopVRManager*>(manager) == nullptr && scripted->finished()) {
    return false;
  }
  // The headset's runtime ends the game (the player quit from the system
  // menu, the headset is switched off); its session is already gone.
  if (auto* headset = dynamic_cast<Ombrell_OculusVRManager*>(manager); headset != nullptr && headset->exit_requested()) {
    Log::Info("the headset asked the game to exit");
    return false;
  }
  return true;
}

void PlaySession::AdvanceRun(double seconds) {
  if (!options_.run || startup_error_) return;
  World* world = World::current.get();
  if (world == nullptr) return;
  if (!run_started_) {
    if (!world->display_prepared() || !world->FinishedLoading()) return;
    running_ = world->StartPlaying();
    world->UpdateBlocks(running_, false);
    run_started_ = true;
    return;
  }
  if (run_over_) return;
  cycle_clock_ += seconds * options_.cycles_per_second;
  while (cycle_clock_ >= 1) {
    cycle_clock_ -= 1;
    try {
      running_ = Geometry::ComputeNextStep(*running_);
    } catch (const std::exception& error) {
      // The factory stops where it is; the game goes on.
      Log::Error("cycle " + std::to_string(cycle_ + 1) + " could not be computed: " + error.what());
      run_over_ = true;
      break;
    }
    ++cycle_;
    world->UpdateBlocks(running_, /*show_effects=*/true);
    world->PlayGeometrySounds(*running_);
    if (running_->is_invalid || running_->ValidCompleteSolution()) {
      run_over_ = true;
      cycle_clock_ = 1;
      Log::Info(std::string(running_->is_invalid ? "a wrong product arrived" : "solved") + " at cycle " +
                std::to_string(cycle_));
      break;
    }
  }
  // Between two cycles the blocks are drawn on their way.
  world->SetShiftTime(static_cast<float>(std::min(cycle_clock_, 1.0) - 1.0));
}

void PlaySession::ShowMessage(const std::string& message) {
  // The missing manager has no cameras: a camera of the session's own.
  message_camera_.clear = ClearMode::SolidColor;
  message_camera_.clear_color = Color(0.02f, 0.02f, 0.04f, 1);
  message_camera_.near_plane = 0.05f;
  renderer_->Add(message_camera_);
  message_camera_added_ = true;
  SceneNode& view = engine_->CreateNode("message view");
  view.KeepAcrossSceneLoads();
  message_panel_ = std::make_unique<ViewTextPanel>(*renderer_, view, message_camera_.field_of_view);
  message_panel_->SetTexts("Quillmar", {message}, 22);
  message_panel_->Show(true);
  message_camera_.position = view.position();
  message_camera_.rotation = view.rotation();
}

void PlaySession::SaveSingleModel(bool solutions_remain_valid) {
  if (!World::level_file || !World::model) return;
  if (World::IsInLevelEditor()) {
    World::model_base->Serialize(*World::level_file, /*auto_recenter=*/false);
    Level::SaveCustomLevelFromEditor(*World::level_file);
    if (!solutions_remain_valid) Level::RemoveAllSolvedMarks(*World::level_file);
    return;
  }
  if (!World::solution_file) return;
  World::model->Serialize(*World::solution_file, /*auto_recenter=*/false);
  if (!solutions_remain_valid) World::solution_file->solved_cycles = 0;
  Level::SaveSolution(*World::solution_file);
}

const Image& PlaySession::last_frame() const { return backend_->last_frame; }

bool PlaySession::Finish(std::string* error) {
  if (!engine_) return true;
  if (!startup_error_) {
    // A block carried at the end goes back first: it is out of the model.
    CancelToolInUse();
    World::SaveModelChanges();
  }
  if (!options_.screenshot.empty()) {
    if (backend_->last_frame.width() == 0) {
      if (error) *error = "no frame was drawn for the screenshot";
      return false;
    }
    if (!WritePng(backend_->last_frame, options_.screenshot, error)) return false;
  }
  return true;
}

}  // namespace quillmar
