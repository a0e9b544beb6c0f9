// The whole game, headless with scripted hands, run as the player runs it
// from the tool box: play, pause, rewind, play again and stop. Until the
// tool box is there to press its entries, the test executes them itself
// with the hand that would have picked them: the play command, then the
// speed box's items.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/event_log.h"
#include "game/cmd_play.h"
#include "game/cmd_speed.h"
#include "game/play_session.h"
#include "game/scene_loader.h"
#include "tools/tool_selection_ui.h"
#include "levels/level.h"
#include "levels/settings.h"
#include "ombrellui/controller.h"
#include "ombrellui/ombrell.h"

namespace quillmar {
namespace {

namespace fs = std::filesystem;

class PlayByHand : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(::testing::TempDir()) / ("play_by_hand_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    LevelSettings settings;
    settings.data_dir = dir_ / "data";
    settings.resources_dir = DefaultResourcesDir();
    Level::ResetForTests(settings);
    std::string error;
    ASSERT_TRUE(EventLog::Open(dir_ / "events.jsonl", &error)) << error;
  }
  void TearDown() override {
    EventLog::Close();
    fs::remove_all(dir_);
  }

  std::vector<nlohmann::json> Events() const {
    std::vector<nlohmann::json> events;
    std::ifstream in(dir_ / "events.jsonl");
    for (std::string line; std::getline(in, line);) events.push_back(nlohmann::json::parse(line));
    return events;
  }

  fs::path dir_;
};

// Pixels that differ between two pictures of one view.
int Differing(const Image& a, const Image& b) {
  int n = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const Pixel p = a.At(x, y), q = b.At(x, y);
      n += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 30;
    }
  }
  return n;
}

TEST_F(PlayByHand, PlayPauseRewindPlayAndStopEndWithTheFactoryAsEdited) {
  const fs::path script = dir_ / "hands.script";
  // The head looks down at the factory; the hands are out of view.
  std::ofstream(script) << "head place 0 1.35 -0.75\nhead orient 0.97630 0.21644 0 0\n"
                        << "place left -0.8 0.3 -0.5\nplace right 0.8 0.3 -0.5\nhold 100000\n";
  PlayOptions options;
  const char* root = std::getenv("QUILLMAR_TEST_DATA");
  options.level = std::string(root != nullptr ? root : "tests/data") + "/../e2e/data/first_belts.jlv";
  options.solution = dir_ / "mine.jsl";
  options.vr = VrChoice{VrChoice::Kind::Script, script};
  options.headless = true;
  options.size = {160, 100};
  options.screenshot = dir_ / "last.png";
  PlaySession session(options);
  ASSERT_EQ(session.Start(), std::nullopt);
  for (int frames = 0; !(World::current.get() && World::current->display_prepared()); ++frames) {
    ASSERT_LT(frames, 100) << "the level is shown";
    ASSERT_TRUE(session.Frame());
  }
  ASSERT_TRUE(session.Frame());
  const Image edited = session.last_picture();
  Controller& hand = *Ombrell::GetControllers()[1];

  // Play: the run starts at the speed box's play item, two cycles a second.
  CmdPlay& play = World::current->engine().CreateNode("play").AddComponent<CmdPlay>();
  play.Execute(hand);
  const auto item = [](const std::string& name) {
    ToolSelectionUI* box = SceneLoader::tsel_ui();
    EXPECT_NE(box, nullptr) << "the speed box";
    CmdSpeed* speed = box != nullptr ? box->node().Find(name)->GetComponent<CmdSpeed>() : nullptr;
    EXPECT_NE(speed, nullptr) << name;
    return speed;
  };
  const auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) ASSERT_TRUE(session.Frame());
  };
  frames(150);  // the first cycle at once, then five at 2 a second
  EXPECT_EQ(CmdPlay::current_cycles, 6);
  const Image running = session.last_picture();
  item("Pause")->Execute(hand);
  frames(30);
  item("Rewind")->Execute(hand);  // four cycles a second back
  frames(30);
  item("Play")->Execute(hand);
  frames(30);
  item("Stop")->Execute(hand);
  frames(3);
  std::string error;
  ASSERT_TRUE(session.Finish(&error)) << error;

  std::vector<std::string> names;
  std::vector<nlohmann::json> run;
  for (const nlohmann::json& event : Events()) {
    if (event["event"].get<std::string>().starts_with("run_")) {
      names.push_back(event["event"]);
      run.push_back(event);
    }
  }
  ASSERT_EQ(names, (std::vector<std::string>{"run_started", "run_resumed", "run_paused", "run_rewound", "run_resumed",
                                             "run_stopped"}));
  EXPECT_EQ(run[1]["speed"], 2);
  EXPECT_EQ(run[2]["cycle"], 6);
  EXPECT_EQ(run[3]["from"], 6);
  EXPECT_EQ(run[3]["cycle"], 4) << "two cycles back in half a second";
  EXPECT_EQ(run[5]["reason"], "stop");
  EXPECT_EQ(run[5]["cycle"], 5);

  // The last picture shows the factory as edited, not as last simulated.
  EXPECT_GT(Differing(running, edited), 50) << "the cubes moved while running";
  EXPECT_LT(Differing(session.last_picture(), edited), 20) << "after the stop, the factory as edited";
}

}  // namespace
}  // namespace quillmar
