// The moving body: falling, resting on what is below, friction, and the
// kinematic body that only code moves.

#include "engine/rigid_body.h"

#include "engine/collision.h"
#include "engine/engine_fixture.h"

namespace quillmar::testing {
namespace {

// Body adds its RigidBody to a node made by Box, so each moving body is a cube 0.1 on a side with
// its own CollisionShape. Its bottom is 0.05 below the node's position, which is why the tests
// start or expect a body at y = 0.05 on a floor whose top is at 0.
class RigidBodyTest : public EngineTest {
 protected:
  // A box of `size` centred at `position`.
  SceneNode& Box(const std::string& name, Vec3 position, Vec3 size) {
    SceneNode& node = engine().CreateNode(name);
    node.set_position(position);
    node.set_local_scale(size);
    node.AddComponent<CollisionShape>();
    return node;
  }
  RigidBody& Body(Vec3 position, Vec3 velocity = Vec3(0)) {
    SceneNode& node = Box("body", position, Vec3(0.1f));
    RigidBody& body = node.AddComponent<RigidBody>();
    body.velocity = velocity;
    return body;
  }
};

TEST_F(RigidBodyTest, ASimulatedBodyFallsAndRestsOnTheFloor) {
  Box("floor", Vec3(0, -0.05f, 0), Vec3(4, 0.1f, 4));  // its top at 0
  RigidBody& body = Body(Vec3(0, 1, 0));
  RunFrames(2);  // steps start with the frame after it is added
  EXPECT_LT(body.node().position().y, 1) << "gravity pulls it down";
  EXPECT_LT(body.velocity.y, 0);
  RunFrames(20);
  EXPECT_TRUE(body.resting());
  EXPECT_NEAR(body.node().position().y, 0.05f, 1e-4f) << "its bottom on the floor's top";
  EXPECT_EQ(body.velocity, Vec3(0));
}

TEST_F(RigidBodyTest, ABodySlidingOnTheFloorStopsAndOneThrownLandsAwayFromItsStart) {
  Box("floor", Vec3(0, -0.05f, 0), Vec3(10, 0.1f, 10));
  // At y = 0.05 this body already touches the floor, so its speed of 1 is lost to friction alone
  // and not to a fall.
  RigidBody& sliding = Body(Vec3(0, 0.05f, 0), Vec3(1, 0, 0));
  // Set off at z = 2, out of the way of the body sliding along z = 0.
  RigidBody& thrown = Body(Vec3(0, 1, 2), Vec3(0, 2, 1.5f));
  thrown.angular_velocity = Vec3(0, 0, 5);
  RunFrames(30);
  EXPECT_TRUE(sliding.resting());
  EXPECT_EQ(sliding.velocity, Vec3(0)) << "friction takes its speed";
  // v^2 / (2 friction) = 1 / 8 m.
  EXPECT_NEAR(sliding.node().position().x, 0.125f, 0.03f);
  EXPECT_TRUE(thrown.resting());
  // Starting from z = 2 at 1.5 a second, passing 2.5 takes more than a third of a second of
  // travel.
  EXPECT_GT(thrown.node().position().z, 2.5f) << "flown on";
  EXPECT_EQ(thrown.angular_velocity, Vec3(0)) << "its spin stops on the floor";
}

TEST_F(RigidBodyTest, AKinematicBodyStaysWhereCodePutsItKeepingItsVelocities) {
  Box("floor", Vec3(0, -0.05f, 0), Vec3(4, 0.1f, 4));
  RigidBody& body = Body(Vec3(0, 1, 0), Vec3(1, 0, 0));
  body.is_kinematic = true;
  RunFrames(10);
  // Neither gravity nor its own velocity moves it while it is kinematic; the velocity is only kept
  // for later.
  EXPECT_EQ(body.node().position(), Vec3(0, 1, 0));
  EXPECT_EQ(body.velocity, Vec3(1, 0, 0));
  body.is_kinematic = false;
  RunFrames(1);
  EXPECT_GT(body.node().position().x, 0) << "simulated again, it moves on with them";
}

TEST_F(RigidBodyTest, TriggersAndOtherSimulatedBodiesAreNoFloor) {
  SceneNode& trigger = Box("trigger", Vec3(0, 0.5f, 0), Vec3(1, 0.1f, 1));
  trigger.GetComponent<CollisionShape>()->is_trigger = true;
  Body(Vec3(0, 0.3f, 0));  // falls below the first, forever
  RigidBody& above = Body(Vec3(0, 1, 0));
  RunFrames(10);
  EXPECT_FALSE(above.resting());
  // The trigger spans y from 0.45 to 0.55, so a body that began at 1 and is now below 0.3 has gone
  // right through it.
  EXPECT_LT(above.node().position().y, 0.3f);
}

}  // namespace
}  // namespace quillmar::testing
