/*
 * Checks the text form of controller scripts in both directions. Parse turns commands into frames;
 * the replay test queues such frames in the fixture's manager and compares the events a hover
 * tracker reports. The round trip builds a script by calls, writes it with ToText, parses that
 * text and compares the frames through SameFrame. A command that only changes state takes no frame
 * by itself, so the expected indices come from adding up the counts of moves and holds.
 */
#include "ombrellui/controller_script.h"
#include "ombrellui/vr_fixture.h"

namespace quillmar::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

TEST(ControllerScriptTest, TextCommandsBuildFrames) {
  const ControllerScript script = ControllerScript::Parse(R"(
    # grab the box
    move right to 0 1 1 over 4
    press right trigger
    hold 2
    trigger left 0.7
    touch left 0.5 -0.5
    turn right to 0 90 0
    release right trigger   # let go
    hold 1
    track left off
    model right HTCVive
    head to 0 1.5 0
  )");
  // The move gives 4 frames and the holds 2 and 1; the changes after the last hold still get a
  // frame of their own: 4 + 2 + 1 + 1 = 8.
  ASSERT_EQ(script.frames.size(), 8u);
  // Frame 1 is step 2 of 4. The value fits a straight way that starts at z 0.3: 0.3 + 0.7 * 2 / 4
  // = 0.65.
  EXPECT_THAT(script.frames[1].hands[1].position, Near(Vec3(0, 1, 0.65f)));
  EXPECT_THAT(script.frames[3].hands[1].position, Near(Vec3(0, 1, 1)));
  EXPECT_FALSE(script.frames[3].hands[1].state.trigger_pressed);
  EXPECT_TRUE(script.frames[4].hands[1].state.trigger_pressed);
  EXPECT_FLOAT_EQ(script.frames[4].hands[1].state.trigger_variable_pressure, 1);
  const ScriptFrame& released = script.frames[6];
  EXPECT_FALSE(released.hands[1].state.trigger_pressed);
  // Setting the left trigger to 0.7 also counts as pressing it, with no press command.
  EXPECT_TRUE(released.hands[0].state.trigger_pressed);
  EXPECT_TRUE(released.hands[0].state.touchpad_touched);
  EXPECT_THAT(released.hands[0].state.touchpad_or_joystick_position, Near(Vec2(0.5f, -0.5f)));
  EXPECT_THAT(released.hands[1].rotation * Vec3(0, 0, 1), Near(Vec3(1, 0, 0)));
  EXPECT_FALSE(script.frames[7].hands[0].tracked);
  EXPECT_EQ(script.frames[7].hands[1].model, ControllerModel::HTCVive);
  EXPECT_THAT(script.frames[7].head_position, Near(Vec3(0, 1.5f, 0)));
}

TEST(ControllerScriptTest, ErrorsNameTheLine) {
  struct Case {
    const char* text;
    const char* message;
  };
  for (const Case& c : {Case{"hold 1\npress middle trigger", "line 2: \"middle\" is not left or right"},
                        Case{"press left thumb", "line 1: unknown button \"thumb\""},
                        Case{"hold 0", "line 1: a frame count is a whole number from 1"},
                        Case{"move left to 1 2", "line 1: expected z"},
                        Case{"move left to 1 2 x", "line 1: \"x\" is not a number"},
                        Case{"jump", "line 1: unknown command \"jump\""},
                        Case{"hold 2 3", "line 1: unexpected \"3\""},
                        Case{"trigger left 2", "line 1: a trigger value is from 0 to 1"}}) {
    try {
      ControllerScript::Parse(c.text);
      // Reached only when Parse accepts the text, so a case that raises no error fails too.
      ADD_FAILURE() << c.text;
    } catch (const ScriptError& error) {
      EXPECT_THAT(error.what(), HasSubstr(c.message)) << c.text;
    }
  }
}

class ScriptedReplayTest : public VrTest {};

