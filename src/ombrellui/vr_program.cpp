/*
 * Runs a VR program from opening its display to writing its pictures. OpenDisplay builds the chain
 * of backends, the renderer and the engine; StartVr then hands these to Ombrell and gets a VR
 * manager ready or keeps its start-up error. Each Frame works out a duration, runs the engine
 * once, saves the pictures due and decides whether to go on. Finish reports the first picture that
 * could not be written. Teardown goes in the opposite direction, because the scene's components
 * and the library still need the renderer and engine while they end.
 */
#include "ombrellui/vr_program.h"

#include <signal.h>

#include <algorithm>
#include <cstdlib>

#include "engine/log.h"
#include "engine/render/png.h"
#include "engine/render/render_data.h"
#include "engine/ui/ui_components.h"
#include "ombrellui/desktop_simulator.h"
#include "ombrellui/ombrell.h"
#include "ombrellui/openxr_manager.h"
#include "ombrellui/scripted_manager.h"

namespace quillmar {

bool DisplayNamed() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
    const char* value = std::getenv(name);
    // A variable that is set but empty counts as not set.
    if (value != nullptr && value[0] != '\0') return true;
  }
  return false;
}

void CapturingBackend::Present() {
  // With capture off, last_frame keeps the picture of an earlier frame.
  if (capture) last_frame = ReadWindow(PixelFormat::Rgb8);
  inner_->Present();
}

double FramePacer::NextFrameSeconds() {
  if (!measured_) return kHeadlessFrameSeconds;
  const auto now = std::chrono::steady_clock::now();
  const double seconds = std::chrono::duration<double>(now - last_).count();
  last_ = now;
  // After a stall of 2 s the frame lasts 0.1 s. The other 1.9 s are dropped, not caught up, since
  // last_ has already moved to now.
  return std::clamp(seconds, 0.0, 0.1);
}

// --- Signals

namespace {

// A signal handler is a plain function without an object, so the callback and the saved handlers
// are static. They have room for one StopSignals at a time.
void (*stop_handler)() = nullptr;
struct sigaction old_int {};
struct sigaction old_term {};

void OnStopSignal(int) {
  if (stop_handler) stop_handler();
}

}  // namespace

StopSignals::StopSignals(void (*on_stop)()) {
  // Set before the handlers are installed, so a signal arriving at once already finds its
  // callback.
  stop_handler = on_stop;
  struct sigaction stop {};
  stop.sa_handler = OnStopSignal;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGINT, &stop, &old_int);
  sigaction(SIGTERM, &stop, &old_term);
}

StopSignals::~StopSignals() {
  // The previous handlers go back first; only then can the callback be cleared without a signal
  // being swallowed.
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGTERM, &old_term, nullptr);
  stop_handler = nullptr;
}

// --- The program

std::atomic<bool> VrProgram::stop_requested_{false};

VrProgram::VrProgram(VrProgramOptions options) : options_(std::move(options)) {
  if (!options_.gif.empty()) recorder_ = std::make_unique<GifRecorder>(options_.gif_every, options_.gif_size);
}

VrProgram::~VrProgram() {
  // No engine means OpenDisplay failed or was not called, so there is nothing to take apart by
  // hand.
  if (!engine_) return;
  // The panel and its camera were given to the renderer and leave it while it still exists.
  message_panel_.reset();
  if (message_camera_added_) renderer_->Remove(message_camera_);
  DetachHeadset();
  for (SceneNode* root : engine_->RootNodesAllScenes()) root->Destroy();
  engine_->RunFrame(0);  // ends the scene's components while the renderer is still there
  if (ombrell_started_) Ombrell::ResetForTests();
  engine_.reset();
}

void VrProgram::DetachHeadset() {
  if (headset_backend_) headset_backend_->Attach(nullptr);
}

std::optional<std::string> VrProgram::Start() {
  // StartVr uses the engine and renderer, which do not exist after a failed OpenDisplay.
  if (std::optional<std::string> problem = OpenDisplay()) return problem;
  StartVr();
  return std::nullopt;
}

