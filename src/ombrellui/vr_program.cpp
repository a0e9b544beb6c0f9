#include "ombrellui/vr_program.h"

#include <algorithm>
#include <cstdlib>

#include "engine/log.h"
#include "engine/render/image.h"
#include "engine/render/png.h"
#include "engine/render/render_data.h"
#include "ombrellui/desktop_simulator.h"
#include "ombrellui/ombrell.h"
#include "ombrellui/openxr_manager.h"
#include "ombrellui/scripted_manager.h"

namespace quillmar {

std::atomic<bool> VrProgram::stop_requested_{false};

// The backend the program draws with, keeping the picture of each finished
// frame when a screenshot is asked for: a window's back buffer is undefined
// once shown, so the picture is read just before.
class VrProgram::CapturingBackend : public RenderBackend {
 public:
  explicit CapturingBackend(RenderBackend& inner) : inner_(&inner) {}

  bool capture = false;
  Image last_frame;

  std::string_view name() const override { return inner_->name(); }
  SurfaceSize window_size() const override { return inner_->window_size(); }
  void BindWindowFramebuffer() override { inner_->BindWindowFramebuffer(); }
  int eye_count() const override { return inner_->eye_count(); }
  SurfaceSize eye_size(int eye) const override { return inner_->eye_size(eye); }
  void BindEyeFramebuffer(int eye) override { inner_->BindEyeFramebuffer(eye); }
  Image ReadEye(int eye, PixelFormat format) override { return inner_->ReadEye(eye, format); }
  bool PollEvents() override { return inner_->PollEvents(); }
  void BeginFrame() override { inner_->BeginFrame(); }
  void Present() override {
    if (capture) last_frame = ReadWindow(PixelFormat::Rgb8);
    inner_->Present();
  }

 private:
  RenderBackend* inner_;
};

namespace {

// SDL opens a window with no display at all (its off-screen driver), which
// nobody would see: a window needs an X or Wayland display, or a video
// driver asked for by name.
bool DisplayNamed() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && value[0] != '\0') return true;
  }
  return false;
}

}  // namespace

VrProgram::VrProgram(VrProgramOptions options) : options_(std::move(options)) {}

VrProgram::~VrProgram() {
  if (!engine_) return;
  message_panel_.reset();
  if (message_camera_added_) renderer_->Remove(message_camera_);
  DetachHeadset();
  engine_->RunFrame(0);  // ends what was destroyed while the renderer is still there
  if (ombrell_started_) Ombrell::ResetForTests();
  engine_.reset();
}

void VrProgram::DetachHeadset() {
  if (headset_backend_) headset_backend_->Attach(nullptr);
}

std::optional<std::string> VrProgram::Open() {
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
  const AudioOutput audio = options_.audio.value_or(window_ ? AudioOutput::Device : AudioOutput::Null);
  engine_ = std::make_unique<Engine>(
      EngineOptions{.data_root = options_.data_root, .data_dir = options_.data_dir, .audio = {.output = audio}});
  scene_renderer_ = std::make_unique<SceneRenderer>(*renderer_);
  engine_->set_renderer(scene_renderer_.get());
  RegisterRenderData(*engine_, *renderer_);
  display_available_ = display_available;
  return std::nullopt;
}

void VrProgram::StartVr(Ombrell::ManagerFactory make) {
  Ombrell::SetEngine(*engine_);
  ombrell_started_ = true;
  if (make) {
    Ombrell::SetManagerFactory(std::move(make));
  } else {
    Ombrell::SetManagerFactory(MakeVrManagerFactory(options_.vr, display_available_, headset_backend_.get()));
  }
  startup_error_ = Ombrell::GetStartupErrorMessage();
  if (!startup_error_) PrepareManager();
  last_frame_ = std::chrono::steady_clock::now();
}

void VrProgram::PrepareManager() {
  OmbrellVRManager& manager = Ombrell::GetOmbrellVRManager();
  Ombrell::_EnsureStarted();
  if (auto* desktop = dynamic_cast<DesktopVRManager*>(&manager)) {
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

double VrProgram::NextFrameSeconds() {
  if (!window_) return kHeadlessFrameSeconds;
  const auto now = std::chrono::steady_clock::now();
  const double seconds = std::chrono::duration<double>(now - last_frame_).count();
  last_frame_ = now;
  // A stall (a dragged window, a breakpoint) is not a jump in the game.
  return std::clamp(seconds, 0.0, 0.1);
}

bool VrProgram::Frame() {
  if (stop_requested_.load()) return false;
  if (options_.frames && frame_count_ >= *options_.frames) return false;
  if (window_ && !backend_->PollEvents()) return false;
  engine_->RunFrame(SecondsToTicks(NextFrameSeconds()));
  ++frame_count_;
  // A script ends the program once its last frame is shown; the desktop
  // simulator has no script and plays until the window closes.
  OmbrellVRManager* manager = ombrell_started_ && !startup_error_ ? &Ombrell::GetOmbrellVRManager() : nullptr;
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
  if (!engine_ || options_.screenshot.empty()) return true;
  if (backend_->last_frame.width() == 0) {
    if (error) *error = "no frame was drawn for the screenshot";
    return false;
  }
  return WritePng(backend_->last_frame, options_.screenshot, error);
}

// ---------------------------------------------------------------- signals

namespace {

void StopOnSignal(int) { VrProgram::RequestStop(); }

}  // namespace

StopSignals::StopSignals() {
  struct sigaction stop {};
  stop.sa_handler = StopOnSignal;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGINT, &stop, &old_int_);
  sigaction(SIGTERM, &stop, &old_term_);
}

StopSignals::~StopSignals() {
  sigaction(SIGINT, &old_int_, nullptr);
  sigaction(SIGTERM, &old_term_, nullptr);
}

}  // namespace quillmar
