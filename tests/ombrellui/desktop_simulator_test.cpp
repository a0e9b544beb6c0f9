#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ombrellui/desktop_simulator.h"
#include "ombrellui/timed.h"
#include "ombrellui/vr_fixture.h"

namespace quillmar::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The simulator with the input a test chooses instead of the window's.
class FakeInputManager : public DesktopVRManager {
 public:
  using DesktopVRManager::DesktopVRManager;
  DesktopInput next;

 protected:
  DesktopInput ReadInput() override { return next; }
};

class DesktopSimulatorTest : public EngineTest {
 protected:
  void SetUp() override {
    Ombrell::ResetForTests();
    Ombrell::SetEngine(engine());
    auto manager = std::make_unique<FakeInputManager>(engine());
    manager_ = manager.get();
    Ombrell::SetVRManager(std::move(manager));
    ASSERT_EQ(Ombrell::GetControllers().size(), 2u);
  }
  void TearDown() override { Ombrell::ResetForTests(); }
  void Hold(std::initializer_list<int> keys, int frames = 1) {
    manager_->next.held = keys;
    RunFrames(frames);
  }
  Controller& controller(int i) { return *Ombrell::GetControllers()[i]; }
  FakeInputManager* manager_ = nullptr;
};

TEST_F(DesktopSimulatorTest, KeysMoveTheSelectedControllerAndPressItsButtons) {
  Target& tool = engine().CreateNode("tool").AddComponent<Target>();
  ControllerTracker& tracker = Controller::GlobalTracker(tool);
  std::vector<std::string> events;
  tracker.onTriggerDown.Add([&](Controller& c) { events.push_back("trigger " + std::to_string(c.index())); });
  tracker.onGripDown.Add([&](Controller& c) { events.push_back("grip " + std::to_string(c.index())); });
  tracker.onMenuClick.Add([&](Controller& c) { events.push_back("menu " + std::to_string(c.index())); });

  Hold({}, 1);
  const Vec3 right_start = controller(1).position();
  const Vec3 left_start = controller(0).position();
  Hold({SDL_SCANCODE_L}, 4);  // right controller to the right at 0.5 m/s for 0.4 s
  EXPECT_THAT(controller(1).position(), Near(right_start + Vec3(0.2f, 0, 0)));
  EXPECT_THAT(controller(0).position(), Near(left_start));

  Hold({SDL_SCANCODE_SPACE});
  Hold({});
  Hold({SDL_SCANCODE_1});
  Hold({SDL_SCANCODE_G});
  Hold({SDL_SCANCODE_R});
  EXPECT_THAT(events, ElementsAre("trigger 1", "grip 0", "menu 0"));

  Hold({SDL_SCANCODE_LSHIFT});
  EXPECT_FLOAT_EQ(controller(0).TriggerVariablePressure(), 0.5f);
  EXPECT_FALSE(controller(0).triggerPressed());
  Hold({SDL_SCANCODE_T, SDL_SCANCODE_UP});
  EXPECT_TRUE(controller(0).touchpadTouched());
  EXPECT_THAT(controller(0).touchpadPosition(), Near(Vec2(0, 1)));
}

// The latch holds a controller's grip while the other one is driven, so
// two hands can grip without a headset.
TEST_F(DesktopSimulatorTest, TheLatchHoldsAGripWhileTheOtherControllerIsDriven) {
  const auto grips = [&] { return std::make_pair(controller(0).gripPressed(), controller(1).gripPressed()); };
  Hold({SDL_SCANCODE_1});
  Hold({SDL_SCANCODE_B});
  Hold({SDL_SCANCODE_B}, 3);  // held: one latch per press
  EXPECT_EQ(grips(), std::make_pair(true, false));
  Hold({SDL_SCANCODE_2});
  Hold({SDL_SCANCODE_G});
  EXPECT_EQ(grips(), std::make_pair(true, true));
  Hold({});
  EXPECT_EQ(grips(), std::make_pair(true, false));
  Hold({SDL_SCANCODE_1});
  Hold({SDL_SCANCODE_B});
  Hold({});
  EXPECT_EQ(grips(), std::make_pair(false, false));
}

