#include "ombrellui/vr_fixture.h"

namespace quillmar::testing {
namespace {

using ::testing::Contains;

class ControllerPoseTest : public VrTest {};

TEST_F(ControllerPoseTest, AFastSqueezeOfTheTriggerFreezesThePose) {
  const Vec3 start = hand(1).position;
  RunFrames(2);
  hand(1).position = start + Vec3(0.05f, 0, 0);
  hand(1).state.trigger_variable_pressure = 1;  // 0 to 1 in 0.1 s: faster than 1.2 per second
  hand(1).state.trigger_pressed = true;
  RunFrames(1);
  EXPECT_THAT(controller(1).position(), Near(start));
  RunFrames(1);
  EXPECT_THAT(controller(1).position(), Near(start + Vec3(0.05f, 0, 0)));
  // A slow squeeze does not freeze.
  hand(0).state.trigger_variable_pressure = 0.1f;
  hand(0).position += Vec3(0, 0.05f, 0);
  RunFrames(1);
  EXPECT_THAT(controller(0).position(), Near(hand(0).position));
}

// Moving and turning at changing speeds: of the four estimates against the
// older samples, the one with the smallest length is taken.
TEST_F(ControllerPoseTest, VelocityFromThePoseSamples) {
  RunFrames(1);
  EXPECT_THAT(controller(0).velocity(), Near(Vec3(0)));
  const Vec3 start = hand(0).position;
  // At 0.1 s frames the four estimates against the newest sample are 1.5,
  // 0.8333, 1 and 1 per second; the smallest is neither the oldest nor the
  // newest.
  for (const float step : {0.35f, 0.4f, 0.5f, 0.6f}) {
    hand(0).position = start + Vec3(step, 0, 0);
    hand(0).rotation = glm::angleAxis(step, Vec3(0, 1, 0));
    RunFrames(1);
  }
  EXPECT_THAT(controller(0).velocity(), Near(Vec3(0.25f / 0.3f, 0, 0)));
  EXPECT_THAT(controller(0).angularVelocity(), Near(Vec3(0, 0.25f / 0.3f, 0))) << "a turn about +y is a positive y";
  hand(0).tracked = false;
  RunFrames(1);
  EXPECT_THAT(controller(0).velocity(), Near(Vec3(0))) << "reset when tracking is lost";
}

// Near the head, a controller that has not moved smoothly for ten frames is
// trusted only beyond 0.37 m, or while a button is held.
TEST_F(ControllerPoseTest, TrackingConfidenceNearTheHead) {
  const Vec3 head = manager().live.head_position;
  struct Case {
    float distance;
    bool confident;
  };
  for (const Case c : {Case{0.3f, false}, Case{0.36f, false}, Case{0.38f, true}, Case{0.6f, true}}) {
    SCOPED_TRACE(c.distance);
    hand(1).position = head + Vec3(0, 0, c.distance);
    RunFrames(2);
    EXPECT_LT(controller(1).is_tracking_smooth_movements, 10);
    EXPECT_EQ(controller(1).isTrackingWithSomeConfidence(), c.confident);
  }
  hand(1).position = head + Vec3(0, 0, 0.2f);
  RunFrames(2);
  EXPECT_FALSE(controller(1).isTrackingWithSomeConfidence());
  hand(1).state.menu_pressed = true;
  RunFrames(1);
  EXPECT_EQ(controller(1).is_tracking_smooth_movements, 10) << "a held button counts as smooth tracking";
  EXPECT_TRUE(controller(1).isTrackingWithSomeConfidence());
}

TEST_F(ControllerPoseTest, AModelChangeIsLoggedAndMovesTheHotspot) {
  RunFrames(1);
  std::vector<std::string> texts;
  for (const LogMessage& m : Messages()) texts.push_back(m.text);
  EXPECT_THAT(texts, Contains("1: using controller model OculusTouch"));
  EXPECT_THAT(controller(1).hotspot()->local_position(), Near(Vec3(0, -0.006f, 0.062f)));
  hand(1).model = ControllerModel::HTCVive;
  RunFrames(2);
  texts.clear();
  for (const LogMessage& m : Messages()) texts.push_back(m.text);
  EXPECT_THAT(texts, Contains("1: using controller model HTCVive"));
  EXPECT_THAT(controller(1).hotspot()->local_position(), Near(Vec3(0, -0.0358f, 0.011f)));
  EXPECT_THAT(controller(1).position(), Near(hand(1).position)) << "the script places the tip of any model";
  EXPECT_TRUE(controller(1).haveRealTouchpad());
}

TEST_F(ControllerPoseTest, AdditionalDataGrowsToTheControllersSlot) {
  std::vector<int> locals;
  controller(1).GetAdditionalData(locals) = 7;
  EXPECT_EQ(locals.size(), 2u);
  EXPECT_EQ(locals[1], 7);
  EXPECT_EQ(&controller(0).GetAdditionalData(locals), &locals[0]);
}

TEST_F(ControllerPoseTest, ADestroyedHandEndsTheControllers) {
  Target& tool = MakeTarget("tool", Vec3(5));
  int updates = 0;
  Controller::GlobalTracker(tool).onControllersUpdate.Add([&](std::span<Controller* const>) { ++updates; });
  RunFrames(1);
  controller(1).node().Destroy();
  RunFrames(1);  // destroyed at the end of this frame
  EXPECT_EQ(updates, 2);
  RunFrames(2);
  EXPECT_EQ(updates, 2) << "no update runs on the controllers that are gone";
  EXPECT_TRUE(Ombrell::GetControllers().empty());
}

TEST_F(ControllerPoseTest, HintsWaitTheirDelayAndReportAMissingTemplate) {
  RunFrames(1);
  int made = 0;
  controller(1).SetControllerHints("Grab", "", "", "", "", [&](Controller& c) {
    ++made;
    return &c.node().CreateChild("custom hint");
  });
  auto missing = [&] {
    int count = 0;
    for (const std::string& e : Errors()) count += e == "missing resource: OmbrellUI/ControllerOculusTouch/HintRightTrigger";
    return count;
  };
  RunFrames(7);  // 0.7 s: within the 0.75 s delay
  EXPECT_EQ(missing(), 0);
  EXPECT_EQ(made, 0);
  RunFrames(1);
  EXPECT_EQ(missing(), 1);
  EXPECT_EQ(made, 1);
  RunFrames(2);
  EXPECT_EQ(missing(), 3) << "retried each frame";
  EXPECT_EQ(made, 1) << "the custom hint is made once";
  ASSERT_TRUE(controller(1).customHint.gobj);

  // Moving fast hides the hints.
  for (int i = 0; i < 6; ++i) {
    hand(1).position += Vec3(0.2f, 0, 0);
    RunFrames(1);
  }
  EXPECT_FALSE(controller(1).customHint.gobj);
}

}  // namespace
}  // namespace quillmar::testing
