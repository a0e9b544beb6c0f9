// The game as a new player meets it, the real program headless with a
// controller script and its events file: a run played from the tool box,
// a level whose sky does not exist, and a start without any level named (a
// solved level whose score reaches the level server is in picker_test.cpp).

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "e2e/e2e_helpers.h"
#include "engine/render/pixel_difference.h"

namespace quillmar {
namespace {

using namespace std::chrono_literals;
using namespace e2e;
namespace fs = std::filesystem;

// Names are kept in file order with repeats, so comparing the result with a list checks order and
// count together. Each element must hold a string under "event".
std::vector<std::string> Names(const std::vector<nlohmann::json>& events) {
  std::vector<std::string> names;
  for (const nlohmann::json& event : events) names.push_back(event["event"]);
  return names;
}

// Each test works in a folder named after the process id and the test, so tests running at the
// same time do not share data. The game starts from an empty data directory.
class PlayTheGame : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = TempFile(::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A folder left under the same name would bring old saves and events into the test, so it goes
    // first. Creating "data" then makes its parent too.
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "data");
    events_ = dir_ / "events.jsonl";
  }
  // This also runs after a failed assertion, so the pictures and events are gone by then; the
  // checks therefore print the program's output.
  void TearDown() override { fs::remove_all(dir_); }

  // Puts the text after a fixed opening: the head tilted about 25 degrees down, as in ScriptView's
  // default, and the hands out to the sides. The unnamed stream closes at the end of its
  // statement, so the script is complete on disk before the path is returned. A second call in one
  // test overwrites the first script.
  fs::path Script(const std::string& text) {
    const fs::path path = dir_ / "hands.script";
    std::ofstream(path) << "head place 0 1.35 -0.75\nhead orient 0.97630 0.21644 0 0\n"
                        << "place left -0.8 0.3 -0.5\nplace right 0.8 0.3 -0.5\n"
                        << text;
    return path;
  }

  fs::path dir_, events_;
};