TEST_F(DesktopSimulatorTest, TheHeadWalksWhereItLooksAndTakesTheHandsAlong) {
  Hold({}, 1);
  const Vec3 head = Ombrell::GetHeadTransform()->position();
  const Vec3 hand = controller(1).position();
  manager_->next.look_button = true;
  manager_->next.mouse_delta = Vec2(450, 0);  // 90 degrees to the right
  RunFrames(1);
  manager_->next = {};
  Hold({SDL_SCANCODE_W}, 5);  // 0.5 m along +x now
  EXPECT_THAT(Ombrell::GetHeadTransform()->position(), Near(head + Vec3(0.5f, 0, 0)));
  EXPECT_THAT(Ombrell::GetHeadTransform()->forward(), Near(Vec3(1, 0, 0)));
  EXPECT_THAT(controller(1).position(), Near(hand + Vec3(0.5f, 0, 0)));
}

// The mouse points with the driven controller: a pixel worked out from the
// head's camera puts the tip exactly on the point seen there, turned so its
// laser runs on under the cursor; the wheel changes only the reach, the left
// button pulls the trigger, and the keys still move the tip while the
// mouse rests.
TEST_F(DesktopSimulatorTest, TheMousePutsTheTipOnThePointUnderTheCursor) {
  Target& tool = engine().CreateNode("tool").AddComponent<Target>();
  std::vector<std::string> events;
  Controller::GlobalTracker(tool).onTriggerDown.Add([&](Controller& c) {
    events.push_back("trigger " + std::to_string(c.index()));
  });
  manager_->PlaceHead(Vec3(0, 1.35f, -0.75f), 25, 10);
  constexpr int kWidth = 400, kHeight = 300;
  manager_->next.view_size = Vec2(kWidth, kHeight);
  manager_->next.cursor = Vec2(0, 0);
  RunFrames(1);
  const Vec3 head = Ombrell::GetHeadTransform()->position();
  // The head camera, where the head is (a renderer would put it there).
  Camera eye;
  eye.field_of_view = Ombrell::GetAllCameras().at(0)->field_of_view;
  eye.position = head;
  eye.rotation = Ombrell::GetHeadTransform()->rotation();
  const float reach = glm::length(controller(1).position() - head);
  const Vec3 left_hand = controller(0).position();
  // The pixel a point on the camera's picture falls in.
  const auto pixel_of = [&](Vec3 world) {
    const Vec4 clip = eye.ProjectionMatrix(static_cast<float>(kWidth) / kHeight) * eye.ViewMatrix() * Vec4(world, 1);
    const Vec3 ndc = Vec3(clip) / clip.w;
    return Vec2(std::floor((ndc.x * 0.5f + 0.5f) * kWidth), std::floor((1 - (ndc.y * 0.5f + 0.5f)) * kHeight));
  };
  // Half a pixel of this view, at a metre.
  const float half_pixel = std::tan(glm::radians(eye.field_of_view) / 2) / kHeight;

  struct Case {
    Vec3 target;
    int wheel;  // notches turned before the cursor goes there
  };
  const Vec3 forward = Ombrell::GetHeadTransform()->forward();
  float expected_reach = reach;
  for (const Case& c : {Case{head + glm::normalize(forward + Vec3(0.2f, 0.1f, 0)), 0},
                        Case{head + glm::normalize(forward - Vec3(0.3f, 0.2f, 0)), 0},
                        Case{head + glm::normalize(forward + Vec3(0, -0.3f, 0)), 5},
                        Case{head + glm::normalize(forward + Vec3(-0.1f, 0.25f, 0)), -12}}) {
    expected_reach = std::max(DesktopSimulator::kNearestReach,
                              expected_reach + static_cast<float>(c.wheel) * DesktopSimulator::kReachPerNotch);
    const Vec3 target = head + (c.target - head) * expected_reach;
    manager_->next.wheel = c.wheel;
    RunFrames(1);
    manager_->next.wheel = 0;
    manager_->next.cursor = pixel_of(target);
    RunFrames(1);
    const Vec3 tip = controller(1).position();
    EXPECT_NEAR(glm::length(tip - head), expected_reach, 1e-4f);
    EXPECT_LT(glm::length(tip - target), 2 * half_pixel * expected_reach) << c.wheel;
    EXPECT_THAT(controller(1).forward(), Near(glm::normalize(tip - head))) << "the laser on under the cursor";
    EXPECT_EQ(pixel_of(tip), pixel_of(target));
  }
  EXPECT_THAT(controller(0).position(), Near(left_hand)) << "only the driven controller follows";

  // Looking around moves the cursor without moving the tip.
  const Vec3 pointed = controller(1).position();
  manager_->next.look_button = true;
  manager_->next.cursor = Vec2(10, 10);
  RunFrames(1);
  manager_->next.look_button = false;
  RunFrames(1);
  EXPECT_THAT(controller(1).position(), Near(pointed));
  // A resting mouse leaves the keys their say.
  Hold({SDL_SCANCODE_O}, 2);
  EXPECT_THAT(controller(1).position(), Near(pointed + Vec3(0, 0.1f, 0)));

  manager_->next.held = {};
  manager_->next.point_button = true;
  RunFrames(1);
  manager_->next.point_button = false;
  RunFrames(1);
  EXPECT_THAT(events, ElementsAre("trigger 1"));
}

