// The desktop simulator in a real window on a virtual X display: real key
// events from xdotool move the controller and press the trigger on a
// tracker.

#include <chrono>
#include <cstdlib>
#include <functional>

#include "apps/child_process.h"
#include "engine/render/render_backend.h"
#include "ombrellui/desktop_simulator.h"
#include "ombrellui/vr_fixture.h"

namespace quillmar::testing {
namespace {

using namespace std::chrono_literals;

}  // namespace

// Where the window stays reachable until the program ends (see the test).
RenderBackend* window_kept_open = nullptr;

namespace {

class DesktopWindowTest : public EngineTest {
 protected:
  void TearDown() override { Ombrell::ResetForTests(); }

  // Runs frames, pumping the window's events, until `done` or 30 s.
  bool RunUntil(RenderBackend& window, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
      window.PollEvents();
      engine().RunFrame(SecondsToTicks(0.05));
      if (done()) return true;
    }
    return false;
  }
};

TEST_F(DesktopWindowTest, RealKeysMoveTheControllerAndPressTheTrigger) {
  ChildProcess xvfb({"Xvfb", "-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten", "tcp"});
  const std::optional<std::string> display_number = xvfb.ReadLine(30s);
  ASSERT_TRUE(display_number) << "Xvfb did not start";
  const std::string display = ":" + *display_number;
  setenv("DISPLAY", display.c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  // No session bus: SDL would otherwise start one for the virtual display.
  setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);

  WindowOptions options;
  options.title = "Quillmar desktop VR";
  options.size = {320, 180};
  std::unique_ptr<RenderBackend> window = CreateWindowBackend(options);

  Ombrell::ResetForTests();
  Ombrell::SetEngine(engine());
  Ombrell::SetVRManager(std::make_unique<DesktopVRManager>(engine()));
  ASSERT_EQ(Ombrell::GetControllers().size(), 2u);
  Controller& right = *Ombrell::GetControllers()[1];
  Target& tool = engine().CreateNode("tool").AddComponent<Target>();
  int trigger_downs = 0;
  Controller::GlobalTracker(tool).onTriggerDown.Add([&](Controller& c) {
    if (c.index() == 1) ++trigger_downs;
  });
  ASSERT_TRUE(RunUntil(*window, [&] { return right.isReady(); }));
  const Vec3 start = right.position();

  const std::vector<std::string> env = {"DISPLAY=" + display};
  const auto [search_status, window_id] =
      RunProgram({"xdotool", "search", "--sync", "--name", options.title}, env, 30s);
  ASSERT_EQ(search_status, 0);
  const std::string id = window_id.substr(0, window_id.find('\n'));
  ASSERT_EQ(RunProgram({"xdotool", "windowfocus", "--sync", id}, env, 30s).first, 0);

  ASSERT_EQ(RunProgram({"xdotool", "keydown", "l"}, env, 30s).first, 0);
  const bool moved = RunUntil(*window, [&] { return right.position().x > start.x + 0.05f; });
  RunProgram({"xdotool", "keyup", "l"}, env, 30s);
  EXPECT_TRUE(moved) << "the L key moves the right controller to the right";

  ASSERT_EQ(RunProgram({"xdotool", "keydown", "space"}, env, 30s).first, 0);
  EXPECT_TRUE(RunUntil(*window, [&] { return trigger_downs == 1; })) << "Space presses the trigger";
  RunProgram({"xdotool", "keyup", "space"}, env, 30s);
  EXPECT_TRUE(RunUntil(*window, [&] { return !right.triggerPressed(); }));
  Ombrell::ResetForTests();
  // Closing the window unloads Mesa's GLX driver, which leaks a little on
  // the way out; the window stays open until the program ends.
  window_kept_open = window.release();
}

}  // namespace
}  // namespace quillmar::testing
