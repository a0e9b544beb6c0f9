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
  hand(1).state.touchpad_touched = false;
  hand(1).position = start + Vec3(0.01f, 0, 0);
  RunFrames(1);
  EXPECT_THAT(events, ElementsAre("touch-down", "touch-drag", "touch-up"));
  for (const Vec3& p : positions) EXPECT_THAT(p, Near(start));
  EXPECT_THAT(controller(1).position(), Near(start + Vec3(0.01f, 0, 0))) << "the position is restored";
}

TEST_F(TouchpadTest, TouchAndHoldBeginsAfterTheSmallDelayOrAMove) {
  MakeTouchTracker(false, true, true);
  RunFrames(1);
  hand(1).state.touchpad_touched = true;
  RunFrames(3);  // 0.1 s frames: the 0.25 s delay is still running
  EXPECT_THAT(events, IsEmpty());
  RunFrames(1);
  EXPECT_THAT(events, ElementsAre("touch-down", "touch-drag"));
  hand(1).state.touchpad_touched = false;
  RunFrames(1);
  EXPECT_THAT(events, ElementsAre("touch-down", "touch-drag", "touch-up"));
  events.clear();

  // Moving the hand more than 0.08 m ends the delay at once.
  hand(1).state.touchpad_touched = true;
  RunFrames(1);
  hand(1).position += Vec3(0.1f, 0, 0);
  RunFrames(1);
  EXPECT_THAT(events, ElementsAre("touch-down", "touch-drag"));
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

}  // namespace
}  // namespace quillmar::testing