TEST_F(DesktopSimulatorTest, TheHeadCameraSeesAllButTheDialogLayersAndFades) {
  // The fade runs on the library's clock: here a wall clock that follows
  // the test's frames.
  Timed::SetRealtimeSource([this] { return engine().clock().unscaled_time(); });
  const std::vector<Camera*> cameras = Ombrell::GetAllCameras();
  ASSERT_EQ(cameras.size(), 1u);
  EXPECT_EQ(cameras[0]->culling_mask, 0x9fffffffu);
  Ombrell::FadeToColor(Color(0, 0, 0, 1), 0.2f);
  RunFrames(1);
  cameras[0]->before_cull().Invoke(*cameras[0]);
  ASSERT_TRUE(manager_->manual_screen_fade);
  EXPECT_THAT(manager_->manual_screen_fade->current_color(), Near(Color(0, 0, 0, 0.5f)));
  EXPECT_EQ(cameras[0]->after_transparent().size(), 1u);
}

// A person plays on the desktop as on the headset: the library's clock is
// the wall clock, whatever the engine counts for a frame after a stall.
TEST_F(DesktopSimulatorTest, TheLibrarysClockIsTheWallClock) {
  const auto wall_before = std::chrono::steady_clock::now();
  Hold({}, 1);
  const Timed::Time before = Timed::time();
  RunFrames(1, SecondsToTicks(30));
  const Timed::Time after = Timed::time();
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wall_before;
  EXPECT_LE(after - before, wall.count() + 1e-3) << "not the 30 s the engine counted";
  EXPECT_GE(after - before, 0);
}

TEST_F(DesktopSimulatorTest, ARecordedSessionReplaysTheSameEvents) {
  Target& tool = engine().CreateNode("tool").AddComponent<Target>();
  std::vector<std::string> events;
  ControllerTracker& tracker = Controller::GlobalTracker(tool);
  tracker.onTriggerDown.Add([&](Controller& c) { events.push_back("down " + std::to_string(c.position().x)); });
  tracker.onTriggerUp.Add([&](Controller& c) { events.push_back("up " + std::to_string(c.position().x)); });
  const auto file = std::filesystem::path(::testing::TempDir()) / "desktop_recording.txt";
  manager_->set_recording_file(file);
  Hold({SDL_SCANCODE_F5});
  Hold({SDL_SCANCODE_L}, 3);
  Hold({SDL_SCANCODE_SPACE}, 2);
  Hold({});
  Hold({SDL_SCANCODE_F5});
  ASSERT_FALSE(manager_->recording());
  const std::vector<std::string> live_events = std::exchange(events, {});
  ASSERT_EQ(live_events.size(), 2u);

  // The same session replayed by the scripted manager in a fresh library.
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  Ombrell::ResetForTests();
  Ombrell::SetEngine(engine());
  Ombrell::SetVRManager(std::make_unique<ScriptedVRManager>(engine(), ControllerScript::Parse(text.str())));
  ControllerTracker& again = Controller::GlobalTracker(tool);
  again.onTriggerDown.Add([&](Controller& c) { events.push_back("down " + std::to_string(c.position().x)); });
  again.onTriggerUp.Add([&](Controller& c) { events.push_back("up " + std::to_string(c.position().x)); });
  RunFrames(10);
  EXPECT_EQ(events, live_events);
}

