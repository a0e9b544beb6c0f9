#include <cmath>

#include "engine_fixture.h"

namespace quillmar {
namespace {

using ::testing::ElementsAre;
using testing::Near;
using ::testing::IsEmpty;

class CollisionTest : public testing::EngineTest {
 protected:
  CollisionShape& Shape(SceneNode& node, CollisionShape::Kind kind) {
    CollisionShape& shape = node.AddComponent<CollisionShape>();
    shape.kind = kind;
    return shape;
  }
  SceneNode& Node(const char* name, Vec3 position, Quat rotation = kIdentityQuat, Vec3 scale = Vec3(1)) {
    SceneNode& node = engine().CreateNode(name);
    node.set_local_position(position);
    node.set_local_rotation(rotation);
    node.set_local_scale(scale);
    return node;
  }
  Physics& physics() { return engine().physics(); }
};

TEST_F(CollisionTest, DistancesToTurnedAndScaledShapes) {
  // A box stretched to 2 x 1 x 1 and turned 45 degrees about y.
  SceneNode& box_node = Node("box", {0, 0, 0}, EulerDegrees({0, 45, 0}), {2, 1, 1});
  CollisionShape& box = Shape(box_node, CollisionShape::Kind::Box);
  const Vec3 along = box_node.TransformDirection({1, 0, 0});
  EXPECT_NEAR(Physics::Distance(box, along * 1.2f), 0.2f, 1e-5f);
  EXPECT_NEAR(Physics::Distance(box, along * 0.9f), 0.0f, 1e-6f);
  const Vec3 side = box_node.TransformDirection({0, 0, 1});
  EXPECT_NEAR(Physics::Distance(box, side * 0.8f), 0.3f, 1e-5f);

  // A sphere stays round: its radius follows the largest scale.
  CollisionShape& sphere = Shape(Node("sphere", {0, 10, 0}, kIdentityQuat, {1, 3, 1}), CollisionShape::Kind::Sphere);
  EXPECT_NEAR(Physics::Distance(sphere, {2, 10, 0}), 0.5f, 1e-5f);

  // A capsule along y, stretched along it and laid along x.
  SceneNode& capsule_node = Node("capsule", {0, -10, 0}, EulerDegrees({0, 0, 90}), {1, 2, 1});
  CollisionShape& capsule = Shape(capsule_node, CollisionShape::Kind::Capsule);
  capsule.height = 2;  // 4 m long in world space, 0.5 m radius
  EXPECT_NEAR(Physics::Distance(capsule, {2.5f, -10, 0}), 0.5f, 1e-5f);
  EXPECT_NEAR(Physics::Distance(capsule, {-1.0f, -9, 0}), 0.5f, 1e-5f);
  EXPECT_NEAR(Physics::Distance(capsule, {1.9f, -10, 0}), 0.0f, 1e-6f);
}

// Under a stretched parent a turned box is sheared: compare with the nearest
// of many points of the solid.
TEST_F(CollisionTest, DistanceToAShearedBoxIsExact) {
  SceneNode& parent = Node("parent", {1, 2, 3}, EulerDegrees({10, 0, 0}), {3, 1, 0.5f});
  SceneNode& child = parent.CreateChild("child");
  child.set_local_rotation(EulerDegrees({0, 30, 40}));
  CollisionShape& box = Shape(child, CollisionShape::Kind::Box);
  box.size = {1, 0.6f, 1.4f};
  box.center = {0.2f, 0, 0};
  const Mat4 to_world = child.LocalToWorld();
  const Vec3 probes[] = {{4, 2, 3}, {1, 4, 3}, {0, 1, 2}, {2.2f, 2.9f, 3.1f}, {-2, 2, 4}};
  constexpr int kSteps = 60;
  for (const Vec3& probe : probes) {
    float sampled = INFINITY;
    for (int i = 0; i <= kSteps; ++i) {
      for (int j = 0; j <= kSteps; ++j) {
        for (int k = 0; k <= kSteps; ++k) {
          const Vec3 u = Vec3(i, j, k) / float(kSteps) - Vec3(0.5f);
          const Vec3 point = Vec3(to_world * Vec4(box.center + u * box.size, 1));
          sampled = std::min(sampled, glm::length(point - probe));
        }
      }
    }
    const float exact = Physics::Distance(box, probe);
    EXPECT_LE(exact, sampled + 1e-5f);
    EXPECT_GE(exact, sampled - 0.1f);  // the grid's spacing in world space
    // The overlap query agrees with the distance on both sides of it.
    EXPECT_THAT(physics().OverlapSphere(probe, exact + 1e-3f), ElementsAre(&box));
    EXPECT_THAT(physics().OverlapSphere(probe, exact - 1e-3f), IsEmpty());
  }
}

TEST_F(CollisionTest, OverlapFindsTouchingShapesByLayerAndTrigger) {
  CollisionShape& near_box = Shape(Node("near", {0, 0, 1}, EulerDegrees({0, 45, 0})), CollisionShape::Kind::Box);
  CollisionShape& trigger = Shape(Node("trigger", {0, 0, -0.7f}), CollisionShape::Kind::Sphere);
  trigger.is_trigger = true;
  SceneNode& far_node = Node("far", {0, 0, 5});
  Shape(far_node, CollisionShape::Kind::Sphere);
  SceneNode& other_layer = Node("other", {0.79f, 0, 0});  // 0.29 m away
  other_layer.set_layer(5);
  CollisionShape& layered = Shape(other_layer, CollisionShape::Kind::Capsule);

  // The turned unit box reaches sqrt(0.5) towards the origin along z.
  EXPECT_THAT(physics().OverlapSphere({0, 0, 0}, 0.3f), ElementsAre(&near_box, &trigger, &layered));
  EXPECT_THAT(physics().OverlapSphere({0, 0, 0}, 0.28f), ElementsAre(&trigger));
  EXPECT_THAT(physics().OverlapSphere({0, 0, 0}, 0.3f, ~(1u << 5), false), ElementsAre(&near_box));
  EXPECT_THAT(physics().OverlapSphere({0, 0, 0}, 0.3f, 1u << 5), ElementsAre(&layered));

  far_node.SetActive(false);
  layered.SetEnabled(false);
  EXPECT_THAT(physics().OverlapSphere({0, 0, 5}, 1.0f), IsEmpty());
  EXPECT_THAT(physics().OverlapSphere({0.79f, 0, 0}, 0.1f, 1u << 5), IsEmpty());
}

// The nearest hit wins whatever the order in which the shapes were made:
// the scene is built far to near and near to far.
TEST_F(CollisionTest, RayCastReturnsTheNearestHit) {
  for (const bool near_first : {false, true}) {
    SCOPED_TRACE(near_first ? "made near to far" : "made far to near");
    auto make_wide = [&] {
      return &Shape(Node("wide", {10, 0, 0}, kIdentityQuat, {2, 1, 1}), CollisionShape::Kind::Box);
    };
    auto make_turned = [&] {
      return &Shape(Node("turned", {6, 0, 0}, EulerDegrees({0, 45, 0})), CollisionShape::Kind::Box);
    };
    auto make_ball = [&] {
      return &Shape(Node("ball", {3, 0, 0}, kIdentityQuat, {1, 1, 2}), CollisionShape::Kind::Sphere);
    };
    CollisionShape *wide, *turned, *ball;
    if (near_first) {
      ball = make_ball();
      turned = make_turned();
      wide = make_wide();
    } else {
      wide = make_wide();
      turned = make_turned();
      ball = make_ball();
    }
    ball->is_trigger = true;

    auto hit = physics().Raycast({0, 0, 0}, {2, 0, 0}, 100);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->shape, ball);
    EXPECT_NEAR(hit->distance, 2.0f, 1e-5f);  // radius 0.5 scaled by 2
    EXPECT_THAT(hit->normal, Near(Vec3(-1, 0, 0)));

    hit = physics().Raycast({0, 0, 0}, {1, 0, 0}, 100, kAllLayers, false);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->shape, turned);
    EXPECT_NEAR(hit->distance, 6 - std::sqrt(0.5f), 1e-5f);  // meets the turned box's edge

