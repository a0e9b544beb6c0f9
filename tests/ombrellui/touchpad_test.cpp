#include "ombrellui/vr_fixture.h"

namespace quillmar::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class TouchpadTest : public VrTest {
 protected:
  // A global tracker with the touchpad handlers asked for, recording them
  // with the controller position seen by each call.
  ControllerTracker& MakeTouchTracker(bool press, bool scroll, bool touch) {
    Target& tool = MakeTarget("tool", Vec3(5));
    ControllerTracker& tracker = Controller::GlobalTracker(tool);
    auto add = [this](ControllerEvent& event, const char* what) {
      event.Add([this, what](Controller& c) {
        events.push_back(what);
        positions.push_back(c.position());
      });
    };
    if (press) {
      add(tracker.onTouchPressDown, "press-down");
      add(tracker.onTouchPressUp, "press-up");
    }
    if (scroll) tracker.onTouchScroll.Add([this](Controller&, Vec2 delta) { scrolls.push_back(delta); });
    if (touch) {
      add(tracker.onTouchDown, "touch-down");
      add(tracker.onTouchDrag, "touch-drag");
      add(tracker.onTouchUp, "touch-up");
    }
    return tracker;
  }
  std::vector<Vec3> positions;
  std::vector<Vec2> scrolls;
};

TEST_F(TouchpadTest, AQuickTapIsAWholeTouchAtTheTouchDownPosition) {
  MakeTouchTracker(false, true, true);
  RunFrames(1);
  const Vec3 start = hand(1).position;
  hand(1).state.touchpad_touched = true;
  RunFrames(1);
  EXPECT_THAT(events, IsEmpty()) << "the small delay: scroll or touch is not decided yet";
  hand(1).position = start + Vec3(0.02f, 0, 0);  // within the delay, not far enough to begin
  RunFrames(1);
  EXPECT_THAT(events, IsEmpty());
  hand(1).state.touchpad_touched = false;
  hand(1).position = start + Vec3(0.04f, 0, 0);
  RunFrames(1);
  EXPECT_THAT(events, ElementsAre("touch-down", "touch-drag", "touch-up"));
  for (const Vec3& p : positions) EXPECT_THAT(p, Near(start));
  EXPECT_THAT(controller(1).position(), Near(start + Vec3(0.04f, 0, 0))) << "the position is restored";
}

// A held touch begins at the place the finger went down: onTouchDown sees
// that position, the drags after it the hand's.
TEST_F(TouchpadTest, TouchAndHoldBeginsAfterTheSmallDelayOrAMove) {
  MakeTouchTracker(false, true, true);
  RunFrames(1);
  const Vec3 start = hand(1).position;
  hand(1).state.touchpad_touched = true;
  RunFrames(1);
  for (int i = 1; i <= 2; ++i) {
    hand(1).position = start + Vec3(0.01f * static_cast<float>(i), 0, 0);
    RunFrames(1);  // 0.1 s frames: the 0.25 s delay is still running
  }
  EXPECT_THAT(events, IsEmpty());
  hand(1).position = start + Vec3(0.03f, 0, 0);
  RunFrames(1);
  EXPECT_THAT(events, ElementsAre("touch-down", "touch-drag"));
  EXPECT_THAT(positions, ElementsAre(Near(start), Near(start + Vec3(0.03f, 0, 0))));
  EXPECT_THAT(controller(1).position(), Near(start + Vec3(0.03f, 0, 0)));
  hand(1).state.touchpad_touched = false;
  RunFrames(1);
  EXPECT_THAT(events, ElementsAre("touch-down", "touch-drag", "touch-up"));
  events.clear();
  positions.clear();

  // Moving the hand more than 0.08 m ends the delay at once.
  const Vec3 second_start = hand(1).position;
  hand(1).state.touchpad_touched = true;
  RunFrames(1);
  hand(1).position += Vec3(0.1f, 0, 0);
  RunFrames(1);
  EXPECT_THAT(events, ElementsAre("touch-down", "touch-drag"));
  EXPECT_THAT(positions, ElementsAre(Near(second_start), Near(second_start + Vec3(0.1f, 0, 0))));
}

