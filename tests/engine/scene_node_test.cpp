/*
 * Checks how scene nodes combine poses down a tree, change parents, are found by name or path, and
 * are destroyed. The fixture's engine owns the nodes, and the tests hold plain references to them,
 * which stay usable until the frame in which a destroyed node is removed. Expected positions are
 * worked out by hand from scale, then rotation, then translation. The last test needs no engine
 * and checks only the rotation maths.
 */
#include <glm/gtc/epsilon.hpp>

#include "engine_fixture.h"

namespace quillmar {
namespace {

using ::testing::ElementsAre;
using testing::Near;

class SceneNodeTest : public testing::EngineTest {};

TEST_F(SceneNodeTest, ComposesTransformsDownTheTree) {
  SceneNode& parent = engine().CreateNode("parent");
  parent.set_local_position({10, 0, 0});
  parent.set_local_rotation(EulerDegrees({0, 90, 0}));  // +x turns to -z
  parent.set_local_scale({2, 2, 2});
  SceneNode& child = parent.CreateChild("child");
  child.set_local_position({1, 0, 0});

  // The child's (1, 0, 0) is scaled to (2, 0, 0), turned to (0, 0, -2) and moved by the parent's
  // (10, 0, 0).
  EXPECT_THAT(child.position(), Near(Vec3(10, 0, -2)));
  EXPECT_THAT(child.TransformPoint({0, 0, 1}), Near(Vec3(12, 0, -2)));
  // A vector takes the parent's scale of 2 but no translation; a direction takes only the rotation
  // and keeps its length of 1.
  EXPECT_THAT(child.TransformVector({1, 0, 0}), Near(Vec3(0, 0, -2)));
  EXPECT_THAT(child.TransformDirection({1, 0, 0}), Near(Vec3(0, 0, -1)));
  EXPECT_THAT(child.InverseTransformPoint({12, 0, -2}), Near(Vec3(0, 0, 1)));
  EXPECT_THAT(child.lossy_scale(), Near(Vec3(2, 2, 2)));
  const Mat4 round_trip = child.WorldToLocal() * child.LocalToWorld();
  for (int c = 0; c < 4; ++c) EXPECT_THAT(Vec4(round_trip[c]), Near(Mat4(1.0f)[c]));

  child.set_position({10, 5, 0});
  // The world offset from the parent is (0, 5, 0). The turn about y leaves it alone, and undoing
  // the scale of 2 gives 2.5.
  EXPECT_THAT(child.local_position(), Near(Vec3(0, 2.5f, 0)));
  // This sets the world rotation, so forward is +z although the parent is turned by 90 degrees.
  child.set_rotation(kIdentityQuat);
  EXPECT_THAT(child.forward(), Near(Vec3(0, 0, 1)));
}

TEST_F(SceneNodeTest, ReparentingKeepsTheWorldPoseAndTheOrder) {
  SceneNode& a = engine().CreateNode("a");
  a.set_local_position({0, 1, 0});
  a.set_local_scale({2, 2, 2});
  SceneNode& b = engine().CreateNode("b");
  b.set_local_position({4, 0, 0});
  b.SetParent(&a);
  EXPECT_THAT(b.position(), Near(Vec3(4, 0, 0)));
  // World (4, 0, 0) less the parent's (0, 1, 0) is (4, -1, 0), halved by the parent's scale of 2.
  EXPECT_THAT(b.local_position(), Near(Vec3(2, -0.5f, 0)));
  EXPECT_THAT(b.lossy_scale(), Near(Vec3(1, 1, 1)));

  SceneNode& c = a.CreateChild("c");
  EXPECT_EQ(b.sibling_index(), 0);
  EXPECT_EQ(c.sibling_index(), 1);
  // With false the local values are kept instead of the world pose, so the old local position (2,
  // -0.5, 0) becomes the world one.
  b.SetParent(nullptr, false);
  EXPECT_THAT(b.position(), Near(Vec3(2, -0.5f, 0)));
  // c is still a child of a, so this would close a loop in the tree.
  EXPECT_THROW(a.SetParent(&c), std::logic_error);
}

TEST_F(SceneNodeTest, FindsByNameAndPathAlsoWhenInactive) {
  SceneNode& rig = engine().CreateNode("Rig");
  SceneNode& space = rig.CreateChild("TrackingSpace");
  space.SetActive(false);
  SceneNode& eye = space.CreateChild("CenterEyeAnchor");

  EXPECT_EQ(rig.FindChild("TrackingSpace"), &space);
  EXPECT_EQ(rig.FindChild("CenterEyeAnchor"), nullptr);  // not a direct child
  EXPECT_EQ(rig.Find("TrackingSpace/CenterEyeAnchor"), &eye);
  EXPECT_EQ(rig.Find(""), &rig);
  EXPECT_EQ(rig.Find("TrackingSpace/Nothing"), nullptr);
  // A leading slash and a doubled one make no difference to the path.
  EXPECT_EQ(engine().FindNode("/Rig//TrackingSpace/CenterEyeAnchor"), &eye);
  EXPECT_EQ(engine().FindNode("Rig"), &rig);
  EXPECT_EQ(engine().FindNode("Nothing/TrackingSpace"), nullptr);
  EXPECT_EQ(eye.PathName(), "Rig/TrackingSpace/CenterEyeAnchor");

  // By name alone, anywhere: depth first, root by root.
  SceneNode& other = engine().CreateNode("Other");
  SceneNode& logo = other.CreateChild("Logo");
  SceneNode& second_rig = engine().CreateNode("Rig");
  SceneNode& hand = second_rig.CreateChild("Hand");
  EXPECT_EQ(engine().FindNodeNamed("CenterEyeAnchor"), &eye);
  EXPECT_EQ(engine().FindNodeNamed("Logo"), &logo);
  // Two roots have this name by now; the one created first is found.
  EXPECT_EQ(engine().FindNodeNamed("Rig"), &rig);
  EXPECT_EQ(engine().FindNodeNamed("Nothing"), nullptr);
  // Of two roots of one name, the path is looked for under each.
  EXPECT_EQ(engine().FindNode("Rig/Hand"), &hand);
}

TEST_F(SceneNodeTest, DestroyingANodeTakesItsSubtreeAtTheEndOfTheFrame) {
  SceneNode& a = engine().CreateNode("a");
  SceneNode& b = a.CreateChild("b");
  SceneNode& c = b.CreateChild("c");
  // The Refs turn false once their nodes are gone, which the plain references b and c could not
  // show.
  Ref<SceneNode> b_ref(&b), c_ref(&c);
  b.Destroy();
  // Destroy marks the whole subtree at once, while the nodes themselves last until the frame ends.
  EXPECT_TRUE(c.being_destroyed());
  EXPECT_FALSE(a.being_destroyed());
  RunFrames(1);
  EXPECT_FALSE(b_ref);
  EXPECT_FALSE(c_ref);
  EXPECT_TRUE(a.children().empty());
}

TEST_F(SceneNodeTest, ListsRootsOfTheSceneThenTheKeptOnes) {
  SceneNode& kept = engine().CreateNode("kept");
  SceneNode& a = engine().CreateNode("a");
  SceneNode& held = kept.CreateChild("held");
  held.KeepAcrossSceneLoads();  // keeps its whole tree
  SceneNode& b = engine().CreateNode("b");
  // kept was created first but is listed last, because keeping held moved its root to the kept
  // scene.
  EXPECT_THAT(engine().RootNodesAllScenes(), ElementsAre(&a, &b, &kept));
  EXPECT_EQ(&held.scene(), &engine().kept_scene());
}

TEST(MathTest, LookRotationTurnsForwardAndKeepsUp) {
  const Quat look = LookRotation({1, 0, 0});
  EXPECT_THAT(look * Vec3(0, 0, 1), Near(Vec3(1, 0, 0)));
  EXPECT_THAT(look * Vec3(0, 1, 0), Near(Vec3(0, 1, 0)));
  const Quat down = LookRotation({0, -1, 0});  // up is parallel: any sideways up
  EXPECT_THAT(down * Vec3(0, 0, 1), Near(Vec3(0, -1, 0)));
  // A zero vector has no direction to look in and gives the identity.
  EXPECT_EQ(LookRotation(Vec3(0)), kIdentityQuat);
}

}  // namespace
}  // namespace quillmar
