// The tutorial and the controllers' look as a new player meets them: the
// real program headless with controller scripts, read by its events file
// and its pictures. The first level's texts follow what the player does,
// the ghost conveyor blinks, a slot already built on stays silent, and an
// HTC Vive wand's touchpad changes colour as a run starts.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "e2e/e2e_helpers.h"
#include "engine/render/camera.h"

namespace quillmar {
namespace {

using namespace e2e;
namespace fs = std::filesystem;

constexpr float kFrameSeconds = 1.0f / 60;
// The ghost conveyor shows for the first 0.75 s of every 1.35 s.
constexpr float kGhostPeriod = 1.35f, kGhostOn = 0.75f;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The frames a script holds: each "hold N", each "move ... over N" (one
// without "over").
int ScriptFrames(const std::string& script) {
  int frames = 0;
  std::istringstream in(script);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line.substr(0, line.find('#')));
    std::string command;
    words >> command;
    if (command == "hold") {
      int n = 0;
      words >> n;
      frames += n;
    } else if (command == "move" || (command == "head" && line.find(" to ") != std::string::npos)) {
      const size_t over = line.find(" over ");
      frames += over == std::string::npos ? 1 : std::stoi(line.substr(over + 6));
    }
  }
  return frames;
}

// The script up to its line `marker`, then `more`.
std::string ScriptUpTo(const std::string& script, const std::string& marker, const std::string& more) {
  const size_t at = script.find(marker);
  EXPECT_NE(at, std::string::npos) << marker;
  return script.substr(0, at) + more;
}

// How many pixels within `radius` of (px, py) differ clearly between two
// pictures.
int Differing(const Image& a, const Image& b, std::pair<int, int> at, int radius) {
  int differing = 0;
  for (int y = at.second - radius; y <= at.second + radius; ++y) {
    for (int x = at.first - radius; x <= at.first + radius; ++x) {
      differing += std::abs(Brightness(a.At(x, y)) - Brightness(b.At(x, y))) > 40;
    }
  }
  return differing;
}

// The dark panel of a text: pixels far darker than the sky and the floor.
int PanelPixels(const Image& picture, std::pair<int, int> at, int radius) {
  int dark = 0;
  for (int y = at.second - radius; y <= at.second + radius; ++y) {
    for (int x = at.first - radius; x <= at.first + radius; ++x) dark += Brightness(picture.At(x, y)) < 250;
  }
  return dark;
}

class NewPlayer : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = FreshTempDir(::testing::UnitTest::GetInstance()->current_test_info()->name()); }
  void TearDown() override { fs::remove_all(dir_); }

  struct Played {
    Image picture{1, 1, PixelFormat::Rgba8};
    std::vector<nlohmann::json> events;
    std::string out;
  };
  // The game with `script` (its text) on `level`, a data directory of the
  // test's own: the last frame and the events.
  Played PlayWith(const std::string& script, std::vector<std::string> level, std::vector<std::string> more = {}) {
    const fs::path script_file = dir_ / "hands.script", shot = dir_ / "shot.png", events = dir_ / "events.jsonl";
    std::ofstream(script_file) << script;
    fs::remove(events);
    std::vector<std::string> args = std::move(level);
    for (const std::string& arg : {std::string("--data-dir"), (dir_ / "data").string(), std::string("--vr"),
                                   std::string("script"), script_file.string(), std::string("--headless"),
                                   std::string("--size"), kSize, std::string("--screenshot"), shot.string(),
                                   std::string("--events"), events.string()}) {
      args.push_back(arg);
    }
    args.insert(args.end(), more.begin(), more.end());
    Played played;
    const auto [status, out] = Play(args);
    EXPECT_EQ(status, 0) << out;
    for (const char* bad : {"[Error]", "[Exception]", "[Assertion]"}) {
      EXPECT_EQ(out.find(bad), std::string::npos) << out;
    }
    played.out = out;
    played.picture = ReadPicture(shot);
    played.events = ReadEvents(events);
    return played;
  }

  // The numbers of the texts shown, in order.
  static std::vector<int> Shown(const Played& played) {
    std::vector<int> numbers;
    for (const nlohmann::json& event : played.events) {
      if (event.value("event", "") == "tutorial_text") numbers.push_back(event["number"]);
    }
    return numbers;
  }

  fs::path dir_;
};


TEST_F(NewPlayer, TheFirstLevelsTextsFollowWhatThePlayerBuilds) {
  const std::string script = ReadText(E2eData("tutorial_first_belts.script"));
  const Played built = PlayWith(script, {kFirstBelts});
  const std::vector<int> shown = Shown(built);
  ASSERT_GE(shown.size(), 5u) << built.out;
  EXPECT_EQ(std::vector<int>(shown.begin(), shown.begin() + 3), (std::vector<int>{0, 1, 16})) << "on opening";
  EXPECT_EQ(shown[3], 2) << "by the open menu";
  EXPECT_EQ(shown[4], 7) << "the conveyor in hand";
  // Every edit makes a new World, which shows its text again.
  const auto first8 = std::find(shown.begin(), shown.end(), 8);
  const auto first9 = std::find(shown.begin(), shown.end(), 9);
  ASSERT_NE(first8, shown.end()) << "the first belt placed";
  ASSERT_NE(first9, shown.end()) << "both belts placed";
  EXPECT_LT(first8 - shown.begin(), first9 - shown.begin());
  EXPECT_EQ(shown.back(), 9);
  EXPECT_EQ(std::count(shown.begin(), shown.end(), 21), 0) << "no belt was turned wrong";
}