TEST_F(TouchpadTest, ATrackerWithOnlyTouchHandlersStartsAtOnce) {
  MakeTouchTracker(false, false, true);
  RunFrames(1);
  hand(1).state.touchpad_touched = true;
  RunFrames(1);
  EXPECT_THAT(events, ElementsAre("touch-down", "touch-drag"));
}

TEST_F(TouchpadTest, MovingTheFingerScrollsWithHapticTicks) {
  ControllerTracker& tracker = MakeTouchTracker(false, true, true);
  RunFrames(1);
  hand(0).state.touchpad_touched = true;
  RunFrames(1);
  hand(0).state.touchpad_or_joystick_position = Vec2(0, 0.3f);  // beyond 0.22: a scroll
  RunFrames(1);
  ASSERT_EQ(scrolls.size(), 1u);
  EXPECT_THAT(scrolls[0], Near(Vec2(0, 0.3f)));
  EXPECT_TRUE(controller(0).scrollWheelVisible & Controller::SWV_SCROLLING);
  hand(0).state.touchpad_or_joystick_position = Vec2(0, 0.35f);
  RunFrames(1);
  hand(0).state.touchpad_or_joystick_position = Vec2(0, 0.5f);
  RunFrames(1);
  ASSERT_EQ(scrolls.size(), 3u);
  EXPECT_THAT(scrolls[2], Near(Vec2(0, 0.15f)));
  // The first movement ticks at once; then one tick per 0.1 of travel.
  EXPECT_THAT(manager().haptic_pulses, ElementsAre(std::pair(0, 200), std::pair(0, 200)));
  EXPECT_THAT(events, IsEmpty()) << "a scroll is not a touch";

  hand(0).state.touchpad_touched = false;
  RunFrames(1);
  EXPECT_EQ(controller(0).scrollWheelVisible, 0);
  EXPECT_THAT(events, IsEmpty());

  // Silent scrolling sends no ticks.
  manager().haptic_pulses.clear();
  tracker.set_isHapticScrollEnabled(false);
  hand(0).state.touchpad_touched = true;
  RunFrames(1);
  hand(0).state.touchpad_or_joystick_position = Vec2(0, -0.5f);
  RunFrames(2);
  EXPECT_THAT(manager().haptic_pulses, IsEmpty());
}

TEST_F(TouchpadTest, PressingTheTouchpadIsAPressAction) {
  MakeTouchTracker(true, false, true);
  RunFrames(1);
  hand(1).state.touchpad_pressed = true;  // the face button: touched and pressed
  RunFrames(2);
  hand(1).state.touchpad_pressed = false;
  RunFrames(1);
  EXPECT_THAT(events, ElementsAre("press-down", "press-up"));
}

TEST_F(TouchpadTest, APressDuringATouchEndsTheTouchFirst) {
  MakeTouchTracker(true, false, true);
  RunFrames(1);
  hand(1).state.touchpad_touched = true;
  RunFrames(4);
  hand(1).state.touchpad_pressed = true;
  RunFrames(1);
  hand(1).state.touchpad_pressed = false;
  RunFrames(1);
  EXPECT_THAT(events, ElementsAre("touch-down", "touch-drag", "touch-up", "press-down", "press-up"));
}

// The finger must travel more than 0.22 from where it went down before a
// scroll begins; the distance is measured in both axes at once.
TEST_F(TouchpadTest, AScrollBeginsBeyondTheThresholdFromTheTouchDownPoint) {
  struct Case {
    Vec2 down, moved_to;
    bool scrolls;
  };
  const Case cases[] = {
      {{0, 0}, {0, 0.2f}, false},        {{0, 0}, {0, 0.25f}, true},       {{0, 0}, {0.16f, 0.16f}, true},
      {{0, 0}, {0.15f, -0.15f}, false},  {{0.3f, 0}, {0.3f, 0.2f}, false}, {{0.3f, 0}, {0.05f, 0}, true},
  };
  MakeTouchTracker(false, true, false);
  RunFrames(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.down.x) + "," + std::to_string(c.down.y) + " to " + std::to_string(c.moved_to.x) +
                 "," + std::to_string(c.moved_to.y));
    scrolls.clear();
    hand(0).state.touchpad_touched = true;
    hand(0).state.touchpad_or_joystick_position = c.down;
    RunFrames(1);
    hand(0).state.touchpad_or_joystick_position = c.moved_to;
    RunFrames(1);
    EXPECT_EQ(!scrolls.empty(), c.scrolls);
    EXPECT_EQ((controller(0).scrollWheelVisible & Controller::SWV_SCROLLING) != 0, c.scrolls);
    hand(0).state = ControllerState{};
    RunFrames(1);
  }
}