    hit = physics().Raycast({0, 0.1f, 0.2f}, {1, 0, 0}, 100, kAllLayers, false);
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->distance, 6 - std::sqrt(0.5f) + 0.2f, 1e-5f);
    EXPECT_THAT(hit->normal, Near(glm::normalize(Vec3(-1, 0, 1))));

    turned->SetEnabled(false);
    hit = physics().Raycast({0, 0, 0}, {1, 0, 0}, 100, kAllLayers, false);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->shape, wide);
    EXPECT_NEAR(hit->distance, 9.0f, 1e-5f);
    EXPECT_THAT(hit->normal, Near(Vec3(-1, 0, 0)));
    EXPECT_FALSE(physics().Raycast({0, 0, 0}, {1, 0, 0}, 8.9f, kAllLayers, false));
    EXPECT_FALSE(physics().Raycast({0, 0, 0}, {-1, 0, 0}, 100));
    // A ray from inside a shape does not hit that shape.
    hit = physics().Raycast({10, 0, 0}, {-1, 0, 0}, 100);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->shape, ball);
    EXPECT_NEAR(hit->distance, 6.0f, 1e-5f);

    for (CollisionShape* shape : {wide, turned, ball}) shape->node().Destroy();
    RunFrames(1);
  }
}

TEST_F(CollisionTest, RayCastMeetsCapsulesOnTheirSidesAndEnds) {
  SceneNode& node = Node("capsule", {0, 0, 5}, EulerDegrees({90, 0, 0}), {1, 1.5f, 1});
  CollisionShape& capsule = Shape(node, CollisionShape::Kind::Capsule);
  capsule.radius = 0.25f;
  capsule.height = 2;  // along z in world: 3 m long, caps included
  auto end_on = physics().Raycast({0, 0, 0}, {0, 0, 1}, 100);
  ASSERT_TRUE(end_on);
  EXPECT_NEAR(end_on->distance, 3.5f, 1e-5f);
  auto side = physics().Raycast({-3, 0.1f, 5.5f}, {1, 0, 0}, 100);
  ASSERT_TRUE(side);
  EXPECT_NEAR(side->distance, 3 - std::sqrt(0.25f * 0.25f - 0.01f), 1e-5f);
  EXPECT_FALSE(physics().Raycast({-3, 0.3f, 5}, {1, 0, 0}, 100));
}

}  // namespace
}  // namespace quillmar
