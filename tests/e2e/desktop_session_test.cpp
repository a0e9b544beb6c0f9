// A first session without a headset: the real program in a window on a
// virtual X display, in the desktop simulator, against the real level server
// on loopback, driven only by real key and mouse events (xdotool) as the
// simulator's key map tells a player. The mouse points with the controller:
// a pixel worked out from the head's camera puts the tip, and its laser,
// where the headset script of the same session puts the hand.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "apps/child_process.h"
#include "apps/virtual_display.h"
#include "e2e/e2e_helpers.h"
#include "engine/render/camera.h"
#include "e2e/session_steps.h"
#include "server/server_process.h"
#include "server/sqlite_db.h"

namespace quillmar {
namespace {

using namespace std::chrono_literals;
using namespace e2e;
using testing::ChildProcess;
using testing::Installed;
using testing::RunProgram;
namespace fs = std::filesystem;

// The simulator's head: in the picker where it starts, at the eyes of a
// standing player; looking down by the right button's drag.
const Vec3 kPickerEye(0, 1.6f, 0);
constexpr float kPickerPitch = 30;  // degrees down: 150 pixels of drag up
// In the level, where the simulator places the head: back from the factory
// and above it, looking down at its centre from 1.1 times the size of what
// the first level shows (5 by 2 by 6 cells of 10 cm).
constexpr float kLevelPitch = 25;
const float kLevelDistance = 1.1f * 0.1f * std::sqrt(25.0f + 4.0f + 36.0f);
const Vec3 kLevelEye(0, 1 + kLevelDistance * std::sin(glm::radians(kLevelPitch)),
                     -kLevelDistance* std::cos(glm::radians(kLevelPitch)));
// The factory's cell (x, y, z) stands at (0.1 (x - 1), 1 + 0.1 y, 0.1 z).
Vec3 CellCentre(int x, int y, int z) {
  return Vec3(0.1f * static_cast<float>(x - 1), 1 + 0.1f * static_cast<float>(y),
              0.1f * static_cast<float>(z));
}
constexpr float kReachPerNotch = 0.02f;  // m, the simulator's wheel

// The heading the tool box's menu opens with at a hand at `hand` pointing
// along `forward`, seen from `eye`: the forward direction, tilted as the
// line from the eye to the hand is tilted away from straight up, in degrees
// about the vertical.
float MenuHeading(Vec3 eye, Vec3 hand, Vec3 forward) {
  const Vec3 from = Vec3(0, 1.2f, 0) - glm::normalize(hand - eye), up(0, 1, 0);
  const Vec3 a = glm::normalize(from), axis = glm::cross(a, up);
  const Quat tilt = glm::normalize(Quat(1 + glm::dot(a, up), axis.x, axis.y, axis.z));
  const Vec3 f = tilt * forward;
  return glm::degrees(std::atan2(f.x, f.z));
}

// The headset script of the same session (tests/e2e/data/first_session.script)
// looks straight ahead from its eye, its hand pointing straight ahead too.
const Vec3 kScriptEye(0, 1.35f, -0.75f);

// An entry of a menu the headset script takes, as it stands from the hand
// the menu opened at: `entry` of the script's menu opened at `hand`.
struct ScriptMenuEntry {
  Vec3 hand, entry;
};
// The tool box's conveyor; with the box opened again within three seconds
// of an undo or a redo, the entry beside the one under the hand: redo after
// undo, play after redo.
const ScriptMenuEntry kConveyor{{0.3f, 1.1f, -0.35f}, {0.2405f, 1.165f, -0.3574f}};
const ScriptMenuEntry kUndo{{0.3f, 1.25f, -0.3f}, {0.265f, 1.18f, -0.3f}};
const ScriptMenuEntry kRedoAfterUndo{{0.3f, 1.25f, -0.3f}, {0.37f, 1.25f, -0.3f}};
const ScriptMenuEntry kPlayAfterRedo{{0.3f, 1.25f, -0.3f}, {0.385f, 1.25f, -0.3f}};
// The speed box opens with the speed in force under the hand: pause beside
// two cycles a second, rewind beside pause, play beside rewind, fastest
// beside play.
const ScriptMenuEntry kPause{{0.3f, 1.25f, -0.3f}, {0.2404f, 1.25f, -0.3059f}};
const ScriptMenuEntry kRewind{{0.3f, 1.25f, -0.3f}, {0.2415f, 1.25f, -0.313f}};
const ScriptMenuEntry kPlayAgain{{0.3f, 1.25f, -0.3f}, {0.4182f, 1.25f, -0.2812f}};
const ScriptMenuEntry kFastest = kPlayAgain;

// Where that entry stands when the menu opens at a mouse-pointed hand seen
// from `eye`, the menu turned as it is turned there.
Vec3 MenuEntry(Vec3 eye, Vec3 hand, const ScriptMenuEntry& script) {
  const float turn = MenuHeading(eye, hand, glm::normalize(hand - eye)) -
                     MenuHeading(kScriptEye, script.hand, Vec3(0, 0, 1));
  return hand + glm::angleAxis(glm::radians(turn), Vec3(0, 1, 0)) * (script.entry - script.hand);
}

// The success panel glides to 1.2 m ahead of the eyes, level with them;
// its "Intro" button stands there down and to the right.
const Vec3 kIntroButtonFromTheEye(0.165f, -0.2085f, 1.2f);

class DesktopSession : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* program : {"Xvfb", "xdotool", "import"}) {
      if (!Installed(program)) GTEST_SKIP() << program << " is not installed";
    }
    dir_ = FreshTempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    events_ = dir_ / "events.jsonl";
  }
  void TearDown() override {
    game_.reset();
    xvfb_.reset();
    fs::remove_all(dir_);
  }

  void StartGame(const server::testing::ServerProcess& server) {
    xvfb_ = std::make_unique<ChildProcess>(std::vector<std::string>{
        "Xvfb", "-displayfd", "1", "-screen", "0", "800x600x24", "-nolisten", "tcp"});
    const std::optional<std::string> display_number = xvfb_->ReadLine(30s);
    ASSERT_TRUE(display_number) << "Xvfb did not start";
    display_ = "DISPLAY=:" + *display_number;
    game_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{QUILLMAR_PROGRAM, "play", "--data-dir", (dir_ / "data").string(),
                                 "--server", server.BaseUrl(), "--server-certificate",
                                 server.CertificateFile().string(), "--vr", "desktop", "--size",
                                 kSize, "--events", events_.string()},
        // The GL driver SDL loads leaves allocations that cannot be freed.
        std::vector<std::string>{
            display_, "SDL_VIDEODRIVER=x11",
            "DBUS_SESSION_BUS_ADDRESS=disabled:", "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"});
    const auto [status, window_ids] =
        RunProgram({"xdotool", "search", "--sync", "--name", "^Quillmar$"}, {display_}, 60s);
    ASSERT_EQ(status, 0);
    window_ = window_ids.substr(0, window_ids.find('\n'));
    ASSERT_EQ(RunProgram({"xdotool", "windowfocus", "--sync", window_}, {display_}, 30s).first, 0);
  }

  // xdotool with these words.
  void Do(std::vector<std::string> words) {
    words.insert(words.begin(), "xdotool");
    const auto [status, output] = RunProgram(words, {display_}, 30s);
    ASSERT_EQ(status, 0) << output;
  }

  // How many events the log holds: what an awaited event comes after.
  size_t EventCount() const { return ReadEvents(events_).size(); }
  // Until that event is in the game's log (see e2e::AwaitEvent).
  bool AwaitEvent(const std::string& name, const std::string& field = "", const nlohmann::json& value = {},
                  size_t after = 0, std::chrono::seconds at_most = 60s) const {
    return e2e::AwaitEvent(events_, name, field, value, after, at_most);
  }

  static int DifferingPixels(const Image& a, const Image& b) {
    int differing = 0;
    for (int y = 0; y < a.height() && y < b.height(); ++y) {
      for (int x = 0; x < a.width() && x < b.width(); ++x) differing += !Near(a.At(x, y), b.At(x, y), 8);
    }
    return differing;
  }
  Image Shot() {
    const fs::path shot = dir_ / "window.png";
    const auto [status, output] =
        RunProgram({"import", "-window", window_, shot.string()}, {display_}, 30s);
    EXPECT_EQ(status, 0) << output;
    return ReadPicture(shot);
  }
  // Until the window's picture differs from `before` in more than `share`
  // of its pixels: a frame has drawn what the last input did.
  bool AwaitChange(const Image& before, double share) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
      const Image now = Shot();
      const int differing = DifferingPixels(now, before);
      if (differing > share * now.width() * now.height()) return true;
      last_differing_ = differing;
    }
    return false;
  }

  // Until two pictures of the window in a row differ in fewer than `share`
  // of their pixels: what was moving has come to rest.
  bool AwaitStill(double share) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    Image before = Shot();
    while (std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(200ms);
      const Image now = Shot();
      if (DifferingPixels(now, before) < share * now.width() * now.height()) return true;
      before = now;
    }
    return false;
  }

  // The right mouse button dragged `pixels` up from the window's bottom:
  // the head looks down by a fifth of a degree a pixel.
  void LookDown(int pixels) {
    const Image start = Shot();
    Do({"mousemove", "--window", window_, std::to_string(kWidth / 2), std::to_string(kHeight - 5)});
    ASSERT_TRUE(AwaitChange(start, 0.001)) << "the controller moved";
    Do({"mousedown", "3"});
    const Image before = Shot();
    Do({"mousemove_relative", "--", "0", std::to_string(-pixels)});
    ASSERT_TRUE(AwaitChange(before, 0.05)) << "the head turned " << last_differing_;
    Do({"mouseup", "3"});
  }

  // The pixel `target` is seen at from `eye`.
  static std::pair<int, int> PixelOf(const Camera& eye, Vec3 target) {
    const Vec4 clip = eye.ProjectionMatrix(static_cast<float>(kWidth) / kHeight) *
                      eye.ViewMatrix() * Vec4(target, 1);
    const Vec3 ndc = Vec3(clip) / clip.w;
    return {static_cast<int>((ndc.x * 0.5f + 0.5f) * kWidth),
            static_cast<int>((1 - (ndc.y * 0.5f + 0.5f)) * kHeight)};
  }

  // The tip put on the line from `eye` through `target`'s pixel, at the
  // reach it has, and seen there: its laser runs through `target`.
  void PointAt(const Camera& eye, Vec3 target) {
    const auto [x, y] = PixelOf(eye, target);
    ASSERT_TRUE(x >= 0 && x < kWidth && y >= 0 && y < kHeight) << "in view: " << x << " " << y;
    const Image before = Shot();
    Do({"mousemove", "--window", window_, std::to_string(x), std::to_string(y)});
    ray_ = glm::normalize(target - eye.position);
    tip_ = eye.position + ray_ * reach_;
    ASSERT_TRUE(AwaitChange(before, 0.001)) << "the controller moved";
  }
  void PointAndClick(const Camera& eye, Vec3 target) {
    ASSERT_NO_FATAL_FAILURE(PointAt(eye, target));
    Do({"click", "1"});
  }
  // The tip pointed at `target`, then carried along its line by the wheel
  // to about `target` itself (the wheel goes by whole notches).
  void Reach(const Camera& eye, Vec3 target) {
    ASSERT_NO_FATAL_FAILURE(PointAt(eye, target));
    const int notches = static_cast<int>(
        std::lround((glm::length(target - eye.position) - reach_) / kReachPerNotch));
    if (notches == 0) return;
    const Image along = Shot();
    Do({"click", "--repeat", std::to_string(std::abs(notches)), "--delay", "10",
        notches > 0 ? "4" : "5"});
    reach_ += static_cast<float>(notches) * kReachPerNotch;
    tip_ = eye.position + ray_ * reach_;
    ASSERT_TRUE(AwaitChange(along, 0.0002)) << "the controller moved along its line";
  }
  void ReachAndClick(const Camera& eye, Vec3 target) {
    ASSERT_NO_FATAL_FAILURE(Reach(eye, target));
    Do({"click", "1"});
  }

  // A menu opened by F held where the tip is, the tip reached onto the
  // entry the headset script takes from such a menu, and F let go: the
  // entry is taken, which the event `taken` with `field` equal to `value`
  // tells.
  void TakeFromMenu(const Camera& eye, const ScriptMenuEntry& entry, const std::string& taken,
                    const std::string& field, const std::string& value) {
    const size_t before = EventCount();
    Do({"keydown", "f"});
    ASSERT_TRUE(AwaitEvent("tool_box_opened", "", {}, before)) << "for " << value;
    ASSERT_NO_FATAL_FAILURE(Reach(eye, MenuEntry(eye.position, tip_, entry)));
    Do({"keyup", "f"});
    ASSERT_TRUE(AwaitEvent(taken, field, value, before));
  }
  // The entry of a command, which runs.
  void TakeFromMenu(const Camera& eye, const ScriptMenuEntry& entry, const std::string& command) {
    TakeFromMenu(eye, entry, "command", "name", command);
  }

  // The tip's distance from the eye: where the simulator puts the hands
  // when it places the head, until the wheel changes it.
  float reach_ = glm::length(Vec3(0.15f, -0.15f, 0.4f));
  // The line the tip was last put on, from the eye, and where it stands.
  Vec3 ray_{0, 0, 1}, tip_{0};
  int last_differing_ = 0;
  fs::path dir_, events_;
  std::unique_ptr<ChildProcess> xvfb_, game_;
  std::string display_, window_;
};