TEST_F(PlayTheGame, ARunPlayedFromTheToolBoxEndsWithTheFactoryAsEdited) {
  const std::string script = E2eData("run_from_the_tool_box.script");
  // The first level under a codename without a tutorial: the texts a new
  // player's run brings would change the picture.
  std::ifstream in(E2eData("first_belts.jlv"));
  nlohmann::json level = nlohmann::json::parse(in);
  level["codename"] = "C-RUNLOOPTEST";
  const fs::path file = dir_ / "no_tutorial.jlv";
  std::ofstream(file) << level.dump();
  // Both runs share the level, script, data directory and picture size, so their last pictures can
  // be compared pixel by pixel. Only the picture's path and the extra arguments differ.
  const auto play = [&](const fs::path& shot, std::vector<std::string> extra) {
    std::vector<std::string> args = {file.string(), "--data-dir", (dir_ / "data").string(), "--vr",
                                     "script", script, "--headless", "--size", "160x100", "--screenshot",
                                     shot.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return Play(args);
  };
  // The level shown, the hand at rest, before the play command.
  const auto [edited_status, edited_out] = play(dir_ / "edited.png", {"--frames", "20"});
  ASSERT_EQ(edited_status, 0) << edited_out;
  const auto [status, out] = play(dir_ / "last.png", {"--events", events_.string()});
  ASSERT_EQ(status, 0) << out;

  const std::vector<nlohmann::json> events = ReadEvents(events_);
  ExpectListedInTheReadme(events);
  EXPECT_TRUE(ReadEvents(events_, "error").empty()) << out;
  // The two lists grow together, so an index in `names` finds the same event in `run`. Commands
  // carry their own name in the text, which tells Play from Rewind.
  std::vector<nlohmann::json> run;
  std::vector<std::string> names;
  for (const nlohmann::json& event : events) {
    const std::string name = event["event"];
    if (name.starts_with("run_") || name == "command") {
      run.push_back(event);
      names.push_back(name == "command" ? "command " + event["name"].get<std::string>() : name);
    }
  }
  // A rewind is told once it ends, when the next speed is picked.
  ASSERT_EQ(names, (std::vector<std::string>{"command Play", "run_started", "run_resumed", "command Pause",
                                             "run_paused", "command Rewind", "command Play", "run_rewound",
                                             "run_resumed", "command Stop", "run_stopped"}))
      << out;
  // The fixed indices below rely on the exact match asserted above: 2 is the first run_resumed, 4
  // run_paused, 7 run_rewound and 10 run_stopped.
  EXPECT_EQ(run[2]["speed"], 2);
  const int paused_at = run[4]["cycle"];
  EXPECT_GE(paused_at, 5);
  // The rewind has to start at the paused cycle and end before it: paused at 6, `from` must be 6
  // and `cycle` at most 5.
  EXPECT_EQ(run[7]["from"], paused_at);
  EXPECT_LT(run[7]["cycle"].get<int>(), paused_at) << "rewound";
  EXPECT_EQ(run[10]["reason"], "stop");

  const Image edited = ReadPicture(dir_ / "edited.png");
  const Image last = ReadPicture(dir_ / "last.png");
  // A picture here has 160 x 100 = 16,000 pixels, so the limit leaves room for only a tiny
  // difference.
  EXPECT_LT(testing::DifferentPixels(last, edited), 20) << "after the stop, the factory as edited";
}

TEST_F(PlayTheGame, ASkyThatDoesNotExistIsAnErrorOnScreenAndTheSkyIsRed) {
  std::ifstream in(E2eData("first_belts.jlv"));
  nlohmann::json level = nlohmann::json::parse(in);
  level["background"] = "Purple";
  const fs::path file = dir_ / "purple.jlv";
  std::ofstream(file) << level.dump();
  const fs::path shot = dir_ / "purple.png";
  const auto [status, out] = Play({file.string(), "--data-dir", (dir_ / "data").string(), "--vr", "script",
                                   Script("hold 40\n").string(), "--headless", "--size", kSize, "--screenshot",
                                   shot.string(), "--events", events_.string()});
  // The unknown sky is told by an event and on screen, while the program still has to exit with 0.
  EXPECT_EQ(status, 0) << out;
  const std::vector<nlohmann::json> errors = ReadEvents(events_, "error");
  ASSERT_EQ(errors.size(), 1u) << out;
  EXPECT_EQ(errors[0]["type"], "Error");
  EXPECT_EQ(errors[0]["text"], "unknown background sky: Purple");
  ExpectListedInTheReadme(ReadEvents(events_));

  const Image picture = ReadPicture(shot);
  const Pixel sky = picture.At(2, 2);
  EXPECT_GT(sky.r, sky.b + 40) << "the red sky in the corner";
  // The panel, in front of the view: dark, with light letters on it.
  int dark = 0, letters = 0;
  // Scans the middle half each way, which leaves out the corner sampled for the sky. At 640x400
  // that is 320 x 200 = 64,000 pixels, and the dark ones must exceed 256,000 / 8 = 32,000, half of
  // them. Brightness adds three channels, so it runs from 0 to 765.
  for (int y = picture.height() / 4; y < picture.height() * 3 / 4; ++y) {
    for (int x = picture.width() / 4; x < picture.width() * 3 / 4; ++x) {
      const Pixel p = picture.At(x, y);
      dark += Brightness(p) < 100;
      letters += Brightness(p) > 600;
    }
  }
  EXPECT_GT(dark, kWidth * kHeight / 8) << "the error panel";
  EXPECT_GT(letters, 200) << "its text";
}

TEST_F(PlayTheGame, WithoutALevelTheLogoLeadsToThePickerShowingTheFirstCategory) {
  const auto [status, out] = Play({"--data-dir", (dir_ / "data").string(), "--vr", "script",
                                   Script("hold 40\n").string(), "--headless", "--size", "160x100", "--events",
                                   events_.string()});
  EXPECT_EQ(status, 0) << out;
  const std::vector<nlohmann::json> events = ReadEvents(events_);
  ExpectListedInTheReadme(events);
  EXPECT_EQ(Names(events), (std::vector<std::string>{"scene_loaded", "scene_loaded", "category_shown"})) << out;
  // The comparison of names does not stop the test when it fails, so the count is asserted before
  // indexing.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0]["name"], "Loading");
  EXPECT_EQ(events[1]["name"], "Intro");
  EXPECT_EQ(events[2]["name"], "Basics") << "the built-in levels' first category";
  EXPECT_GT(events[1]["frame"].get<int>(), 15) << "after the logo's time";
}

}  // namespace
}  // namespace quillmar
