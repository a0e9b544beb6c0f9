// The run loop: the cycle clock against the speeds, the history kept for
// rewinding, holds, stops, solves and the ends of runs that lose their World.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/pick_level_group.h"
#include "game/run_fixture.h"
#include "game/scene_loader.h"
#include "tools/tool_selection_ui.h"
#include "game/scene_music.h"
#include "levels/level.h"

namespace quillmar {
namespace {

using testing::HeldStep;
using testing::kFirstBelts;
using testing::kFirstBeltsSolution;
using testing::kQuarterTurn;
using testing::RunTest;

// Plays built-in levels headless and checks the run loop after chosen numbers of frames. A test
// opens a level, calls Play and then Run, which sets the shared CmdPlay::current_game_speed and
// steps frames of 1/64 s, so a speed of 64 is one cycle a frame and 16 a quarter. The results are
// read from run(), the current World and the events log. That log keeps growing through a test, so
// tests with several cases compare counts or take the last entry.
class RunLoop : public RunTest {
 protected:
  // What the run shows: its cycle, its clock and its history.
  void ExpectRun(int cycles, float t, size_t history, const std::string& what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(CmdPlay::current_cycles, cycles);
    EXPECT_FLOAT_EQ(run().t, t);
    EXPECT_EQ(run().past_geometries.size(), history);
    // ASSERT leaves only this helper, and it has to come first because the next line dereferences
    // the World. That line compares pointers: the World must show the very Geometry at the end of
    // the history, not an equal copy.
    ASSERT_NE(run().world.get(), nullptr);
    EXPECT_EQ(run().world->displayed_geometry(), run().past_geometries.back()) << "the last one kept is shown";
  }
};

// The rows of the table build on one another, so a row's expected values hold only after the rows
// above it. The history is one longer than the cycle count here, because the initial Geometry of
// cycle 0 is kept too.
TEST_F(RunLoop, TheClockMovesBySpeedAndTheHistoryGrowsAndShrinksByOneCycleAFrameAtMost) {
  ASSERT_NO_FATAL_FAILURE(Open(kFirstBelts));
  Play();
  Frame(kRunFrame);
  ExpectRun(1, 0, 2, "the first cycle comes before any speed is picked");
  struct Step {
    float speed;
    int frames;
    int cycles;
    float t;
    size_t history;
    const char* what;
  };
  // The clock gains speed / 64 a frame. From t 0.5 a frame at 96 adds 1.5 and reaches 2.0: one
  // cycle is taken, and of the 1.0 left over only 0.5 is kept. Backwards, a frame at -128 takes
  // off 2, yet from cycle 3 at 0.5 it goes back one cycle and lands at 0.5 of cycle 2.
  const Step steps[] = {
      {0, 30, 1, 0, 2, "paused: the blocks at the start of their move"},
      {16, 4, 2, 0, 3, "a quarter cycle a frame: one cycle in four frames"},
      {16, 2, 2, 0.5f, 3, "half-way"},
      {96, 1, 3, 0.5f, 4, "a slow frame keeps half a cycle of overshoot"},
      {96, 1, 4, 0.5f, 5, "one cycle a frame at most"},
      {-32, 1, 4, 0, 5, "rewinding to the start of the cycle on display"},
      {-32, 1, 3, 0.5f, 4, "a backward step starts half-way into the cycle before"},
      {-128, 1, 2, 0.5f, 3, "one backward step a frame at most"},
      {-128, 2, 0, 0.5f, 1, "back at the initial Geometry"},
      {-128, 3, 0, 0, 1, "rewinding stops there"},
      {16, 4, 1, 0, 2, "forward again"},
  };
  std::shared_ptr<const Geometry> dropped;
  for (const Step& step : steps) {
    // Run has not set the new speed yet, so current_game_speed still belongs to the row before.
    // The condition is met just at the last row, where 16 follows -128.
    if (step.speed > 0 && CmdPlay::current_game_speed < 0) {
      EXPECT_EQ(run().gthread, nullptr) << "rewinding dropped the thread and what it computed ahead";
    }
    Run(step.speed, step.frames);
    ExpectRun(step.cycles, step.t, step.history, step.what);
  }
  EXPECT_NE(run().gthread, nullptr) << "going forward restarts the computation from the Geometry shown";
}

// Five hundred steps back need 501 kept Geometries, the one on display included. After 600 cycles
// the oldest kept is that of cycle 100, so 520 frames of rewinding run out of history after 500
// cycles and the clock then settles at 0.
TEST_F(RunLoop, FiveHundredCyclesBackAtMost) {
  ASSERT_NO_FATAL_FAILURE(Open(kFirstBelts));
  Play();
  Run(64, 600);  // a cycle a frame
  EXPECT_EQ(CmdPlay::current_cycles, 600);
  EXPECT_EQ(run().past_geometries.size(), 501u);
  Run(-64, 520);
  EXPECT_EQ(CmdPlay::current_cycles, 100) << "500 backward steps";
  EXPECT_EQ(run().past_geometries.size(), 1u);
  EXPECT_FLOAT_EQ(run().t, 0);
  const std::vector<nlohmann::json> rewound = [&] {
    Run(0, 1);
    return Events("run_rewound");
  }();
  ASSERT_EQ(rewound.size(), 1u);
  EXPECT_EQ(rewound[0]["from"], 600);
  EXPECT_EQ(rewound[0]["cycle"], 100);
}

// Holding back the step of cycle 3 makes the display wait at the end of cycle 2. This tells two
// rules apart: the menu stops the clock, but not the taking of a cycle that was already due.
TEST_F(RunLoop, AnOpenToolBoxMenuStopsTheClockButADueCycleIsStillTaken) {
  HeldStep held(3);
  CmdPlay::step_for_tests = held.Function();
  ASSERT_NO_FATAL_FAILURE(Open(kFirstBelts));
  Play();
  // Cycles 1 and 2 are computed, 3 is held; none is waited for.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!held.held() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  ASSERT_TRUE(held.held());
  // With no waiting, a frame that finds no Geometry ready goes on at once, and the test does not
  // block on the step it holds itself. The first of the five frames takes cycle 1, the other four
  // add 4 x 0.25 and take cycle 2.
  World::services.geometry_wait = std::chrono::milliseconds(0);
  Run(16, 5);
  ASSERT_EQ(CmdPlay::current_cycles, 2);
  Run(16, 4);
  EXPECT_EQ(CmdPlay::current_cycles, 2) << "cycle 3 is not computed yet";
  EXPECT_FLOAT_EQ(run().t, 1) << "the display holds at the end of cycle 2";
  // The speed box's menu held open by the right hand's button.
  Controller& hand = *Ombrell::GetControllers()[1];
  SceneLoader::tsel_ui()->Gt_onToolBoxDown(hand);
  ASSERT_TRUE(SceneLoader::ToolMenuOpen());
  Run(16, 3);
  EXPECT_FLOAT_EQ(run().t, 1);
  held.Open();
  World::services.geometry_wait = std::chrono::seconds(60);
  Run(16, 1);
  EXPECT_EQ(CmdPlay::current_cycles, 3) << "the due cycle is taken with the menu open";
  EXPECT_FLOAT_EQ(run().t, 0);
  Run(16, 8);
  EXPECT_FLOAT_EQ(run().t, 0) << "the clock stands still while the menu is open";
  SceneLoader::tsel_ui()->Gt_onToolBoxUp(hand);
  ASSERT_FALSE(SceneLoader::ToolMenuOpen());
  Run(16, 2);
  EXPECT_FLOAT_EQ(run().t, 0.5f);
  EXPECT_TRUE(Events("run_held").empty()) << "waiting for a step is no hold";
}

TEST_F(RunLoop, AWrongProductOrAFailedStepHoldsTheDisplayUntilRewound) {
  struct Case {
    const char* what;
    const char* level;
    int throw_at;  // the step that fails, 0 for none
    int held_at;
    const char* reason;
  };
  // Step n computes cycle n from the one before. When step 3 throws, cycles 1 and 2 are still
  // delivered, so the hold comes at the end of cycle 2. A throw_at of 0 never matches, as the
  // count starts at 1.
  const Case cases[] = {
      {"a wrong product", kQuarterTurn, 0, 6, "wrong_product"},
      {"a step that fails", kFirstBelts, 3, 2, "failed_step"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int steps = 0;
    CmdPlay::step_for_tests = [&steps, throw_at = c.throw_at](const GeomThread::GeometryPtr& geom) {
      if (++steps == throw_at) throw std::runtime_error("Assertion failed in GeometryUpdater");
      return Geometry::ComputeNextStep(*geom);
    };
    ASSERT_NO_FATAL_FAILURE(Open(c.level));
    const size_t held_before = Events("run_held").size();
    Play();
    Run(64, 20);
    EXPECT_EQ(CmdPlay::current_cycles, c.held_at);
    EXPECT_FLOAT_EQ(run().t, 1);
    EXPECT_EQ(run().phase, RunState::Phase::Running) << "the run goes on";
    const std::vector<nlohmann::json> held = Events("run_held");
    ASSERT_EQ(held.size(), held_before + 1) << "told once";
    EXPECT_EQ(held.back()["reason"], c.reason);
    EXPECT_EQ(held.back()["cycle"], c.held_at);
    // At a cycle a frame, the first frame only brings t from 1 to 0 within the cycle on display
    // and the next two go back a cycle each: 6 to 4 for the wrong product, 2 to 0 for the failed
    // step.
    Run(-64, 3);  // from the end of the cycle on display, two cycles back
    EXPECT_EQ(CmdPlay::current_cycles, c.held_at - 2) << "rewinding still works";
    // The step function refers to `steps`, a local of this iteration, so the run has to end before
    // the iteration does.
    CmdPlay::current_game_speed = CmdPlay::kStopSpeed;
    Frame(kRunFrame);
  }
}

TEST_F(RunLoop, StoppingReturnsToEditingWithTheWorldRebuiltFromTheModel) {
  ASSERT_NO_FATAL_FAILURE(Open(kFirstBelts, kFirstBeltsSolution));
  Play();
  Run(64, 10);
  Run(0, 1);
  World* played = run().world.get();
  Run(CmdPlay::kStopSpeed, 1);
  EXPECT_EQ(run().phase, RunState::Phase::Ended);
  EXPECT_EQ(run().ended_by, "stop");
  EXPECT_EQ(run().gthread, nullptr);
  ASSERT_NE(World::current.get(), nullptr);
  EXPECT_NE(World::current.get(), played);
  Frame(kRunFrame);
  ASSERT_TRUE(World::current->display_prepared());
  EXPECT_FALSE(World::current->is_playing()) << "the factory as edited";
  EXPECT_EQ(World::current->displayed_geometry()->blocks.size(), run().past_geometries.front()->blocks.size());
  // The whole list is compared, so an event told twice or out of order fails too. The first
  // scene_loaded is the fixture's own scene.
  EXPECT_EQ(EventNames(), (std::vector<std::string>{"scene_loaded", "level_opened", "scene_loaded", "run_started",
                                                    "run_resumed", "run_paused", "run_stopped"}));
  EXPECT_EQ(Events("run_stopped")[0]["reason"], "stop");
  EXPECT_EQ(Events("run_stopped")[0]["cycle"], 10);
}

// ---------------------------------------------------------------- solved

class SolvedRun : public RunTest {};

// Solves the level by running it, then measures on the engine's clock how long the Solving phase
// lasts. It takes 1.5 s at least; a score still under way prolongs it until the answer is read, up
// to about 8 s.
TEST_F(SolvedRun, TheSceneDimsWhileTheScoreIsSentThenTheGameMovesOn) {
  struct Case {
    const char* what;
    std::string codename;     // the level played under that codename
    bool solution_file;
    bool level_editor;
    int poll_after_frames;    // the score's answer is read from then on; -1: never
    double min_dimming, max_dimming;  // seconds
    bool saved, sent;
    const char* scene_after;  // none: back to editing; the level's sky: its success panel
  };
  // The upper bounds leave 0.1 s, about six frames of 1/64 s. An answer read from frame 192 on
  // comes at 192 / 64 = 3 s.
  const Case cases[] = {
      {"a store level, its score answered at once", kFirstBelts, true, false, 0, 1.5, 1.6, true, true,
       "Bkgnd Blue"},
      {"a store level, its score answered after 3 s", kFirstBelts, true, false, 192, 3.0, 3.1, true, true,
       "Bkgnd Blue"},
      {"a store level whose score never comes", kFirstBelts, true, false, -1, 8.0, 8.1, true, true, "Bkgnd Blue"},
      {"a level of the player's own", "MY-OWN-LEVEL", true, false, 0, 1.5, 1.6, true, false, "Intro"},
      {"no solution file", kFirstBelts, false, false, 0, 1.5, 1.6, false, true, nullptr},
      {"in the level editor", kFirstBelts, true, true, 0, 1.5, 1.6, false, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoadScene("Bkgnd Red");
    ASSERT_NO_FATAL_FAILURE(Open(kFirstBelts, kFirstBeltsSolution));
    // The solution is saved to the slot it was loaded from.
    const std::filesystem::path slot = Level::GetSolutionFileName(*World::level_file, 1);
    std::filesystem::remove(slot);
    // The LevelFile is shared, so a copy gets the new codename. With solved_cycles set to 0, a 43
    // found in the saved file must come from this run.
    World::level_file = std::make_shared<LevelFile>(*World::level_file);
    World::level_file->codename = c.codename;
    World::solution_file->solved_cycles = 0;
    if (!c.solution_file) World::solution_file.reset();
    if (c.level_editor) {
      World::model_base = std::make_shared<Model>(Model::MakeUnion(*World::model_base, *World::model, false));
      World::model = World::model_base;
      ASSERT_TRUE(World::IsInLevelEditor());
    }
    const Lighting lit = renderer().lighting();
    const size_t scores_before = Events("score_reported").size();
    const size_t events_before = Events().size();

    Play();
    int frames = 0;
    while (run().phase != RunState::Phase::Solving && frames++ < 100) Run(64, 1);
    ASSERT_EQ(run().phase, RunState::Phase::Solving);
    EXPECT_EQ(CmdPlay::current_cycles, 43);
    const double solved_at = engine().clock().time();
    float dimmest = 1;
    bool said_sending = false;  // "Sending result…" on screen
    for (int dimming = 0; run().phase == RunState::Phase::Solving && dimming < 2000; ++dimming) {
      // The polling here decides when the score counts as answered, so its first frame sets the
      // length of the dimming. The bound of 2000 frames, 31.25 s, lies far above the longest
      // dimming expected.
      if (c.poll_after_frames >= 0 && dimming >= c.poll_after_frames) StoreClient::Poll();
      Run(64, 1);
      dimmest = std::min(dimmest, renderer().lighting().ambient_intensity / lit.ambient_intensity);
      if (run().sending_panel) {
        said_sending = true;
        EXPECT_GT(engine().clock().time() - solved_at, 1.5) << "only once the dimming's own time is over";
      }
    }
    EXPECT_EQ(said_sending, c.min_dimming > 1.5) << "while the score is still being sent";
    EXPECT_EQ(run().sending_panel, nullptr) << "gone with the dimming";
    const double dimmed = engine().clock().time() - solved_at;
    EXPECT_GE(dimmed, c.min_dimming);
    EXPECT_LE(dimmed, c.max_dimming);
    EXPECT_LT(dimmest, 0.01f) << "the scene dims";
    EXPECT_EQ(run().ended_by, "solved");
    EXPECT_EQ(CmdPlay::current_cycles, 43) << "the clock stands still meanwhile";
    Frame(kRunFrame);
    if (PickLevelGroup* picker = PickLevelGroup::current()) {
      // "Intro" fades in from the lights the run gave back.
      EXPECT_FLOAT_EQ(picker->intensity1, lit.ambient_intensity) << "the lights come back";
      EXPECT_FLOAT_EQ(picker->intensity2, lit.light_intensity);
    } else {
      EXPECT_FLOAT_EQ(renderer().lighting().ambient_intensity, lit.ambient_intensity) << "the lights come back";
      EXPECT_FLOAT_EQ(renderer().lighting().light_intensity, lit.light_intensity);
    }

    EXPECT_EQ(std::filesystem::exists(slot), c.saved) << slot;
    if (c.saved) {
      std::ifstream in(slot);
      EXPECT_EQ(nlohmann::json::parse(in)["solved_cycles"], 43);
    }
    EXPECT_EQ(run().token != nullptr, c.sent);
    if (c.sent) {
      // In the case whose answer was never read, the dimming has ended without it, and these polls
      // bring it in late: it must still be reported, and once.
      for (int i = 0; i < 3; ++i) {
        StoreClient::Poll();
        Frame(kRunFrame);
      }
      EXPECT_EQ(Events("score_reported").size(), scores_before + 1) << "told when the answer comes";
    }
    Frame(kRunFrame);
    std::vector<std::string> scenes;
    const std::vector<nlohmann::json> all = Events();
    for (size_t i = events_before; i < all.size(); ++i) {
      if (all[i]["event"] == "scene_loaded") scenes.push_back(all[i]["name"]);
    }
    if (c.scene_after != nullptr) {
      ASSERT_FALSE(scenes.empty());
      EXPECT_EQ(scenes.front(), c.scene_after);
    } else {
      EXPECT_TRUE(scenes.empty()) << "back to editing";
      ASSERT_NE(World::current.get(), nullptr);
      EXPECT_FALSE(World::current->is_playing());
    }
    const std::vector<nlohmann::json> solved = Events("level_solved");
    ASSERT_FALSE(solved.empty());
    EXPECT_EQ(solved.back()["codename"], c.codename);
    EXPECT_EQ(solved.back()["cycles"], 43);
    // The solution's eight numbers are two blocks. In the level editor the level's blocks and the
    // solution's are one Model, so all of them count.
    EXPECT_EQ(solved.back()["blocks"], c.level_editor ? World::model_base->blocks().size() : 2u);
    // Whatever opened meanwhile ("Intro" opens the first level) is left.
    LoadScene("Bkgnd Red");
  }
}

// ---------------------------------------------------------------- runs that lose their World

TEST_F(RunLoop, ARunWhoseWorldIsGoneEndsQuietlyWithoutRebuildingAnything) {
  struct Case {
    const char* what;
    std::function<void(Engine&)> lose;
    const char* ended_by;
  };
  const Case cases[] = {
      {"the scene changes", [](Engine& engine) { engine.LoadScene("Bkgnd Night"); }, "world_gone"},
      {"a newer rebuild", [](Engine&) { World::ReloadWorld(); }, "world_gone"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoadScene("Bkgnd Red");
    ASSERT_NO_FATAL_FAILURE(Open(kFirstBelts));
    Play();
    Run(-32, 1);  // the music lowered by a rewind
    Run(16, 3);
    c.lose(engine());
    Frames(3, kRunFrame);
    EXPECT_EQ(run().phase, RunState::Phase::Ended);
    EXPECT_EQ(run().ended_by, c.ended_by);
    EXPECT_EQ(run().gthread, nullptr) << "its thread stopped";
    EXPECT_FALSE(SceneMusic::forced_reduced()) << "the music back";
    EXPECT_EQ(Events("run_stopped").back()["reason"], c.ended_by);
  }
  // In the new scene: no World rebuilt, no tool box shown for a run that is gone.
  LoadScene("Bkgnd Red");
  ASSERT_NO_FATAL_FAILURE(Open(kFirstBelts));
  Play();
  Run(16, 3);
  engine().LoadScene("Bkgnd Night");
  Frames(3, kRunFrame);
  EXPECT_TRUE(engine().FindComponentsOfType<World>(true).empty());
  EXPECT_EQ(SceneLoader::tsel_ui(), nullptr);
}

TEST_F(RunLoop, ASecondPlayEndsTheFirstRun) {
  ASSERT_NO_FATAL_FAILURE(Open(kFirstBelts));
  Play();
  Run(16, 8);
  const std::shared_ptr<const RunState> first = CmdPlay::run();
  Play();
  EXPECT_EQ(first->phase, RunState::Phase::Ended);
  EXPECT_EQ(first->ended_by, "replaced");
  EXPECT_EQ(first->gthread, nullptr);
  // The first of the nine frames takes cycle 1 and the other eight add 8 x 0.25, two more cycles.
  // If the first run still moved the shared counter, it would be past 3.
  Run(16, 9);
  EXPECT_EQ(CmdPlay::current_cycles, 3) << "one run counts the cycles: the second";
  EXPECT_EQ(Events("run_started").size(), 2u);
}

TEST_F(RunLoop, AFirstGeometryThatCannotBeMadeEndsTheRunAsAStop) {
  ASSERT_NO_FATAL_FAILURE(Open(kFirstBelts));
  // Replaced once the level is shown, so that it is the run's start that fails. World::services is
  // shared, which is why the last line sets it back.
  World::services.build_initial_geometry = [](const Model&) -> std::shared_ptr<const Geometry> {
    throw std::runtime_error("Assertion failed in GeometryUpdater");
  };
  Log::ClearFirstError();
  Play();
  Frames(3, kRunFrame);
  EXPECT_EQ(run().phase, RunState::Phase::Ended) << "not loading forever";
  EXPECT_EQ(run().ended_by, "load_failed");
  ASSERT_TRUE(Log::FirstError());
  EXPECT_NE(Log::FirstError()->text.find("Assertion failed in GeometryUpdater"), std::string::npos);
  EXPECT_EQ(Events("run_stopped").back()["reason"], "load_failed");
  World::services.build_initial_geometry = nullptr;
}

}  // namespace
}  // namespace quillmar
