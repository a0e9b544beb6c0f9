#pragma once

// The play command of the editing tool box, and the run it starts: the
// World rebuilt from the model, its Geometry of cycle zero, a GeomThread
// computing ahead, and once a frame a fractional cycle clock advanced by the
// frame time times the chosen speed. At each whole cycle the next Geometry
// is taken (never waited for, but in a replay at a fixed frame time) and
// shown with its effects and sounds; the last 501 are kept for rewinding. A
// run ends when the player picks stop, or with a complete valid solution:
// the cycles are stored and a store level's score is sent while the scene
// dims, then the success panel (or "Intro") follows.
//
// A run holds its World weakly: once that World is gone (a scene change, a
// newer rebuild) or a newer run starts, the run ends quietly, its thread
// stopped and the music and lights back.

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/frame_task.h"
#include "engine/ref.h"
#include "engine/scene_component.h"
#include "levels/store_client.h"
#include "ombrellui/view_text_panel.h"
#include "sim/background/geometry_thread.h"
#include "sim/geometry.h"
#include "tools/tool_interfaces.h"
#include "world/world.h"

namespace quillmar {

class Controller;
class Engine;

// One run, shared by its routine and whoever looks at it.
struct RunState {
  enum class Phase { Loading, Running, Solving, Ended };
  Phase phase = Phase::Loading;
  std::unique_ptr<GeomThread> gthread;  // none before the start and after a rewind
  bool success_panel = false;
  bool exit_to_intro = false;
  Ref<World> world;
  float t = 1;  // the cycle clock; the display's offset is t - 1
  float music_volume = 1;
  std::deque<std::shared_ptr<const Geometry>> past_geometries;  // oldest first; the last is on display
  bool in_level_editor = false;
  // Why the run ended, or none.
  std::optional<std::string> ended_by;

  // The success routine.
  float intensity1 = 0, intensity2 = 0;  // the lights when it started
  std::shared_ptr<const StoreClient::FinishToken> token;
  double t_start = 0, t_end = 0;
  bool dimming = false;
  std::unique_ptr<ViewTextPanel> sending_panel;

  // What the events log has been told.
  float speed_seen = 0;
  int rewind_from = 0;
  bool held = false;
  bool cancel = false;  // a newer run replaces this one
};

class CmdPlay : public SceneComponent, public IExecuteCmd {
 public:
  static constexpr int MAX_PAST_GEOMETRIES = 500;
  static constexpr float kStopSpeed = -42;
  // The dimming lasts at least this, and as long as the score is being
  // sent, but no longer than kMaxSendingSeconds.
  static constexpr double kDimmingSeconds = 1.5;
  static constexpr double kMaxSendingSeconds = 8.0;

  // Scene data: which of the speed box's items is picked when a run starts.
  int speedItem = 3;

  // The cycle on display, counted from the run's start.
  static int current_cycles;
  // Cycles per second of game time: 0 pauses, below 0 rewinds, kStopSpeed stops.
  static float current_game_speed;
  // The first speed of the next run, instead of the speed box's item (`--speed`).
  static std::optional<float> first_speed;
  // The step of the run's GeomThread; none: Geometry::ComputeNextStep.
  // Tests hold a step back through it.
  static GeomThread::StepFunction step_for_tests;

  // Starts a run with the speed box in the hand; a run under way ends.
  void Execute(Controller& ctrl) override;
  // Picks the speed box's item number `speed_item` once the box is there.
  static void SetInitialSpeed(int speed_item, Ref<Controller> ctrl, std::weak_ptr<const RunState> run);

  // The run under way, or the last one.
  static std::shared_ptr<const RunState> run() { return current_run_; }
  static void ResetForTests();

 private:
  static FrameTask RunGame(Engine& engine, std::shared_ptr<RunState> run);
  static FrameTask CompletedLevel(Engine& engine, std::shared_ptr<RunState> run);
  static void RunStep(Engine& engine, RunState& run);
  static void NoteSpeed(RunState& run);
  static void NoteRewindEnd(RunState& run);
  static std::shared_ptr<const Geometry> TakeNextGeometry(RunState& run);
  static void EndQuietly(RunState& run, const std::string& why);
  static void EndOfRun(RunState& run, const std::string& why);
  static void RestoreLights(RunState& run);

  static std::shared_ptr<RunState> current_run_;
  static TaskHandle current_task_;
};

}  // namespace quillmar