TEST_F(ScriptedReplayTest, AScriptDrivesTheFrameLoopToATracker) {
  Target& box = MakeTarget("box", Vec3(0, 1, 1));
  Record(Controller::HoverTracker(box), "box");
  manager().Queue(ControllerScript::Parse(R"(
    hold 1
    move right to 0 1 1 over 3
    press right trigger
    hold 2
    release right trigger
    move right to 0 1 0.3 over 2
  )"));
  while (!manager().finished()) RunFrames(1);
  // The release takes no frame of its own: it arrives with the first frame of the way back, at z
  // 0.65, and the box must still get its trigger-up before the leave.
  EXPECT_THAT(TakeEvents(), ElementsAre("box enter 1", "box trigger-down 1", "box trigger-up 1", "box leave 1"));
  EXPECT_THAT(controller(1).position(), Near(Vec3(0, 1, 0.3f))) << "the script places the tip";
  EXPECT_EQ(controller(1).controllerModel(), ControllerModel::OculusTouch);
}

}  // namespace
}  // namespace quillmar::testing

namespace quillmar::testing {
namespace {

bool SameFrame(const ScriptFrame& a, const ScriptFrame& b) {
  auto near = [](auto x, auto y) { return glm::length(x - y) < 1e-5f; };
  // Head rotations are compared component by component, so here a quaternion and its negative
  // count as different.
  if (!near(a.head_position, b.head_position) || !near(Vec4(a.head_rotation.x, a.head_rotation.y, a.head_rotation.z, a.head_rotation.w),
                                                       Vec4(b.head_rotation.x, b.head_rotation.y, b.head_rotation.z, b.head_rotation.w))) {
    return false;
  }
  for (int i = 0; i < 2; ++i) {
    const ScriptedHand& x = a.hands[i];
    const ScriptedHand& y = b.hands[i];
    const ControllerState& s = x.state;
    const ControllerState& t = y.state;
    // The absolute dot product accepts q and -q, which are the same rotation. For unit quaternions
    // the limit lets about half a degree pass. Pressures, unlike positions, must match exactly.
    if (x.tracked != y.tracked || x.model != y.model || !near(x.position, y.position) ||
        std::abs(glm::dot(x.rotation, y.rotation)) < 1 - 1e-5f || s.trigger_pressed != t.trigger_pressed ||
        s.trigger_variable_pressure != t.trigger_variable_pressure || s.grip_pressed != t.grip_pressed ||
        s.touchpad_pressed != t.touchpad_pressed || s.menu_pressed != t.menu_pressed ||
        s.stylus_pressed != t.stylus_pressed || s.touchpad_touched != t.touchpad_touched ||
        !near(s.touchpad_or_joystick_position, t.touchpad_or_joystick_position)) {
      return false;
    }
  }
  return true;
}

// A recorded session is written as text and read back frame for frame.
TEST(ControllerScriptTest, RecordedFramesSurviveTheirText) {
  ControllerScript recorded;
  recorded.MoveTo(1, Vec3(0.1f, 1.2f, 0.7f), 3).Press(1, EControllerButton::Trigger).Hold(2);
  recorded.Trigger(0, 0.95f);
  // High pressure without the pressed flag: the text has to carry the two separately, or the
  // replay would show a pressed trigger.
  recorded.current.hands[0].state.trigger_pressed = false;  // a runtime may say so
  recorded.TurnTo(0, EulerDegrees(Vec3(10, 20, 30))).HeadTurnTo(EulerDegrees(Vec3(0, 45, 0))).Hold();
  recorded.current.hands[1].state.touchpad_or_joystick_position = Vec2(0.3f, -0.2f);  // a thumbstick
  recorded.Press(0, EControllerButton::Grip).Press(1, EControllerButton::Menu).Touch(0, Vec2(0.5f, 0.1f)).Hold();
  recorded.Untouch(0).Track(1, false).Model(0, ControllerModel::Knuckles).HeadTo(Vec3(0, 1.7f, 0.2f));
  const std::string text = recorded.ToText();
  const ControllerScript replayed = ControllerScript::Parse(text);
  // Stops the test on a mismatch, since the loop indexes both lists by the recorded size.
  ASSERT_EQ(replayed.frames.size(), recorded.frames.size()) << text;
  for (std::size_t i = 0; i < recorded.frames.size(); ++i) {
    EXPECT_TRUE(SameFrame(replayed.frames[i], recorded.frames[i])) << "frame " << i << " of\n" << text;
  }
}

}  // namespace
}  // namespace quillmar::testing