// The run's events without the cycles they came at: the cycle a pause
// meets depends on how fast the window draws.
std::string WithoutCycles(const std::string& step) {
  for (const char* name : {"run_paused", "run_rewound"}) {
    if (step.rfind(name, 0) == 0) return name;
  }
  if (step.rfind("run_resumed", 0) == 0) return step.substr(0, step.rfind(' '));
  return step;
}

TEST_F(DesktopSession, AFirstSessionFromThePickerToASolvedLevelByKeyboardAndMouse) {
  server::testing::ServerProcess server(
      dir_ / "server", server::testing::WithoutAddressLimits(
                           {"--seed", server::testing::BuiltInLevelsFile().string()}));
  ASSERT_NO_FATAL_FAILURE(StartGame(server));
  ASSERT_TRUE(AwaitEvent("scene_loaded", "name", "Intro"));
  ASSERT_TRUE(AwaitEvent("store_updated")) << "the server's levels on the band";
  ASSERT_TRUE(AwaitEvent("category_shown", "name", "Basics"));

  // Looking down at the band, the laser onto its middle platform, then onto
  // its details panel's first slot.
  ASSERT_NO_FATAL_FAILURE(LookDown(150));
  Camera picker;
  picker.position = kPickerEye;
  picker.rotation = EulerDegrees(Vec3(kPickerPitch, 0, 0));
  const Image band = Shot();
  ASSERT_NO_FATAL_FAILURE(PointAndClick(picker, Vec3(0, 0.58f, 1.3f)));
  ASSERT_TRUE(AwaitChange(band, 0.05)) << "the details panel opened over the band";
  ASSERT_NO_FATAL_FAILURE(PointAndClick(picker, Vec3(-0.063f, 1.3828f, 1.375f)));
  ASSERT_TRUE(AwaitEvent("level_opened", "codename", kFirstBelts)) << "the first level, opened";
  ASSERT_TRUE(AwaitEvent("tutorial_text", "number", 0));

  // The conveyor from the tool box: F held opens its menu at the hand, the
  // mouse takes the hand onto the entry, F let go takes it.
  Camera level;
  level.position = kLevelEye;
  level.rotation = EulerDegrees(Vec3(kLevelPitch, 0, 0));
  reach_ = glm::length(Vec3(0.15f, -0.15f, 0.4f));
  const Vec3 box_hand = kLevelEye + Vec3(0.2f, -0.2f, 0.35f);
  ASSERT_NO_FATAL_FAILURE(Reach(level, box_hand));
  ASSERT_NO_FATAL_FAILURE(TakeFromMenu(level, kConveyor, "tool_selected", "tool", "Conveyor"));

  // A belt clicked in at (0, 0, -1); the second at (0, 0, 2), turned a
  // quarter by the thumbstick held to the right as it goes in: the turns the
  // solution has.
  ASSERT_NO_FATAL_FAILURE(ReachAndClick(level, CellCentre(0, 0, -1)));
  ASSERT_TRUE(AwaitEvent("block_placed", "cell", {0, 0, -1}));
  ASSERT_NO_FATAL_FAILURE(Reach(level, CellCentre(0, 0, 2)));
  const Image straight = Shot();
  Do({"keydown", "Right"});
  ASSERT_TRUE(AwaitChange(straight, 0.0005)) << "the belt's ghost turned";
  Do({"click", "1"});
  ASSERT_TRUE(AwaitEvent("block_placed", "cell", {0, 0, 2}));
  Do({"keyup", "Right"});

  // A wrong belt at (2, 0, 0), clicked in and clicked away again.
  ASSERT_NO_FATAL_FAILURE(ReachAndClick(level, CellCentre(2, 0, 0)));
  ASSERT_TRUE(AwaitEvent("block_placed", "cell", {2, 0, 0}));
  Do({"click", "1"});
  ASSERT_TRUE(AwaitEvent("block_removed", "cell", {2, 0, 0}));

  // Undo from the tool box brings it back. The box opened again at once
  // (within the three seconds an undo keeps its entry under the hand)
  // gives redo beside it, which takes the belt away, and then play beside
  // redo.
  ASSERT_NO_FATAL_FAILURE(Reach(level, box_hand));
  ASSERT_NO_FATAL_FAILURE(TakeFromMenu(level, kUndo, "Undo"));
  ASSERT_TRUE(AwaitEvent("undo"));
  ASSERT_NO_FATAL_FAILURE(TakeFromMenu(level, kRedoAfterUndo, "Redo"));
  ASSERT_TRUE(AwaitEvent("redo"));
  ASSERT_NO_FATAL_FAILURE(TakeFromMenu(level, kPlayAfterRedo, "Play"));
  ASSERT_TRUE(AwaitEvent("run_started"));

  // The speed box, each time from the hand's place: pause, rewind, play
  // again, and fastest to the end.
  for (const auto& [entry, command] : std::vector<std::pair<ScriptMenuEntry, std::string>>{
           {kPause, "Pause"}, {kRewind, "Rewind"}, {kPlayAgain, "Play"}, {kFastest, "Fastest"}}) {
    ASSERT_NO_FATAL_FAILURE(Reach(level, box_hand));
    ASSERT_NO_FATAL_FAILURE(TakeFromMenu(level, entry, command));
  }
  ASSERT_TRUE(AwaitEvent("level_solved"));
  ASSERT_TRUE(AwaitEvent("success_shown"));

  // The success panel, once it has glided into place: its "Intro" button
  // takes the player back to the picker. A window that stopped drawing for
  // a moment looks at rest too early: the click is then tried again once
  // the panel rests where it goes.
  ASSERT_TRUE(AwaitStill(0.001)) << "the success panel came to rest";
  const size_t before_intro = EventCount();
  ASSERT_NO_FATAL_FAILURE(PointAndClick(level, kLevelEye + kIntroButtonFromTheEye));
  for (int retry = 0; retry < 3 && !AwaitEvent("panel_clicked", "control", "Intro Button", before_intro, 5s);
       ++retry) {
    ASSERT_TRUE(AwaitStill(0.001));
    Do({"click", "1"});
  }
  ASSERT_TRUE(AwaitEvent("scene_loaded", "name", "Intro", before_intro));
  ASSERT_TRUE(AwaitEvent("category_shown", "name", "Basics", before_intro));

  // In order, nothing else on the way and nothing wrong.
  ExpectListedInTheReadme(ReadEvents(events_));
  std::vector<std::string> steps = Steps(ReadEvents(events_));
  for (std::string& step : steps) step = WithoutCycles(step);
  EXPECT_EQ(steps,
            (std::vector<std::string>{
                "scene_loaded \"Loading\"", "scene_loaded \"Intro\"", "category_shown \"Basics\"",
                "level_picked \"C-CKWECZAUBSL\" 1", "panel_clicked \"Level Details\" \"Save 1\"",
                "level_opened \"C-CKWECZAUBSL\" 1", "scene_loaded \"Bkgnd Blue\"", "tutorial_text 0",
                "tutorial_text 1", "tutorial_text 16", "tutorial_text 2", "tool_selected \"Conveyor\"",
                "tutorial_text 7", "block_placed [0,0,-1]", "tutorial_text 8", "block_placed [0,0,2]",
                "tutorial_text 9",
                // The wrong belt.
                "block_placed [2,0,0]", "block_removed [2,0,0]", "command \"Undo\"", "undo",
                "command \"Redo\"", "redo",
                // The run, the solution saved first.
                "command \"Play\"", "saved 2", "run_started 0", "run_resumed 2.0", "command \"Pause\"",
                "run_paused", "command \"Rewind\"", "command \"Play\"", "run_rewound", "run_resumed 2.0",
                "command \"Fastest\"", "run_resumed 40.0", "level_solved 43 2", "score_reported true",
                // The success panel, and back to the picker.
                "scene_loaded \"Bkgnd Blue\"", "success_shown", "panel_clicked \"Level Success\" \"Intro Button\"",
                "scene_loaded \"Intro\"", "category_shown \"Basics\""}));
  EXPECT_EQ(ReadEvents(events_, "tool_box_opened").size(), 8u)
      << "the conveyor, undo, redo, play and the speed box's four";
  EXPECT_TRUE(ReadEvents(events_, "error").empty());
  game_->Signal(SIGTERM);
  EXPECT_EQ(game_->Wait(), 0);

  // The solved slot holds the two belts and the cycles; the server has the
  // player's result.
  const nlohmann::json solution = ReadJson(dir_ / "data" / "Solutions" / (std::string(kFirstBelts) + ".s1.jsl"));
  ASSERT_TRUE(solution.is_object());
  EXPECT_EQ(solution["solved_cycles"], 43);
  EXPECT_EQ(Blocks(solution), kFirstBeltsSolution) << solution.dump();
  ASSERT_EQ(server.Stop(), 0);
  server::SqliteDatabase database(dir_ / "server" / "levels.sqlite3");
  server::Statement results =
      database.Prepare("SELECT ncycles, nblocks, count(*) FROM results WHERE codename = ?1 GROUP BY 1, 2");
  results.Bind(1, kFirstBelts);
  ASSERT_TRUE(results.Step());
  EXPECT_EQ(std::make_tuple(results.Int(0), results.Int(1), results.Int(2)), std::make_tuple(43, 2, 1));
  EXPECT_FALSE(results.Step()) << "no other result";
}

}  // namespace
}  // namespace quillmar