TEST_F(NewPlayer, TheGhostConveyorBlinksWhereTheFirstBeltGoes) {
  // The conveyor taken, the hand out of the way: two last frames, one in
  // the middle of the ghost's time on and one in the middle of its time off.
  const std::string script = ReadText(E2eData("tutorial_first_belts.script"));
  const std::string away = "move right to 0.35 1.2 -0.55 over 20\n";
  const int taken = ScriptFrames(ScriptUpTo(script, "# conveyor taken", away));
  auto hold_until = [&](float phase) {
    const float now = static_cast<float>(taken) * kFrameSeconds;
    float wait = std::fmod(phase - std::fmod(now, kGhostPeriod) + 2 * kGhostPeriod, kGhostPeriod);
    if (wait < 0.2f) wait += kGhostPeriod;  // the text has time to show
    return ScriptUpTo(script, "# conveyor taken", away + "hold " + std::to_string(std::lround(wait / kFrameSeconds)) + "\n");
  };
  const Played on = PlayWith(hold_until(kGhostOn / 2), {kFirstBelts});
  const Played off = PlayWith(hold_until((kGhostOn + kGhostPeriod) / 2), {kFirstBelts});
  for (const Played* played : {&on, &off}) {
    const std::vector<int> shown = Shown(*played);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), 7) << played->out;
  }
  const ScriptView view;
  const auto ghost = view.PixelOf(ScriptView::CellInWorld(Vec3(0.05f, 0.1f, -0.95f), 0.2f));
  EXPECT_GT(Differing(on.picture, off.picture, ghost, 10), 40) << "the ghost at " << ghost.first << "," << ghost.second;
  // Elsewhere on the floor the two pictures agree.
  const auto empty = view.PixelOf(ScriptView::CellInWorld(Vec3(2, 0, 0), 0.2f));
  EXPECT_LT(Differing(on.picture, off.picture, empty, 10), 5);
}

TEST_F(NewPlayer, AnEmptySlotShowsTheFirstTextsAndOneWithBlocksNone) {
  const std::string hold =
      "head place 0 1.35 -0.75\nhead orient 0.97630 0.21644 0 0\n"
      "place left -0.8 0.3 -0.5\nplace right 0.8 0.3 -0.5\nhold 60\n";
  const Played empty = PlayWith(hold, {kFirstBelts});
  const Played solved = PlayWith(hold, {E2eData("first_belts.jlv"), E2eData("first_belts.jsl")});
  EXPECT_EQ(Shown(empty), (std::vector<int>{0, 1, 16}));
  EXPECT_EQ(Shown(solved), std::vector<int>{}) << solved.out;
  // Where the three texts float, a dark panel in the one picture, the sky
  // in the other.
  const ScriptView view;
  for (const Vec3 text : {Vec3(1.6f, 3.6f, 2.6f), Vec3(-2.9f, 2.8f, 0.6f), Vec3(4.4f, 2.1f, -1.2f)}) {
    const auto at = view.PixelOf(ScriptView::CellInWorld(text));
    EXPECT_GT(PanelPixels(empty.picture, at, 4), 40) << "a text at " << at.first << "," << at.second;
    EXPECT_EQ(PanelPixels(solved.picture, at, 4), 0) << "none at " << at.first << "," << at.second;
  }
}

// The right wand's touchpad, seen from above: pixels of a colour near it.
int PixelsOf(const Image& picture, Pixel colour) {
  int count = 0;
  for (int y = kHeight / 2; y < kHeight; ++y) {
    for (int x = kWidth / 2; x < kWidth; ++x) count += Near(picture.At(x, y), colour, 10);
  }
  return count;
}

TEST_F(NewPlayer, TheViveTouchpadTurnsToTheRunIconAsTheRunStarts) {
  const std::string script = ReadText(E2eData("vive_hands.script"));
  const std::vector<std::string> level = {E2eData("first_belts.jlv"), E2eData("first_belts.jsl")};
  const Played editing = PlayWith(script, level);
  const Played running = PlayWith(script, level, {"--run"});
  ASSERT_FALSE(ReadEvents(dir_ / "events.jsonl", "run_started").empty()) << running.out;
  // The template table's touchpad looks, unlit: the menu icon's grey (the
  // grips' too) and the run icon's blue.
  const Pixel menu{128, 128, 135}, run{51, 140, 242};
  const int touchpad = PixelsOf(running.picture, run);
  EXPECT_GT(touchpad, 200) << "the run's icon";
  EXPECT_EQ(PixelsOf(editing.picture, run), 0);
  EXPECT_NEAR(PixelsOf(editing.picture, menu) - PixelsOf(running.picture, menu), touchpad, touchpad / 10)
      << "while editing the touchpad shows the menu icon";
}

}  // namespace
}  // namespace quillmar
