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
#include <vector>

#include "apps/child_process.h"
#include "apps/virtual_display.h"
#include "e2e/e2e_helpers.h"
#include "engine/render/camera.h"
#include "server/server_process.h"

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

// The headset script's tool box: its hand, looking straight ahead from its
// eye, and where the conveyor entry stands from it.
const Vec3 kScriptEye(0, 1.35f, -0.75f), kScriptHand(0.3f, 1.1f, -0.35f);
const Vec3 kScriptConveyor = Vec3(0.2405f, 1.165f, -0.3574f) - kScriptHand;

// Where the conveyor entry stands when the menu opens at a mouse-pointed
// hand, turned as the menu is.
Vec3 ConveyorEntry(Vec3 eye, Vec3 hand) {
  const float turn = MenuHeading(eye, hand, glm::normalize(hand - eye)) -
                     MenuHeading(kScriptEye, kScriptHand, Vec3(0, 0, 1));
  return hand + glm::angleAxis(glm::radians(turn), Vec3(0, 1, 0)) * kScriptConveyor;
}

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

  // Until an event named `name` (with `field` equal to `value`, when given)
  // is in the log, at most a minute.
  bool AwaitEvent(const std::string& name, const std::string& field = "",
                  const nlohmann::json& value = {}) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
      for (const nlohmann::json& event : ReadEvents(events_, name)) {
        if (field.empty() || event.value(field, nlohmann::json()) == value) return true;
      }
      std::this_thread::sleep_for(50ms);
    }
    return false;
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
      int differing = 0;
      for (int y = 0; y < now.height() && y < before.height(); ++y) {
        for (int x = 0; x < now.width() && x < before.width(); ++x)
          differing += !Near(now.At(x, y), before.At(x, y), 8);
      }
      if (differing > share * now.width() * now.height()) return true;
      last_differing_ = differing;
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
    ASSERT_TRUE(AwaitChange(along, 0.0002)) << "the controller moved along its line";
  }
  void ReachAndClick(const Camera& eye, Vec3 target) {
    ASSERT_NO_FATAL_FAILURE(Reach(eye, target));
    Do({"click", "1"});
  }

  // The tip's distance from the eye: where the simulator puts the hands
  // when it places the head, until the wheel changes it.
  float reach_ = glm::length(Vec3(0.15f, -0.15f, 0.4f));
  int last_differing_ = 0;
  fs::path dir_, events_;
  std::unique_ptr<ChildProcess> xvfb_, game_;
  std::string display_, window_;
};

TEST_F(DesktopSession, TheFirstLevelIsOpenedAndItsBeltsPlacedByKeyboardAndMouse) {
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
  ASSERT_TRUE(AwaitEvent("level_opened", "codename", "C-CKWECZAUBSL")) << "the first level, opened";
  ASSERT_TRUE(AwaitEvent("tutorial_text", "number", 0));

  // The conveyor from the tool box: F held opens its menu at the hand, the
  // mouse takes the hand onto the entry, F let go takes it.
  Camera level;
  level.position = kLevelEye;
  level.rotation = EulerDegrees(Vec3(kLevelPitch, 0, 0));
  reach_ = glm::length(Vec3(0.15f, -0.15f, 0.4f));
  const Vec3 box_hand = kLevelEye + Vec3(0.2f, -0.2f, 0.35f);
  ASSERT_NO_FATAL_FAILURE(Reach(level, box_hand));
  const Vec3 pointed = kLevelEye + glm::normalize(box_hand - kLevelEye) * reach_;
  Do({"keydown", "f"});
  ASSERT_TRUE(AwaitEvent("tool_box_opened"));
  ASSERT_NO_FATAL_FAILURE(Reach(level, ConveyorEntry(kLevelEye, pointed)));
  Do({"keyup", "f"});
  ASSERT_TRUE(AwaitEvent("tool_selected", "tool", "Conveyor"));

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

  // In order, nothing else on the way and nothing wrong.
  std::vector<std::string> steps;
  for (const nlohmann::json& event : ReadEvents(events_)) {
    std::string step = event["event"];
    if (step == "store_updated" || step == "tutorial_text_removed") continue;
    for (const char* field :
         {"name", "codename", "slot", "control", "number", "tool", "cell", "rotation"}) {
      if (event.contains(field)) step += " " + event[field].dump();
    }
    steps.push_back(step);
  }
  EXPECT_EQ(steps,
            (std::vector<std::string>{
                "scene_loaded \"Loading\"", "scene_loaded \"Intro\"", "category_shown \"Basics\"",
                "level_picked \"C-CKWECZAUBSL\" 1", "panel_clicked \"Save 1\"",
                "level_opened \"C-CKWECZAUBSL\" 1", "scene_loaded \"Bkgnd Blue\"",
                "tutorial_text 0", "tutorial_text 1", "tutorial_text 16", "tool_box_opened",
                "tutorial_text 2", "tool_selected \"Conveyor\"", "tool_box_closed", "tutorial_text 7",
                "block_placed [0,0,-1] 50", "tutorial_text 8", "block_placed [0,0,2] 23",
                "tutorial_text 9"}));

  EXPECT_TRUE(ReadEvents(events_, "error").empty());
  game_->Signal(SIGTERM);
  EXPECT_EQ(game_->Wait(), 0);
}

}  // namespace
}  // namespace quillmar