// --- The touchpad on a hover tracker: the touch holds the hover like a
// button does, except that the small delay still lets move events through.

class HoverTouchpadTest : public TouchpadTest {
 protected:
  static constexpr Vec3 kBox{0.5f, 1, 1};

  ControllerTracker& MakeHoverTouchTracker(bool scroll, bool touch) {
    box = &MakeTarget("box", kBox);
    ControllerTracker& tracker = Controller::HoverTracker(*box);
    tracker.onEnter.Add([this](Controller&) { events.push_back("enter"); });
    tracker.onLeave.Add([this](Controller&) { events.push_back("leave"); });
    tracker.onMoveOver.Add([this](Controller&) { ++moves; });
    if (scroll) tracker.onTouchScroll.Add([this](Controller&, Vec2 delta) { scrolls.push_back(delta); });
    if (touch) {
      tracker.onTouchDown.Add([this](Controller&) { events.push_back("touch-down"); });
      tracker.onTouchUp.Add([this](Controller&) { events.push_back("touch-up"); });
    }
    return tracker;
  }
  Target* box = nullptr;
  int moves = 0;
};

TEST_F(HoverTouchpadTest, ATouchHoldsTheHoverAndTheSmallDelayLetsMovesThrough) {
  MakeHoverTouchTracker(true, true);
  RunFrames(1);
  hand(1).position = kBox;
  RunFrames(1);
  EXPECT_EQ(moves, 1);
  hand(1).state.touchpad_touched = true;
  RunFrames(3);  // 0.1 s frames: within the 0.25 s delay
  EXPECT_EQ(controller(1).tracker_hover_lock, 2u);
  EXPECT_EQ(moves, 4) << "moves go on while the touch is not decided";
  RunFrames(1);
  EXPECT_THAT(events, ElementsAre("enter", "touch-down"));
  EXPECT_EQ(moves, 4) << "a touch under way on the hover tracker stops them";

  // The hand leaves the shape with the finger down: the hover stays.
  hand(1).position = kBox + Vec3(0, 0, 0.5f);
  RunFrames(2);
  EXPECT_EQ(controller(1).CurrentHoverTracker(), box);
  EXPECT_THAT(events, ElementsAre("enter", "touch-down"));
  hand(1).state.touchpad_touched = false;
  RunFrames(1);
  EXPECT_THAT(events, ElementsAre("enter", "touch-down", "touch-up", "leave"));
}

TEST_F(HoverTouchpadTest, ATouchThatBeginsWithoutATrackerHoldsTheHoverOnceItScrolls) {
  MakeHoverTouchTracker(true, false);
  RunFrames(1);
  // The finger goes down away from the box and stays down as the hand
  // enters it; moving the finger then scrolls the hover tracker.
  hand(1).state.touchpad_touched = true;
  RunFrames(1);
  hand(1).position = kBox;
  RunFrames(1);
  EXPECT_THAT(events, ElementsAre("enter"));
  EXPECT_EQ(controller(1).tracker_hover_lock, 0u) << "nothing taken yet";
  hand(1).state.touchpad_or_joystick_position = Vec2(0, 0.3f);
  RunFrames(1);
  ASSERT_EQ(scrolls.size(), 1u);
  EXPECT_EQ(controller(1).tracker_hover_lock, 2u);
  hand(1).position = kBox + Vec3(0, 0, 0.5f);
  RunFrames(1);
  EXPECT_THAT(events, ElementsAre("enter")) << "scrolling holds the hover";
  hand(1).state.touchpad_touched = false;
  RunFrames(1);
  EXPECT_THAT(events, ElementsAre("enter", "leave"));
}

}  // namespace
}  // namespace quillmar::testing