std::optional<std::string> VrProgram::OpenDisplay() {
  std::unique_ptr<RenderBackend> backend;
  const bool desktop = options_.vr.kind == VrChoice::Kind::Desktop;
  // Only the desktop simulator fails without a display. The other choices fall through with no
  // backend and get the headless one below, as they do when the window cannot be created.
  if (!options_.headless && !DisplayNamed()) {
    if (desktop) return std::string("the desktop simulator needs a display");
    Log::Info("no display, drawing headless");
  } else if (!options_.headless) {
    try {
      WindowOptions window;
      window.size = options_.size;
      backend = CreateWindowBackend(window);
      display_available_ = true;
      window_ = true;
    } catch (const BackendError& error) {
      if (desktop) return std::string("the desktop simulator needs a display: ") + error.what();
      Log::Info(std::string("no window (") + error.what() + "), drawing headless");
    }
  }
  if (!backend) backend = CreateHeadlessBackend(options_.size);
  // A headset lends its eye images to the drawing; the window (or image)
  // stays the main view, a mirror of the centre eye.
  desktop_backend_ = std::move(backend);
  headset_backend_ = std::make_unique<HeadsetBackend>(*desktop_backend_);
  // Each backend wraps the one made before it, so the inner ones must outlive the outer ones.
  backend_ = std::make_unique<CapturingBackend>(*headset_backend_);
  backend_->capture = !options_.screenshot.empty();
  renderer_ = std::make_unique<Renderer>(*backend_);
  const AudioOutput audio = options_.audio.value_or(window_ ? AudioOutput::Device : AudioOutput::Null);
  engine_ = std::make_unique<Engine>(
      EngineOptions{.data_root = options_.data_root, .data_dir = options_.data_dir, .audio = {.output = audio}});
  scene_renderer_ = std::make_unique<SceneRenderer>(*renderer_);
  engine_->set_renderer(scene_renderer_.get());
  RegisterRenderData(*engine_, *renderer_);
  if (!engine_->component_types().Find("Canvas")) ui::RegisterUiComponents(engine_->component_types());
  // The pacer starts out as a headless one; whether to measure time is known only now that the
  // window was tried.
  pacer_ = FramePacer(window_);
  return std::nullopt;
}

void VrProgram::StartVr(Ombrell::ManagerFactory make) {
  // The engine, renderer and factory must be in place before GetStartupErrorMessage, the first
  // call here that needs a manager.
  Ombrell::SetEngine(*engine_);
  Ombrell::SetRenderer(renderer_.get());
  ombrell_started_ = true;
  if (make) {
    Ombrell::SetManagerFactory(std::move(make));
  } else {
    Ombrell::SetManagerFactory(MakeVrManagerFactory(options_.vr, display_available_, headset_backend_.get()));
  }
  startup_error_ = Ombrell::GetStartupErrorMessage();
  if (!startup_error_) PrepareManager();
  // The time spent loading and starting is not counted as part of the first frame.
  pacer_.Restart();
}

