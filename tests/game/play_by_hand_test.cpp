// The whole game, headless with scripted hands, run as the player runs it
// from the tool box: the play command of the editing box, then pause,
// rewind, play again and stop from the speed box, each entry taken through
// the box's menu by the right hand.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/event_log.h"
#include "engine/render/pixel_difference.h"
#include "game/cmd_play.h"
#include "game/cmd_speed.h"
#include "game/play_session.h"
#include "game/scene_loader.h"
#include "tools/tool_selection_ui.h"
#include "levels/level.h"
#include "levels/settings.h"
#include "ombrellui/controller.h"
#include "ombrellui/ombrell.h"
#include "ombrellui/scripted_manager.h"

namespace quillmar {
namespace {

namespace fs = std::filesystem;
using testing::DifferentPixels;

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

TEST_F(PlayByHand, PlayPauseRewindPlayAndStopEndWithTheFactoryAsEdited) {
  const fs::path script = dir_ / "hands.script";
  // The head looks down at the factory; the right hand waits beside it,
  // pointing at no block; the left one is out of view.
  std::ofstream(script) << "head place 0 1.35 -0.75\nhead orient 0.97630 0.21644 0 0\n"
                        << "place left -0.8 0.3 -0.5\nplace right 0.3 1.25 -0.3\nhold 1\n";
  PlayOptions options;
  const char* root = std::getenv("QUILLMAR_TEST_DATA");
  // The first level under a codename without a tutorial: the texts a new
  // player's run brings would change the picture.
  std::ifstream in(std::string(root != nullptr ? root : "tests/data") + "/../e2e/data/first_belts.jlv");
  nlohmann::json level = nlohmann::json::parse(in);
  level["codename"] = "C-RUNLOOPTEST";
  options.level = (dir_ / "no_tutorial.jlv").string();
  std::ofstream(options.level) << level.dump();
  options.solution = dir_ / "mine.jsl";
  options.vr = VrChoice{VrChoice::Kind::Script, script};
  options.headless = true;
  options.size = {160, 100};
  options.screenshot = dir_ / "last.png";
  PlaySession session(options);
  ASSERT_EQ(session.Start(), std::nullopt);
  ScriptedHand& hand = dynamic_cast<ScriptedVRManager&>(Ombrell::GetOmbrellVRManager()).live.hands[1];
  // The script is over after its first frame: the hands stay as set here.
  // (tests/e2e/data/run_from_the_tool_box.script plays these frames.)
  const auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) session.Frame();
  };
  for (int n = 0; !(World::current.get() && World::current->display_prepared()); ++n) {
    ASSERT_LT(n, 100) << "the level is shown";
    frames(1);
  }
  frames(1);
  const Image edited = session.last_picture();
  const Vec3 rest = hand.position;
  // Holds the tool box's button, moves the hand onto the entry named
  // `name` and lets go: the entry is taken.
  const auto pick = [&](const std::string& name) {
    hand.state.touchpad_pressed = true;
    frames(2);
    ToolSelectionUI* box = SceneLoader::tsel_ui();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(box->menu_open) << "the menu opens for " << name;
    GrayTool* entry = nullptr;
    for (const auto& candidate : box->grayed_tools) {
      if (candidate && candidate->toolName == name) entry = candidate.get();
    }
    ASSERT_NE(entry, nullptr) << name;
    hand.position = box->node().TransformPoint(entry->tool_xyz);
    frames(3);
    ASSERT_TRUE(box->selected_menu_option);
    ASSERT_EQ(box->grayed_tools[static_cast<size_t>(*box->selected_menu_option)].get(), entry) << name << " is highlighted";
    hand.state.touchpad_pressed = false;
    frames(1);
    hand.position = rest;
  };

  // Play: the speed box comes with its play item picked, two cycles a second.
  ASSERT_NO_FATAL_FAILURE(pick("Play"));
  frames(160);
  const int played_cycles = CmdPlay::current_cycles;
  EXPECT_GE(played_cycles, 5);
  const Image running = session.last_picture();
  ASSERT_NO_FATAL_FAILURE(pick("Pause"));
  frames(30);
  EXPECT_EQ(CmdPlay::current_cycles, played_cycles) << "paused";
  ASSERT_NO_FATAL_FAILURE(pick("Rewind"));  // four cycles a second back
  frames(30);
  const int rewound_to = CmdPlay::current_cycles;
  EXPECT_LT(rewound_to, played_cycles);
  ASSERT_NO_FATAL_FAILURE(pick("Play"));
  frames(30);
  ASSERT_NO_FATAL_FAILURE(pick("Stop"));
  frames(40);  // the speed box flies off for half a second
  EXPECT_NE(SceneLoader::tsel_ui(), nullptr);
  EXPECT_EQ(SceneLoader::tsel_ui()->node().name(), "Tool Box") << "back to editing";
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
  EXPECT_EQ(run[2]["cycle"], played_cycles);
  EXPECT_EQ(run[3]["from"], played_cycles);
  EXPECT_EQ(run[3]["cycle"], rewound_to);
  EXPECT_EQ(run[5]["reason"], "stop");

  // The last picture shows the factory as edited, not as last simulated.
  EXPECT_GT(DifferentPixels(running, edited), 50) << "the cubes moved while running";
  EXPECT_LT(DifferentPixels(session.last_picture(), edited), 20) << "after the stop, the factory as edited";
}

}  // namespace
}  // namespace quillmar
