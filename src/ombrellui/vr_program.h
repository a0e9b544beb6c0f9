#pragma once

// The game-free start of a VR program: the window (or, headless or without
// a display, an off-screen picture), the renderer with the headset's eye
// images lent to it, the engine with the render data, the library on both
// (engine, renderer, the VR manager chosen once: headset, desktop
// simulator, controller script or the missing-headset message), the view of
// a scripted replay, the frame loop at the display's pace (a fixed sixtieth
// of a second headless, so a replay is the same every run), the picture of
// the last frame written as a PNG, and the end on a signal. The programs on
// it (quillmar play, quillmar vr-demo) add their scenes and call Frame until
// it returns false.
//
// Without a headset, a display or with `--vr none`, the missing-headset
// manager is chosen: StartupErrorMessage gives its message, which
// ShowMessage puts on screen.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/audio.h"
#include "engine/engine.h"
#include "engine/render/camera.h"
#include "engine/render/gif_recorder.h"
#include "engine/render/image.h"
#include "engine/render/render_backend.h"
#include "engine/render/render_components.h"
#include "engine/render/renderer.h"
#include "ombrellui/headset_backend.h"
#include "ombrellui/ombrell.h"
#include "ombrellui/view_text_panel.h"
#include "ombrellui/vr_choice.h"

namespace quillmar {

// Whether a display is named (X, Wayland, or an SDL video driver asked for
// by name): SDL opens a window with no display at all, that nobody sees.
bool DisplayNamed();

// A backend that keeps the picture of each finished frame when asked: a
// window's back buffer is undefined once shown, so it is read just before.
class CapturingBackend : public RenderBackend {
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
  void Present() override;

 private:
  RenderBackend* inner_;
};

// The duration of each frame: measured in a window (a stall, a dragged
// window or a breakpoint, is not a jump of the game: at most 0.1 s), fixed
// headless.
class FramePacer {
 public:
  static constexpr double kHeadlessFrameSeconds = 1.0 / 60;

  explicit FramePacer(bool measured) : measured_(measured), last_(std::chrono::steady_clock::now()) {}
  void Restart() { last_ = std::chrono::steady_clock::now(); }
  double NextFrameSeconds();

 private:
  bool measured_;
  std::chrono::steady_clock::time_point last_;
};

// SIGINT and SIGTERM call `on_stop` (which must be safe in a signal
// handler: set a flag) while this lives, so what the player made is saved;
// the previous handlers come back.
class StopSignals {
 public:
  explicit StopSignals(void (*on_stop)());
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;
};

// What a program with a VR view is asked to show, and how: the options its
// command line shares with every other such program.
struct VrViewOptions {
  VrChoice vr;
  // No window: the frames are drawn into an image at a fixed frame time
  // (tests, machines without a display).
  bool headless = false;
  SurfaceSize size{1280, 720};
  // Ends after this many frames.
  std::optional<int64_t> frames;
  // The last frame is written here as a PNG.
  std::filesystem::path screenshot;
  // Pictures along the way: the frame (counted from 1, as the events log
  // counts them) and the PNG it is written to once shown.
  std::map<int64_t, std::filesystem::path> pictures_at;
  // An animated GIF of the frames, written when the program ends: every
  // `gif_every`th frame from the first (at a sixtieth of a second a frame,
  // ten pictures a second), scaled down to `gif_size`, by default half the
  // frame's size.
  std::filesystem::path gif;
  int gif_every = 6;
  std::optional<SurfaceSize> gif_size;
};

struct VrProgramOptions : VrViewOptions {
  std::filesystem::path data_root = "data";  // scenes, templates, sounds
  std::filesystem::path data_dir;            // gets the log file; none when empty
  // Default: the sound card in a window, the null device headless.
  std::optional<AudioOutput> audio;
};

class VrProgram {
 public:
  // Frame time of a headless program, so its frames are the same every run.
  static constexpr double kHeadlessFrameSeconds = FramePacer::kHeadlessFrameSeconds;

  explicit VrProgram(VrProgramOptions options);
  ~VrProgram();
  VrProgram(const VrProgram&) = delete;
  VrProgram& operator=(const VrProgram&) = delete;

  // Opens everything; none, or why the program cannot start. A VR manager
  // that cannot be used (no headset) is a start-up error message instead.
  std::optional<std::string> Start();
  // Start in two steps, for a program that prepares its own data on the
  // engine before the VR manager is chosen: the display, renderer and
  // engine; then the library and the VR manager, the one chosen by the
  // options or the one `make` makes when given (tests, a demo's own). Once
  // it answers, its rig and controllers exist and the cameras clear to the
  // sky.
  std::optional<std::string> OpenDisplay();
  void StartVr(Ombrell::ManagerFactory make = nullptr);
  // The missing-headset message (or another start-up failure of the VR
  // manager), none when the program can be played.
  std::optional<std::string> StartupErrorMessage() const { return startup_error_; }
  // The message on a panel of its own camera (the missing manager has none).
  void ShowMessage(const std::string& title, const std::string& message);

  // One frame; false once the program is to end (window closed, script
  // over, the frame count reached, a stop requested, the headset's runtime
  // asking to exit).
  bool Frame();
  // Writes the screenshot and the animation; false (with the first reason)
  // when one of them or a picture along the way could not be written.
  bool Finish(std::string* error);
  // The headset is shown nothing of the scene being taken apart: its last
  // picture stays the program's last frame. Before the program's own
  // objects are destroyed.
  void DetachHeadset();

  // From a signal handler: the program ends after the current frame.
  static void RequestStop() { stop_requested_.store(true); }
  static void ClearStopForTests() { stop_requested_.store(false); }

  // Whether frames run at the fixed headless frame time (no window): the
  // same frames every run, so background work is waited for, not raced.
  bool fixed_frame_time() const { return !window_; }
  bool has_window() const { return window_; }
  int64_t frame_count() const { return frame_count_; }
  // The picture of the last frame shown, when a screenshot is asked for.
  const Image& last_picture() const;
  Engine& engine() { return *engine_; }
  Renderer& renderer() { return *renderer_; }
  const VrProgramOptions& options() const { return options_; }

 private:
  void PrepareManager();

  VrProgramOptions options_;
  bool window_ = false;
  bool display_available_ = false;
  // Drawing goes through backend_ to the headset's eye images, when there
  // are any, and to the desktop backend's window or image.
  std::unique_ptr<RenderBackend> desktop_backend_;
  std::unique_ptr<HeadsetBackend> headset_backend_;
  std::unique_ptr<CapturingBackend> backend_;
  std::unique_ptr<Renderer> renderer_;
  std::unique_ptr<Engine> engine_;
  std::unique_ptr<SceneRenderer> scene_renderer_;
  std::unique_ptr<ViewTextPanel> message_panel_;
  Camera message_camera_;
  bool message_camera_added_ = false;
  FramePacer pacer_{false};
  bool ombrell_started_ = false;
  std::optional<std::string> startup_error_;
  int64_t frame_count_ = 0;
  std::string picture_error_;  // the first picture along the way not written
  std::unique_ptr<GifRecorder> recorder_;

  static std::atomic<bool> stop_requested_;
};

}  // namespace quillmar