void VrProgram::PrepareManager() {
  OmbrellVRManager& manager = Ombrell::GetOmbrellVRManager();
  Ombrell::_EnsureStarted();
  // The desktop simulator is tested first, as it can also pass the cast to ScriptedVRManager;
  // Frame tells the two apart as well.
  if (auto* simulator = dynamic_cast<DesktopVRManager*>(&manager)) {
    simulator->ShowKeyMapOn(*renderer_);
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
  // Runs after the replay's camera is added, so that one is covered too. Offscreen cameras keep
  // their own clear mode.
  for (Camera* camera : Ombrell::GetAllCameras()) {
    if (camera->target.kind != CameraTarget::Kind::Offscreen) camera->clear = ClearMode::Sky;
  }
}

void VrProgram::ShowMessage(const std::string& title, const std::string& message) {
  message_camera_.clear = ClearMode::SolidColor;
  message_camera_.clear_color = Color(0.02f, 0.02f, 0.04f, 1);
  message_camera_.near_plane = 0.05f;
  if (!message_camera_added_) renderer_->Add(message_camera_);
  message_camera_added_ = true;
  SceneNode& view = engine_->CreateNode("message view");
  view.KeepAcrossSceneLoads();
  message_panel_ = std::make_unique<ViewTextPanel>(*renderer_, view, message_camera_.field_of_view);
  message_panel_->SetTexts(title, {message}, 22);
  message_panel_->Show(true);
  message_camera_.position = view.position();
  message_camera_.rotation = view.rotation();
}

bool VrProgram::Frame() {
  if (stop_requested_.load()) return false;
  // Checked before drawing, so a limit of 0 ends the program without a frame.
  if (options_.frames && frame_count_ >= *options_.frames) return false;
  if (window_ && !backend_->PollEvents()) return false;
  // Null after a start-up error: the casts below then give null too, and frames go on with the
  // pacer's time to show the message.
  OmbrellVRManager* manager = ombrell_started_ && !startup_error_ ? &Ombrell::GetOmbrellVRManager() : nullptr;
  double seconds = pacer_.NextFrameSeconds();
  // A headset paces the frames: the game moves on by its display period,
  // the time the frame will be seen, not by what the last one took.
  if (auto* headset = dynamic_cast<Ombrell_OculusVRManager*>(manager)) {
    if (const std::optional<double> period = headset->display_period_seconds()) seconds = std::min(*period, 0.1);
  }
  // frame_count_ rises only after RunFrame, so the frame about to run is frame_count_ + 1: the
  // first is 1. Capture has to be decided here, before the picture is shown and gone.
  const auto picture_at = options_.pictures_at.find(frame_count_ + 1);
  const bool wanted = picture_at != options_.pictures_at.end();
  const bool recorded = recorder_ && recorder_->Records(frame_count_ + 1);
  backend_->capture = wanted || recorded || !options_.screenshot.empty();
  engine_->RunFrame(SecondsToTicks(seconds));
  ++frame_count_;
  if (wanted) {
    std::string error;
    // A failed picture does not stop the program; the first error is kept for Finish.
    if (!WritePng(backend_->last_frame, picture_at->second, &error) && picture_error_.empty()) picture_error_ = error;
  }
  // The recorder hears of every frame and its duration, also those it does not record, when
  // last_frame may be an older picture.
  if (recorder_) recorder_->Shown(frame_count_, seconds, backend_->last_frame);
  // A script ends the program once its last frame is shown; the desktop
  // simulator has no script and plays until the window closes.
  if (auto* scripted = dynamic_cast<ScriptedVRManager*>(manager);
      scripted != nullptr && dynamic_cast<DesktopVRManager*>(manager) == nullptr && scripted->finished()) {
    return false;
  }
  // The headset's runtime ends the program (the player quit from the
  // system menu, the headset is switched off); its session is already gone.
  if (auto* headset = dynamic_cast<Ombrell_OculusVRManager*>(manager); headset != nullptr && headset->exit_requested()) {
    Log::Info("the headset asked the program to exit");
    return false;
  }
  return true;
}

const Image& VrProgram::last_picture() const { return backend_->last_frame; }

bool VrProgram::Finish(std::string* error) {
  if (!engine_) return true;
  // Whatever else fails, every file that can be written is.
  std::string first = picture_error_;
  // why is taken by reference, so the text a failing write puts there is what keep reads. Later
  // failures do not replace the first.
  const auto keep = [&first](bool written, const std::string& why) {
    if (!written && first.empty()) first = why;
  };
  if (!options_.screenshot.empty()) {
    std::string why = "no frame was drawn for the screenshot";
    keep(backend_->last_frame.width() > 0 && WritePng(backend_->last_frame, options_.screenshot, &why), why);
  }
  if (recorder_) {
    std::string why;
    keep(recorder_->Write(options_.gif, &why), why);
  }
  if (!first.empty() && error) *error = first;
  return first.empty();
}

}  // namespace quillmar
