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
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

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
    xvfb_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"Xvfb", "-displayfd", "1", "-screen", "0", "800x600x24", "-nolisten", "tcp"});
    const std::optional<std::string> display_number = xvfb_->ReadLine(30s);
    ASSERT_TRUE(display_number) << "Xvfb did not start";
    display_ = "DISPLAY=:" + *display_number;
    game_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{QUILLMAR_PROGRAM, "play", "--data-dir", (dir_ / "data").string(), "--server",
                                 server.BaseUrl(), "--server-certificate", server.CertificateFile().string(), "--vr",
                                 "desktop", "--size", kSize, "--events", events_.string()},
        // The GL driver SDL loads leaves allocations that cannot be freed.
        std::vector<std::string>{display_, "SDL_VIDEODRIVER=x11", "DBUS_SESSION_BUS_ADDRESS=disabled:",
                                 "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"});
    const auto [status, window_ids] = RunProgram({"xdotool", "search", "--sync", "--name", "^Quillmar$"}, {display_}, 60s);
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
  bool AwaitEvent(const std::string& name, const std::string& field = "", const nlohmann::json& value = {}) {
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
    const auto [status, output] = RunProgram({"import", "-window", window_, shot.string()}, {display_}, 30s);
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
        for (int x = 0; x < now.width() && x < before.width(); ++x) differing += !Near(now.At(x, y), before.At(x, y), 8);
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

  // The tip put on the line from `eye` through `target`'s pixel, at the
  // reach it has, and seen there; then the left button clicked.
  void PointAndClick(const Camera& eye, Vec3 target) {
    const Vec4 clip = eye.ProjectionMatrix(static_cast<float>(kWidth) / kHeight) * eye.ViewMatrix() * Vec4(target, 1);
    const Vec3 ndc = Vec3(clip) / clip.w;
    const int x = static_cast<int>((ndc.x * 0.5f + 0.5f) * kWidth);
    const int y = static_cast<int>((1 - (ndc.y * 0.5f + 0.5f)) * kHeight);
    ASSERT_TRUE(x >= 0 && x < kWidth && y >= 0 && y < kHeight) << "in view: " << x << " " << y;
    const Image before = Shot();
    Do({"mousemove", "--window", window_, std::to_string(x), std::to_string(y)});
    ASSERT_TRUE(AwaitChange(before, 0.001)) << "the controller moved";
    Do({"click", "1"});
  }

  int last_differing_ = 0;
  fs::path dir_, events_;
  std::unique_ptr<ChildProcess> xvfb_, game_;
  std::string display_, window_;
};

TEST_F(DesktopSession, TheFirstLevelIsPickedFromTheBandAndOpenedByMouse) {
  server::testing::ServerProcess server(
      dir_ / "server", server::testing::WithoutAddressLimits({"--seed", server::testing::BuiltInLevelsFile().string()}));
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

  // In order, nothing else on the way and nothing wrong.
  std::vector<std::string> steps;
  for (const nlohmann::json& event : ReadEvents(events_)) {
    std::string step = event["event"];
    if (step == "store_updated" || step == "tutorial_text_removed") continue;
    for (const char* field : {"name", "codename", "slot", "control", "number"}) {
      if (event.contains(field)) step += " " + event[field].dump();
    }
    steps.push_back(step);
  }
  EXPECT_EQ(steps, (std::vector<std::string>{
                       "scene_loaded \"Loading\"", "scene_loaded \"Intro\"", "category_shown \"Basics\"",
                       "level_picked \"C-CKWECZAUBSL\" 1", "panel_clicked \"Save 1\"",
                       "level_opened \"C-CKWECZAUBSL\" 1", "scene_loaded \"Bkgnd Blue\"", "tutorial_text 0",
                       "tutorial_text 1", "tutorial_text 16"}));

  EXPECT_TRUE(ReadEvents(events_, "error").empty());
  game_->Signal(SIGTERM);
  EXPECT_EQ(game_->Wait(), 0);
}

}  // namespace
}  // namespace quillmar
