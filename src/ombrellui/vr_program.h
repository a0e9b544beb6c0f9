#pragma once

// The game-free start of a VR program: the window (or a headless picture),
// the renderer and the engine, the VR manager chosen once (headset, desktop
// simulator, controller script or the missing-headset message), the frame
// loop at the display's pace, the picture of the last frame, and the end on
// a signal. A game or a demo builds its scenes on top and calls Frame until
// it returns false.
//
// Without a headset, a display or with `--vr none`, the missing-headset
// manager is chosen: StartupErrorMessage gives its message, which
// ShowMessage puts on screen.

#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "engine/audio.h"
#include "engine/engine.h"
#include "engine/render/camera.h"
#include "engine/render/image.h"
#include "engine/render/render_backend.h"
#include "engine/render/render_components.h"
#include "engine/render/renderer.h"
#include "ombrellui/headset_backend.h"
#include "ombrellui/ombrell.h"
#include "ombrellui/view_text_panel.h"
#include "ombrellui/vr_choice.h"

namespace quillmar {

struct VrProgramOptions {
  VrChoice vr;
  // No window: the frames are drawn into an image at a fixed frame time
  // (tests, machines without a display).
  bool headless = false;
  SurfaceSize size{1280, 720};
  // Ends after this many frames.
  std::optional<int64_t> frames;
  // The last frame is written here as a PNG.
  std::filesystem::path screenshot;
  std::filesystem::path data_root = "data";  // scenes, templates, sounds
  std::filesystem::path data_dir;            // gets the log file; none when empty
  // Default: the sound card in a window, the null device headless.
  std::optional<AudioOutput> audio;
};

class VrProgram {
 public:
  // Frame time of a headless program, so its frames are the same every run.
  static constexpr double kHeadlessFrameSeconds = 1.0 / 60;

  explicit VrProgram(VrProgramOptions options);
  ~VrProgram();
  VrProgram(const VrProgram&) = delete;
  VrProgram& operator=(const VrProgram&) = delete;

  // Opens the drawing and the engine; none, or why the program cannot start.
  std::optional<std::string> Open();
  // Then the VR manager: the one chosen by the options, or the one `make`
  // makes when given (tests, a demo's own). Once it answers, its rig and
  // controllers exist and the cameras clear to the sky.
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
  // Writes the screenshot; false (with the reason) when it cannot.
  bool Finish(std::string* error);
  // The headset is shown nothing of the scene being taken apart: its last
  // picture stays the program's last frame. Before the program's own
  // objects are destroyed.
  void DetachHeadset();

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

  // From a signal handler: the program ends after the current frame.
  static void RequestStop() { stop_requested_.store(true); }
  static void ClearStopForTests() { stop_requested_.store(false); }

 private:
  class CapturingBackend;

  void PrepareManager();
  double NextFrameSeconds();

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
  bool ombrell_started_ = false;
  std::optional<std::string> startup_error_;
  int64_t frame_count_ = 0;
  std::chrono::steady_clock::time_point last_frame_;

  static std::atomic<bool> stop_requested_;
};

// SIGINT and SIGTERM end the program after the current frame, so what the
// player made is saved; the previous handlers come back afterwards.
class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  struct sigaction old_int_ {};
  struct sigaction old_term_ {};
};

}  // namespace quillmar
