/*
 * Execute resets the shared cycle and speed, ends a run under way and starts RunGame as a task
 * with a fresh RunState. RunGame waits for the rebuilt World to load, then calls NoteSpeed and
 * RunStep once a frame, reading the speed from the static that SetInitialSpeed and the speed items
 * write. RunStep reports a solution by setting the phase to Solving, on which RunGame awaits
 * CompletedLevel and finishes in EndOfRun. The endings pass through EndQuietly, which returns at
 * once for a run already ended. The World and the cancel flag are looked at again after a wait,
 * since both can change between frames.
 */
#include "game/cmd_play.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "engine/event_log.h"
#include "engine/log.h"
#include "game/cmd_speed.h"
#include "game/scene_loader.h"
#include "tools/tool_base.h"
#include "game/level_success.h"
#include "tools/tool_hooks.h"
#include "tools/tool_selection_ui.h"
#include "levels/level.h"
#include "ombrellui/controller.h"

namespace quillmar {

int CmdPlay::current_cycles = 0;
float CmdPlay::current_game_speed = 0;
std::optional<float> CmdPlay::first_speed;
GeomThread::StepFunction CmdPlay::step_for_tests;
std::shared_ptr<RunState> CmdPlay::current_run_;
TaskHandle CmdPlay::current_task_;

namespace cmd_play_detail {

// The end steps of a run whose routine is destroyed before its end (its
// host gone with the program): only what still exists is touched. Not
// file-local: the run's coroutine frame holds one, and in a unity batch a
// frame with a member of a file-local type is refused.
struct AbruptEnd {
  std::shared_ptr<RunState> run;
  // Handed in by RunGame, because EndQuietly is private to CmdPlay and this struct could not call
  // it.
  std::function<void(RunState&)> end;
  ~AbruptEnd() {
    if (run->phase != RunState::Phase::Ended) end(*run);
  }
};

}  // namespace cmd_play_detail

namespace {

using cmd_play_detail::AbruptEnd;

}  // namespace

// The task is stopped before the statics are cleared, so end steps set off by the stop still find
// the cycle count.
void CmdPlay::ResetForTests() {
  current_task_.Stop();
  current_task_ = TaskHandle();
  current_run_.reset();
  current_cycles = 0;
  current_game_speed = 0;
  first_speed.reset();
  step_for_tests = nullptr;
}

// ---------------------------------------------------------------- the command

void CmdPlay::Execute(Controller& ctrl) {
  if (ToolSelectionUI* box = SceneLoader::tsel_ui()) box->AnimateFadeOutToolSelection(Vec3(-1, 0, 0));
  if (GameTemplates* templates = SceneLoader::game_templates()) {
    SceneLoader::AddToolSelectionUI(templates->speedSelectionUI, /*deselect=*/false);
  }
  current_cycles = 0;
  // The last run may have left kStopSpeed here, which RunGame would take as a stop at once. Zero
  // holds the clock until SetInitialSpeed has picked a speed.
  current_game_speed = 0;
  // A run under way ends before the new one starts: one loop at a time.
  if (current_run_ && current_run_->phase != RunState::Phase::Ended) {
    // Set before the stop, so that end steps set off by it give "replaced" as the reason, not
    // "ended".
    current_run_->cancel = true;
    current_task_.Stop();
  }
  auto run = std::make_shared<RunState>();
  current_run_ = run;
  SceneLoader::OneShotEvent([item = speedItem, controller = Ref<Controller>(&ctrl), weak = std::weak_ptr<const RunState>(run)] {
    SetInitialSpeed(item, controller, weak);
  });
  current_task_ = SceneLoader::StartCustomTask(RunGame(engine(), run));
}

// Queues itself again until the speed box exists, and gives up once its run has ended, so that a
// late try cannot change the speed of a newer run. The run is held weakly, so waiting does not
// keep its state alive. With a `speed_item` outside the box's items the speed stays 0 and the run
// stands paused.
void CmdPlay::SetInitialSpeed(int speed_item, Ref<Controller> ctrl, std::weak_ptr<const RunState> run) {
  const std::shared_ptr<const RunState> live = run.lock();
  if (!live || live->phase == RunState::Phase::Ended) return;
  ToolSelectionUI* box = SceneLoader::tsel_ui();
  if (box == nullptr) {
    SceneLoader::OneShotEvent([=] { SetInitialSpeed(speed_item, ctrl, run); });
    return;
  }
  const std::vector<CmdSpeed*> items = box->node().GetComponentsInChildren<CmdSpeed>(/*include_inactive=*/true);
  if (first_speed) {
    // The speed asked for: its item when the box has one.
    const float speed = *std::exchange(first_speed, std::nullopt);
    const auto item = std::find_if(items.begin(), items.end(), [&](CmdSpeed* s) { return s->selectGameSpeed == speed; });
    if (item != items.end() && ctrl) {
      (*item)->Execute(*ctrl);
    } else {
      // Without an item or a controller the speed is set directly, so the touchpad icon that
      // CmdSpeed::Execute would choose is not touched.
      current_game_speed = speed;
    }
    return;
  }
  if (speed_item >= 0 && static_cast<size_t>(speed_item) < items.size() && ctrl) items[speed_item]->Execute(*ctrl);
}

// ---------------------------------------------------------------- the run

FrameTask CmdPlay::RunGame(Engine& engine, std::shared_ptr<RunState> run) {
  // Lives in the coroutine frame, so its destructor also runs when the frame is destroyed at a
  // co_await. After an ordinary end the phase is Ended and it does nothing.
  AbruptEnd abrupt{run, [](RunState& r) { EndQuietly(r, r.cancel ? "replaced" : "ended"); }};
  World::SaveModelChanges();
  run->in_level_editor = World::IsInLevelEditor();
  run->world = &World::ReloadWorld();
  for (;;) {
    // Fetched anew each time round: the reference empties when the World is destroyed, and
    // World::current differs once another World has taken its place.
    World* world = run->world.get();
    if (world == nullptr || World::current.get() != world || run->cancel) {
      EndQuietly(*run, run->cancel ? "replaced" : "world_gone");
      co_return;
    }
    if (world->FinishedLoading()) break;
    if (const std::optional<std::string> failure = world->LoadFailure()) {
      Log::Error("the run cannot start: " + *failure);
      EndOfRun(*run, "load_failed");
      co_return;
    }
    co_await NextFrame();
  }
  std::shared_ptr<const Geometry> initial = run->world->StartPlaying();
  run->gthread = std::make_unique<GeomThread>(initial, 0, step_for_tests);
  // A clock of 1 means the next cycle is already due, so cycle 1 is shown as soon as the thread
  // has it, without first playing a whole cycle.
  run->t = 1;
  run->music_volume = 1;
  // From here on the deque is never empty, which the calls of back() in RunStep rely on.
  run->past_geometries = {initial};
  run->phase = RunState::Phase::Running;
  EventLog::Write("run_started", {{"cycle", current_cycles}});
  ToolHooks::MaybeStartTutorial(TutorialContext::CmdPlay);
  co_await NextFrame();

  for (;;) {
    World* world = run->world.get();
    if (world == nullptr || World::current.get() != world || run->cancel) {
      EndQuietly(*run, run->cancel ? "replaced" : "world_gone");
      co_return;
    }
    NoteSpeed(*run);
    if (current_game_speed == kStopSpeed) break;
    RunStep(engine, *run);
    if (run->phase == RunState::Phase::Solving) {
      co_await CompletedLevel(engine, run);
      if (run->phase == RunState::Phase::Ended) co_return;  // ended quietly meanwhile
      // Solved: a store level's panel, else the "Intro" scene; without a
      // solution file, or in the level editor, back to editing.
      if (World::solution_file && !run->in_level_editor && World::level_file) {
        run->success_panel = StoreClient::IsCodeOfNonCustomLevel(World::level_file->codename);
        run->exit_to_intro = !run->success_panel;
      }
      EndOfRun(*run, "solved");
      co_return;
    }
    co_await NextFrame();
  }
  EndOfRun(*run, "stop");
}

// Moves the clock by one frame and crosses at most one cycle border, forwards at t >= 1 or
// backwards at t < 0. At speed 2 and a frame of 0.01 s, t goes from 0.99 to 1.01, the next
// Geometry is shown, t becomes 0.01 and the shift time -0.99.
void CmdPlay::RunStep(Engine& engine, RunState& run) {
  World& world = *run.world;
  const float speed = current_game_speed;
  // While the player holds the tool-box menu open the clock stands still,
  // but a cycle already due is still taken.
  if (!SceneLoader::ToolMenuOpen()) {
    const float dt = engine.clock().delta_time();
    run.t += dt * speed;
    // A rewind past a cycle's start dropped the thread. Computing starts again from the Geometry
    // on display, numbered with its cycle.
    if (speed > 0 && !run.gthread) {
      run.gthread = std::make_unique<GeomThread>(run.past_geometries.back(), current_cycles, step_for_tests);
    }
    // The music follows the direction of play, in frame time and not scaled by the speed:
    // rewinding lowers it from 1 to 0.4 in 0.6 s, and any other speed raises it again at the same
    // rate.
    if (speed >= 0 && run.music_volume < 1) {
      run.music_volume = std::min(run.music_volume + dt, 1.0f);
      if (run.music_volume < 1) {
        SceneLoader::ReduceMusicVolume(run.music_volume);
      } else {
        SceneLoader::RestoreMusicVolume();
      }
    } else if (speed < 0 && run.music_volume > 0.4f) {
      run.music_volume = std::max(run.music_volume - dt, 0.4f);
      SceneLoader::ReduceMusicVolume(run.music_volume);
    }
  }
  if (run.t >= 1) {
    std::shared_ptr<const Geometry> next = run.gthread ? TakeNextGeometry(run) : nullptr;
    if (!next) {
      // Time spent waiting for a slow step is dropped, not caught up later.
      run.t = 1;  // the display holds at the end of the cycle on display
    } else {
      ++current_cycles;
      world.UpdateBlocks(next, /*show_effects=*/true);
      world.PlayGeometrySounds(*next);
      if (next->ValidCompleteSolution()) {
        // The solved cycle is shown from its beginning. Returning here skips the history and the
        // clock, which are not needed once the phase is Solving.
        world.SetShiftTime(-1);
        run.phase = RunState::Phase::Solving;
        EventLog::Write("level_solved", {{"codename", World::level_file ? World::level_file->codename : ""},
                                         {"cycles", current_cycles},
                                         {"blocks", World::model ? World::model->blocks().size() : 0}});
        return;
      }
      // Trimmed before the push, so the deque settles at MAX_PAST_GEOMETRIES + 1: the one on
      // display and 500 to go back to.
      if (run.past_geometries.size() > MAX_PAST_GEOMETRIES) run.past_geometries.pop_front();
      run.past_geometries.push_back(std::move(next));
      // The excess carries over, but at most half a cycle: from t = 2.1 the clock goes to 0.5, not
      // 1.1, so one long frame does not make the next cycle due at once.
      run.t = std::min(run.t - 1, 0.5f);
      if (current_cycles == 7) ToolHooks::MaybeStartTutorial(TutorialContext::MiddleRun);
    }
  } else if (run.t < 0) {
    // Rewinding: what was computed ahead is dropped.
    if (run.gthread) {
      run.gthread->Stop();
      run.gthread.reset();
    }
    run.held = false;
    if (run.past_geometries.size() >= 2) {
      run.past_geometries.pop_back();
      --current_cycles;
      world.UpdateBlocks(run.past_geometries.back(), /*show_effects=*/false);
      // The mirror of the forward case: t = -0.02 becomes 0.98 in the cycle before, and a long
      // frame lands no earlier than its middle.
      run.t = std::max(run.t + 1, 0.5f);
    } else {
      // At the oldest Geometry kept, the display holds at the start of its cycle.
      run.t = 0;
    }
  }
  world.SetShiftTime(run.t - 1);
}

// Gives the next computed Geometry, or null when none is ready, on which RunStep keeps the cycle
// on display. A `geometry_wait` above zero makes it wait up to that long; otherwise it only asks.
std::shared_ptr<const Geometry> CmdPlay::TakeNextGeometry(RunState& run) {
  std::shared_ptr<const Geometry> next;
  const std::chrono::milliseconds wait = World::services.geometry_wait;
  const bool taken = wait.count() > 0 ? run.gthread->WaitForNextGeometry(next, wait) : run.gthread->TryGetNextGeometry(next);
  if (taken) {
    run.held = false;
    return next;
  }
  // A wrong product ends the computation after it, as does a failed step:
  // the display holds until the player rewinds or stops.
  if (run.gthread->Finished() && !run.held) {
    // Written to the log once per hold: `held` stays set through the following frames until a
    // Geometry is taken or a rewind crosses a cycle border.
    run.held = true;
    EventLog::Write("run_held", {{"reason", run.gthread->Failure() ? "failed_step" : "wrong_product"},
                                 {"cycle", current_cycles}});
  }
  return nullptr;
}

// Logs changes of speed, not frames. A rewind is logged only when it ends, so here just its first
// cycle is kept; going from -1 to -2 closes one rewind and opens another. The stop speed is passed
// over because EndQuietly closes an open rewind itself.
void CmdPlay::NoteSpeed(RunState& run) {
  const float speed = current_game_speed;
  if (speed == run.speed_seen || speed == kStopSpeed) return;
  NoteRewindEnd(run);
  run.speed_seen = speed;
  if (speed == 0) {
    EventLog::Write("run_paused", {{"cycle", current_cycles}});
  } else if (speed > 0) {
    EventLog::Write("run_resumed", {{"speed", speed}, {"cycle", current_cycles}});
  } else {
    run.rewind_from = current_cycles;
  }
}

void CmdPlay::NoteRewindEnd(RunState& run) {
  if (run.speed_seen >= 0) return;
  EventLog::Write("run_rewound", {{"from", run.rewind_from}, {"cycle", current_cycles}});
  // With the speed back at 0 a second call finds no open rewind and logs nothing.
  run.speed_seen = 0;
}

// ---------------------------------------------------------------- solved

FrameTask CmdPlay::CompletedLevel(Engine& engine, std::shared_ptr<RunState> run) {
  // A result is kept and sent only for the player's own solutions, never
  // for blocks run in the level editor.
  if (World::solution_file && !run->in_level_editor && World::solution_file->solved_cycles != current_cycles) {
    // Compared first, so solving again in the same number of cycles does not write the file again.
    World::solution_file->solved_cycles = current_cycles;
    Level::SaveSolution(*World::solution_file);
  }
  run->token = nullptr;
  if (!run->in_level_editor && World::level_file && StoreClient::IsCodeOfNonCustomLevel(World::level_file->codename)) {
    run->token = StoreClient::StartSendingScore(World::level_file, /*full_refresh=*/false);
    // The report goes on after the dimming's longest wait; its answer is
    // told whenever it comes.
    SceneLoader::StartCustomTask([](std::shared_ptr<const StoreClient::FinishToken> token) -> FrameTask {
      while (!token->finished) co_await NextFrame();
      EventLog::Write("score_reported", {{"ok", token->ok}});
    }(run->token));
  }
  Renderer* renderer = SceneLoader::renderer();
  // Without a renderer there is nothing to dim. The phase is still Solving, so RunGame goes on to
  // the solved ending without waiting for the score.
  if (renderer == nullptr) co_return;
  Lighting& lighting = renderer->lighting();
  run->intensity1 = lighting.ambient_intensity;
  run->intensity2 = lighting.light_intensity;
  run->dimming = true;
  run->t_start = engine.clock().time();
  run->t_end = run->t_start + kDimmingSeconds;
  for (;;) {
    if (run->world.get() == nullptr || run->cancel) {
      EndQuietly(*run, run->cancel ? "replaced" : "world_gone");
      co_return;
    }
    const double now = engine.clock().time();
    // True as well when nothing is being sent, so such a run ends just after kDimmingSeconds; an
    // unanswered report holds it for kMaxSendingSeconds at most.
    const bool sent = !run->token || run->token->finished || now > run->t_start + kMaxSendingSeconds;
    if (now > run->t_end && sent) {
      // The lights are put back by a queued event, with the intensities copied because the run may
      // be gone by then. Clearing `dimming` below keeps RestoreLights from doing it earlier.
      SceneLoader::OneShotEvent([intensity1 = run->intensity1, intensity2 = run->intensity2] {
        if (Renderer* lit = SceneLoader::renderer()) {
          lit->lighting().ambient_intensity = intensity1;
          lit->lighting().light_intensity = intensity2;
        }
      });
      run->dimming = false;
      run->sending_panel.reset();
      co_return;
    }
    // Decays from 1 at the start to about 0.5 after 0.2 s and 0.005 after 1.5 s. The same factor
    // scales both lights and the music.
    const float f = static_cast<float>(std::exp((run->t_start - now) * 3.5));
    lighting.ambient_intensity = std::min(f, 1.0f) * run->intensity1;
    lighting.light_intensity = std::min(f, 1.0f) * run->intensity2;
    SceneLoader::ReduceMusicVolume(f);
    // The panel appears only if the score is still on its way when the dimming time is over.
    if (now > run->t_end && !run->sending_panel) {
      run->sending_panel = ViewTextPanel::OnHead(*renderer);
      if (run->sending_panel) {
        run->sending_panel->SetTexts("Sending result\u2026", {});
        run->sending_panel->Show(true);
      }
    }
    co_await NextFrame();
  }
}

// ---------------------------------------------------------------- ending

void CmdPlay::RestoreLights(RunState& run) {
  run.sending_panel.reset();
  // Intensities are stored only when the dimming starts; without this check a run that never
  // dimmed would set both lights to 0.
  if (!run.dimming) return;
  run.dimming = false;
  if (Renderer* renderer = SceneLoader::renderer()) {
    renderer->lighting().ambient_intensity = run.intensity1;
    renderer->lighting().light_intensity = run.intensity2;
  }
}

// Closes a run without choosing what follows. The open rewind is logged first, so its event
// precedes the run's own stop event; a solved run gets no stop event, as RunStep has logged
// "level_solved".
void CmdPlay::EndQuietly(RunState& run, const std::string& why) {
  if (run.phase == RunState::Phase::Ended) return;
  const bool solved = why == "solved";
  NoteRewindEnd(run);
  run.phase = RunState::Phase::Ended;
  run.ended_by = why;
  if (run.gthread) run.gthread->Stop();
  run.gthread.reset();
  RestoreLights(run);
  SceneLoader::RestoreMusicVolume();
  SceneLoader::OneShotEvent([] { ToolBase::touchpad_override.reset(); });
  if (!solved) EventLog::Write("run_stopped", {{"reason", why}, {"cycle", current_cycles}});
}

// Ends the run, then goes one of three ways: the success panel, the "Intro" scene, or back to
// editing, which also serves a stop and a failed load. Without a scene loader the "Intro" case
// falls through to editing.
void CmdPlay::EndOfRun(RunState& run, const std::string& why) {
  EndQuietly(run, why);
  if (run.success_panel) {
    SceneLoader::StartCustomTask(LevelSuccess::ShowSuccessPanel());
    return;
  }
  SceneLoader* loader = SceneLoader::scene_loader();
  if ((run.success_panel || run.exit_to_intro) && loader != nullptr) {
    loader->engine().LoadScene("Intro");
    return;
  }
  // Back to editing, the factory as edited, not as last simulated.
  if (GameTemplates* templates = SceneLoader::game_templates()) {
    SceneLoader::AddToolSelectionUI(run.in_level_editor ? templates->worldEditorUI : templates->toolSelectionUI,
                                    /*deselect=*/false);
  }
  if (World::services.engine != nullptr && World::model) World::ReloadWorld();
  SceneLoader::RestoreMusicVolume();
  ToolHooks::MaybeStartTutorial(TutorialContext::CmdStop);
}

}  // namespace quillmar
