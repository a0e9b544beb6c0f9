#pragma once

// A level of the built-in campaign open in the game, headless, at frames of
// 1/64 s (the clock's steps are exact), with the store of built-in levels
// loaded and the events log kept: the run loop's tests start a run and set
// its speed as the speed box would.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/event_log.h"
#include "game/cmd_play.h"
#include "game/game_fixture.h"
#include "game/play_level.h"
#include "game/scene_setup.h"
#include "levels/store_client.h"
#include "ombrellui/controller.h"

namespace quillmar::testing {

// First belts, as its reference solution solves it in 43 cycles.
inline constexpr const char* kFirstBelts = "C-CKWECZAUBSL";
inline const std::vector<int32_t> kFirstBeltsSolution = {114, 0, 0, -1, 87, 0, 0, 2};
// Quarter turn: without its rotator the first cube arrives unturned, a
// wrong product, at cycle 6.
inline constexpr const char* kQuarterTurn = "C-BFNOXYLOMXV";

// A step the test holds: the step numbered `hold_at` (counted from 1 over
// the whole test) waits until Open. The step function shares the state, so
// a run ended only after the test's body (at its tear-down) still finds it.
class HeldStep {
 public:
  explicit HeldStep(int hold_at) : state_(std::make_shared<State>()) { state_->hold_at = hold_at; }
  GeomThread::StepFunction Function() {
    return [state = state_](const GeomThread::GeometryPtr& geom) {
      if (++state->steps == state->hold_at) {
        std::unique_lock lock(state->mutex);
        state->held = true;
        state->opened.wait(lock, [&] { return state->open; });
      }
      return Geometry::ComputeNextStep(*geom);
    };
  }
  void Open() {
    {
      std::lock_guard lock(state_->mutex);
      state_->open = true;
    }
    state_->opened.notify_all();
  }
  // Whether the held step has begun: every step before it is delivered.
  bool held() {
    std::lock_guard lock(state_->mutex);
    return state_->held;
  }
  ~HeldStep() { Open(); }

 private:
  struct State {
    int hold_at = 0;
    std::atomic<int> steps{0};
    std::mutex mutex;
    std::condition_variable opened;
    bool held = false, open = false;
  };
  std::shared_ptr<State> state_;
};

class RunTest : public GameTest {
 protected:
  static constexpr double kRunFrame = 1.0 / 64;

  void SetUp() override {
    GameTest::SetUp();
    StoreClient::ResetForTests();
    StoreClient::LoadStoreOnce();
    events_path_ = dir_ / "events.jsonl";
    std::filesystem::create_directories(dir_);
    std::string error;
    ASSERT_TRUE(EventLog::Open(events_path_, &error)) << error;
    LoadScene("Bkgnd Red");
    Frame();
  }
  void TearDown() override {
    GameTest::TearDown();
    EventLog::Close();
    StoreClient::ResetForTests();
  }

  // Opens slot 1 of a built-in level with these solution blocks, and runs
  // frames until its World is shown.
  void Open(const std::string& codename, const std::vector<int32_t>& solution = {}) {
    auto opened = OpenPlayLevel(codename, "", 1);
    ASSERT_TRUE(std::holds_alternative<PlayLevel>(opened)) << std::get<std::string>(opened);
    PlayLevel level = std::get<PlayLevel>(std::move(opened));
    level.solution_file->blocks = solution;
    level.model = std::make_shared<Model>();
    level.model->Deserialize(*level.solution_file);
    const Ref<World> before = World::current;
    SceneSetup::LoadLevel(std::move(level), /*level_editor=*/false);
    const auto shown = [&] { return Shown() && World::current.get() != before.get(); };
    for (int i = 0; i < 5 && !shown(); ++i) Frame(kRunFrame);
    ASSERT_TRUE(shown());
  }
  static bool Shown() { return World::current.get() != nullptr && World::current->display_prepared(); }

  // Picks play, as the tool box would; the speed box's own speed is not
  // picked (no such item), so the run starts paused.
  void Play() {
    CmdPlay& play = engine().CreateNode("play").AddComponent<CmdPlay>();
    play.speedItem = 99;
    play.Execute(*Ombrell::GetControllers()[1]);
  }
  void Run(float speed, int frames) {
    CmdPlay::current_game_speed = speed;
    for (int i = 0; i < frames; ++i) Frame(kRunFrame);
  }
  static const RunState& run() { return *CmdPlay::run(); }

  // The events written so far, of one name or all.
  std::vector<nlohmann::json> Events(const std::string& name = "") const {
    std::vector<nlohmann::json> found;
    std::ifstream in(events_path_);
    for (std::string line; std::getline(in, line);) {
      nlohmann::json event = nlohmann::json::parse(line);
      if (name.empty() || event["event"] == name) found.push_back(std::move(event));
    }
    return found;
  }
  std::vector<std::string> EventNames() const {
    std::vector<std::string> names;
    for (const nlohmann::json& event : Events()) names.push_back(event["event"]);
    return names;
  }

  std::filesystem::path events_path_;
};

}  // namespace quillmar::testing
