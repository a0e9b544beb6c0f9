#pragma once

// The game program's session: on a VR program (window or headless picture,
// engine, VR manager), the game's scenes from the logo on, with the level
// the player named or the "Intro" scene, the store brought up to date, and
// the frame loop until the player quits. The World's model is saved when
// the session ends, as every 30 seconds while it runs.
//
// Without a headset, a display or with `--vr none`, the missing-headset
// manager is chosen: its message is shown in the window (until it is
// closed) and given to the caller, and the session ends with a failure.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/engine.h"
#include "levels/records.h"
#include "ombrellui/vr_choice.h"
#include "ombrellui/vr_program.h"
#include "world/world.h"

namespace quillmar {

struct PlayOptions : VrViewOptions {
  // A level file (".jlv"), the codename of a store, built-in or custom
  // level, or empty for the level picker ("Intro").
  std::string level;
  // The solution file played and saved; empty: the level's slot in DATA_DIR.
  std::filesystem::path solution;
  int slot = 1;
  // Play is picked once the level is shown; the run's first speed is
  // `speed` cycles a second when given, else the speed box's own.
  bool run = false;
  std::optional<double> speed;
  std::filesystem::path resources;  // the game's data/ folder
  // What happens, one JSON line per event (opened by the caller).
  std::filesystem::path events;
};

class PlaySession {
 public:
  static constexpr double kHeadlessFrameSeconds = VrProgram::kHeadlessFrameSeconds;
  // The longest wait for a level's first Geometry.
  static constexpr std::chrono::seconds kLoadTimeout{120};

  explicit PlaySession(PlayOptions options);
  ~PlaySession();
  PlaySession(const PlaySession&) = delete;
  PlaySession& operator=(const PlaySession&) = delete;

  // Plays until the player quits. What the player must read goes to `err`;
  // 0 after a game, 1 when it could not start (or no headset was found).
  int Run(std::ostream& out, std::ostream& err);

  // The steps of Run, for tests.
  // Opens everything; none, or why the game cannot start.
  std::optional<std::string> Start();
  // The missing-headset message (or another start-up failure of the VR
  // manager), none when the game can be played.
  std::optional<std::string> StartupErrorMessage() const { return program_.StartupErrorMessage(); }
  // One frame; false once the game is to end (window closed, script over,
  // the frame count reached, a stop requested).
  bool Frame();
  // Saves the model if it changed and writes the screenshot; false (with
  // the reason) when the screenshot cannot be written.
  bool Finish(std::string* error);

  // From a signal handler: the session ends after the current frame.
  static void RequestStop() { VrProgram::RequestStop(); }
  static void ClearStopForTests() { VrProgram::ClearStopForTests(); }

  Engine& engine() { return program_.engine(); }
  World* world() const { return World::current.get(); }
  int64_t frame_count() const { return program_.frame_count(); }
  // The last frame's picture, when a screenshot is asked for.
  const Image& last_picture() const { return program_.last_picture(); }
  const PlayOptions& options() const { return options_; }
  bool has_window() const { return program_.has_window(); }

 private:
  static VrProgramOptions ProgramOptions(const PlayOptions& options);
  static void PrepareView();
  void FeedPointers();
  void PickPlayWhenReady();

  PlayOptions options_;
  VrProgram program_;
  bool started_ = false;
  std::string level_title_;  // of the level named by the player
  CallbackId pointer_callback_ = 0;
  bool play_picked_ = false;
};

}  // namespace quillmar
