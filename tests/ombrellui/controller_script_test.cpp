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
  ASSERT_EQ(script.frames.size(), 8u);
  EXPECT_THAT(script.frames[1].hands[1].position, Near(Vec3(0, 1, 0.65f)));
  EXPECT_THAT(script.frames[3].hands[1].position, Near(Vec3(0, 1, 1)));
  EXPECT_FALSE(script.frames[3].hands[1].state.trigger_pressed);
  EXPECT_TRUE(script.frames[4].hands[1].state.trigger_pressed);
  EXPECT_FLOAT_EQ(script.frames[4].hands[1].state.trigger_variable_pressure, 1);
  const ScriptFrame& released = script.frames[6];
  EXPECT_FALSE(released.hands[1].state.trigger_pressed);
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
  EXPECT_THAT(TakeEvents(), ElementsAre("box enter 1", "box trigger-down 1", "box trigger-up 1", "box leave 1"));
  EXPECT_THAT(controller(1).position(), Near(Vec3(0, 1, 0.3f))) << "the script places the tip";
  EXPECT_EQ(controller(1).controllerModel(), ControllerModel::OculusTouch);
}

}  // namespace
}  // namespace quillmar::testing