// The simulator reading SDL's own keyboard, with no display: SDL's
// off-screen video driver and keys queued as a window would queue them.
class DesktopKeyboardTest : public EngineTest {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    Ombrell::ResetForTests();
    Ombrell::SetEngine(engine());
    Ombrell::SetVRManager(std::make_unique<DesktopVRManager>(engine()));
    ASSERT_EQ(Ombrell::GetControllers().size(), 2u);
  }
  void TearDown() override {
    Ombrell::ResetForTests();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  static void Queue(Uint32 type, SDL_Scancode key) {
    SDL_Event event{};
    event.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = key;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
  }
};

// At a few frames per second a quick tap goes down and up between two
// frames: it still pulls the trigger, for one frame.
TEST_F(DesktopKeyboardTest, AKeyTappedBetweenTwoFramesPullsTheTriggerOnce) {
  Target& tool = engine().CreateNode("tool").AddComponent<Target>();
  std::vector<std::string> events;
  ControllerTracker& tracker = Controller::GlobalTracker(tool);
  tracker.onTriggerDown.Add([&](Controller& c) { events.push_back("down " + std::to_string(c.index())); });
  tracker.onTriggerUp.Add([&](Controller& c) { events.push_back("up " + std::to_string(c.index())); });
  RunFrames(1);
  Queue(SDL_KEYDOWN, SDL_SCANCODE_SPACE);
  Queue(SDL_KEYUP, SDL_SCANCODE_SPACE);
  SDL_PumpEvents();
  RunFrames(1);
  EXPECT_THAT(events, ElementsAre("down 1"));
  RunFrames(3);
  EXPECT_THAT(events, ElementsAre("down 1", "up 1")) << "released in the next frame, and pulled once";
}

TEST(DesktopKeyMapTest, EveryKeyIsShownAndNoKeyDoesTwoThings) {
  const std::string text = DesktopSimulator::KeyMapText();
  std::set<int> scancodes;
  for (const SimKey& key : kKeyMap) {
    EXPECT_THAT(text, HasSubstr(std::string(key.key) + ": " + key.meaning));
    EXPECT_TRUE(scancodes.insert(key.scancode).second) << key.key;
  }
  // The panel shown on screen holds the same lines, each key once.
  std::string columns;
  for (const std::string& column : DesktopKeyMapOverlay::Columns()) columns += column;
  for (const char* mouse : DesktopKeyMapOverlay::kMouse) {
    EXPECT_THAT(text, HasSubstr(mouse));
    EXPECT_THAT(columns, HasSubstr(std::string(mouse) + "\n"));
  }
  for (const SimKey& key : kKeyMap) {
    const std::string line = std::string(key.key) + ": " + key.meaning + "\n";
    EXPECT_THAT(columns, HasSubstr(line));
    EXPECT_EQ(columns.find(line), columns.rfind(line)) << key.key;
  }
  DesktopSimulator simulator;
  ScriptFrame frame;
  DesktopInput f1;
  f1.held = {SDL_SCANCODE_F1};
  EXPECT_TRUE(simulator.Step(f1, 0.1f, frame));
  EXPECT_FALSE(simulator.Step(f1, 0.1f, frame)) << "once per press";
}

}  // namespace
}  // namespace quillmar::testing
