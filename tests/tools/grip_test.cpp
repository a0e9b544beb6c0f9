// The grip gesture with scripted hands: one hand moves the target, two
// hands move, scale and turn it, and the target glides after the gesture.
// Each case runs on a plain node and on the World.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "tools/scaler_rotater.h"
#include "tools_fixture.h"

namespace quillmar {
namespace {

using testing::ToolsTest;

// Gives the controllers to the gesture each frame, as the game's driver.
class GripDriver : public SceneComponent {
 public:
  // Start points this at each new gesture, while the driver itself is made once and outlives them.
  // The callback tests the Ref before use, since a destroyed gesture leaves it empty.
  Ref<ScalerRotater> gesture;

 protected:
  void OnCreate() override {
    // Subscribed once, when the component is made. The callback reads the member on each call
    // rather than holding on to one gesture, so replacing the gesture needs no new subscription.
    Controller::GlobalTracker(*this).onControllersUpdate.Add(
        [this](std::span<Controller* const> controllers) {
          if (ScalerRotater* g = gesture.get()) g->ControllersUpdate(controllers);
        });
  }
};

constexpr int kLeft = 0, kRight = 1;
constexpr float kNodeScale = 0.2f;

// Catches the NaN or infinity that a division by a zero hand distance would spread into the pose.
// The last test also turns down a collapsed or mirrored target, whose numbers would all be finite.
bool Finite(const SceneNode& node) {
  const Vec3 p = node.position(), s = node.local_scale();
  const Quat q = node.rotation();
  for (const float v : {p.x, p.y, p.z, s.x, s.y, s.z, q.w, q.x, q.y, q.z}) {
    if (!std::isfinite(v)) return false;
  }
  return s.y > 0;
}

// Degrees about the vertical, from where the node's forward points: +z gives 0, +x gives 90. The
// result lies in -180 to 180 and jumps at the ends, so callers compare differences through
// std::remainder.
float YawDegrees(const SceneNode& node) {
  const Vec3 f = node.forward();
  return glm::degrees(std::atan2(f.x, f.z));
}

// What the gesture moves in a case.
enum class Target { Node, World };

class GripTest : public ToolsTest {
 protected:
  // Begins a case afresh, so that one test can run many. What the last case left is destroyed, the
  // target gets a known pose, and a new gesture is put on it and handed to the driver.
  void Start(Target target, bool no_scale = false) {
    for (int i = 0; i < 2; ++i) hand(i) = ScriptedHand{};
    if (gesture_) gesture_->node().Destroy();
    if (node_) node_->Destroy();
    // A plain pointer does not notice the destruction, and target() takes null to mean the World.
    node_ = nullptr;
    if (target == Target::Node) {
      node_ = &engine().CreateNode("panel");
      node_->set_position(Vec3(0.2f, 1.1f, 0.4f));
      node_->set_local_scale(Vec3(kNodeScale));
    } else {
      // The World is not rebuilt between cases, so whatever pose the last gesture left on it has
      // to be overwritten here.
      World::current->node().set_position(Vec3(0.1f, 0.9f, 0.3f));
      World::current->node().set_rotation(kIdentityQuat);
      World::current->node().set_local_scale(Vec3(kNodeScale));
    }
    ScalerRotater& gesture = engine().CreateNode("Scaler Rotater").AddComponent<ScalerRotater>();
    // Null in the World cases, which makes the gesture move the World; target() follows the same
    // convention.
    gesture.follow = node_;
    gesture.no_scale = no_scale;
    // The target glides towards the gesture node's pose, so that node has to start out on the
    // target. This needs follow to be set first, and has to be repeated if a test changes the
    // target's pose by hand.
    gesture.PlaceAtTarget();
    gesture_ = &gesture;
    if (!driver_) driver_ = &engine().CreateNode("grip driver").AddComponent<GripDriver>();
    driver_->gesture = &gesture;
    Frames();
    // Drops what was told while setting up, so that tests can count the events of their own
    // gesture.
    events.clear();
  }
  SceneNode& target() { return node_ != nullptr ? *node_ : World::current->node(); }
  ScalerRotater& gesture() { return *gesture_; }

  void Grip(int index, bool held) { hand(index).state.grip_pressed = held; }
  // The hand at `position` grips, a frame later.
  void GripAt(int index, Vec3 position) {
    // The hand arrives in a frame of its own before it grips; otherwise the jump to the starting
    // place could count as part of the carrying.
    hand(index).position = position;
    Frames();
    Grip(index, true);
    Frames();
  }
  // Moves in equal steps, counted from 1 so that the last one lands exactly on the goal: from x =
  // 0 to 0.3 in five frames the hand stands at 0.06, 0.12, 0.18, 0.24 and 0.3.
  void MoveHand(int index, Vec3 to, int frames = 5) {
    const Vec3 from = hand(index).position;
    for (int i = 1; i <= frames; ++i) {
      hand(index).position = glm::mix(from, to, static_cast<float>(i) / static_cast<float>(frames));
      Frames();
    }
  }
  // Long enough for the target to reach the gesture's pose.
  void Settle() { Frames(8, 0.5); }

  SceneNode* node_ = nullptr;
  Ref<ScalerRotater> gesture_;
  GripDriver* driver_ = nullptr;
};

const Target kTargets[] = {Target::Node, Target::World};
const char* Named(Target t) {
  return t == Target::Node ? "a plain node" : "the World";
}

TEST_F(GripTest, OneHandCarriesTheTargetAlong) {
  for (const Target t : kTargets) {
    SCOPED_TRACE(Named(t));
    Start(t);
    const Vec3 start = target().position();
    GripAt(kRight, Vec3(0.5f, 1, 0));
    MoveHand(kRight, Vec3(0.5f, 1.2f, 0.3f));
    Settle();
    // The hand went from (0.5, 1, 0) to (0.5, 1.2, 0.3), so the target must have moved by the same
    // (0, 0.2, 0.3), wherever it was held.
    EXPECT_LT(glm::distance(target().position(), start + Vec3(0, 0.2f, 0.3f)), 1e-4f);
    EXPECT_FLOAT_EQ(target().local_scale().y, kNodeScale);
    Grip(kRight, false);
    Frames();
    // The release of the last hand tells exactly one event. Its text starts with the name, and the
    // fields follow after a space.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].substr(0, 4), "grip");
  }
}

// How two hands held, moved and let go leave the target.
struct TwoHands {
  const char* what;
  Vec3 left, right;    // where they grip
  Vec3 right_to;       // where the right hand goes, the left staying
  // The ratio of the hands' distance after the move to that at the grip, or 1 where no_scale holds
  // the size.
  float scale_factor;  // of the target's scale while held
  float yaw;           // degrees the target turned
  bool no_scale = false;
};

TEST_F(GripTest, TwoHandsMoveScaleAndTurnTheTargetAboutThePointTheyHold) {
  // The factors follow from the hands' distance: 0.3 to 0.6 m gives 2, and 0.3 to 0.15 m gives
  // 0.5. A right hand going from +x to -z of the left one is a yaw of +90. In the upright case the
  // distance becomes sqrt(0.44), about 0.663 m, so the factor is about 2.21.
  const TwoHands cases[] = {
      {"drawn apart, the target grows about their midpoint",
       {-0.15f, 1, 0},
       {0.15f, 1, 0},
       {0.45f, 1, 0},
       2,
       0},
      {"brought closer, it shrinks", {-0.15f, 1, 0}, {0.15f, 1, 0}, {0, 1, 0}, 0.5f, 0},
      {"side by side, turning the pair turns it about the vertical",
       {0, 1, 0},
       {0.3f, 1, 0},
       {0, 1, -0.3f},
       1,
       90},
      {"one above the other, it scales but never turns",
       {0, 1, 0},
       {0, 1.3f, 0},
       {0.2f, 1.6f, 0.2f},
       std::sqrt(0.2f * 0.2f * 2 + 0.6f * 0.6f) / 0.3f,
       0},
      {"with no_scale it moves and turns but keeps its size",
       {0, 1, 0},
       {0.3f, 1, 0},
       {0, 1, -0.6f},
       1,
       90,
       true},
  };
  for (const Target t : kTargets) {
    for (const TwoHands& c : cases) {
      SCOPED_TRACE(std::string(Named(t)) + ": " + c.what);
      Start(t, c.no_scale);
      hand(kLeft).position = c.left;
      hand(kRight).position = c.right;
      Frames();
      const Vec3 mid = 0.5f * (c.left + c.right);
      // The midpoint in the target's own coordinates. If moving, scaling and turning are all done
      // about the hands, this same local point must come out at the new midpoint, which checks the
      // three together.
      const Vec3 held = target().InverseTransformPoint(mid);
      const float yaw = YawDegrees(target());
      // The left hand grips a frame before the right, so the gesture passes from one hand to two.
      // Other tests close both hands in the same frame.
      Grip(kLeft, true);
      Frames();
      Grip(kRight, true);
      Frames();
      // Round the left hand rather than straight through it.
      const Vec3 via = glm::mix(c.right, c.right_to, 0.5f);
      // Pushes the halfway point out to the circle on which the hand started. For the quarter
      // turn, halfway is (0.15, 1, -0.15), just 0.212 m from the left hand; scaled out it is
      // (0.212, 1, -0.212), again 0.3 m away.
      const Vec3 bent = c.left + glm::length(c.right - c.left) * glm::normalize(via - c.left);
      MoveHand(kRight, c.yaw != 0 ? bent : via);
      MoveHand(kRight, c.right_to);
      Settle();
      ASSERT_TRUE(Finite(target()));
      EXPECT_NEAR(target().local_scale().y, kNodeScale * c.scale_factor, 1e-4f);
      // The remainder folds the difference into -180 to 180, so a yaw that passed the jump at 180
      // still compares as the small angle it is.
      EXPECT_NEAR(std::remainder(YawDegrees(target()) - yaw - c.yaw, 360.0f), 0, 0.05f);
      const Vec3 mid_now = 0.5f * (c.left + c.right_to);
      EXPECT_LT(glm::distance(target().TransformPoint(held), mid_now), 1e-3f)
          << "the point held stays under the hands";
      Grip(kLeft, false);
      Grip(kRight, false);
      Frames();
    }
  }
}

TEST_F(GripTest, LettingGoOfATwoHandGripBringsTheScaleWithinBoundsAboutThePointHeld) {
  struct Release {
    const char* what;
    float factor;       // of the scale while held
    bool both_at_once;  // both hands let go in one frame
    float scale;        // after
  };
  // From a scale of 0.2 the factors ask for 0.6, which is above the largest, 0.008, which is below
  // the smallest, and 0.3, which is between them and must survive the release unchanged.
  const Release cases[] = {
      {"grown beyond the largest scale, one hand let go", 3, false, ScalerRotater::kMaxScale},
      {"grown beyond it, both let go in one frame", 3, true, ScalerRotater::kMaxScale},
      {"shrunk below the smallest", 0.04f, false, ScalerRotater::kMinScale},
      {"within the bounds nothing changes", 1.5f, false, kNodeScale * 1.5f},
  };
  for (const Target t : kTargets) {
    for (const Release& c : cases) {
      SCOPED_TRACE(std::string(Named(t)) + ": " + c.what);
      Start(t);
      hand(kLeft).position = Vec3(-0.25f, 1, 0);
      hand(kRight).position = Vec3(0.25f, 1, 0);
      Frames();
      Grip(kLeft, true);
      Grip(kRight, true);
      Frames();
      // The hands start 0.5 m apart, so this puts them 0.5 times the factor apart: 1.5 m for a
      // factor of 3, and 2 cm for 0.04, which is still far enough to be measured.
      MoveHand(kRight, Vec3(-0.25f + 0.5f * c.factor, 1, 0));
      Settle();
      EXPECT_NEAR(target().local_scale().y, kNodeScale * c.factor, 1e-4f) << "any scale while held";
      // Taken before the release, because the correction of the scale must leave this point where
      // it is; correcting about the target's origin would shift it.
      const Vec3 held_point = 0.5f * (hand(kLeft).position + hand(kRight).position);
      const Vec3 local = target().InverseTransformPoint(held_point);
      Grip(kRight, false);
      if (c.both_at_once) Grip(kLeft, false);
      Frames();
      // Lets the second hand go a frame later. If both were let go at once this changes nothing.
      Grip(kLeft, false);
      Settle();
      EXPECT_NEAR(target().local_scale().y, c.scale, 1e-5f);
      EXPECT_LT(glm::distance(target().TransformPoint(local), held_point), 1e-3f);
    }
  }
}

TEST_F(GripTest, WithNoScaleNothingIsClampedAndThePanelStaysUnderTheHands) {
  Start(Target::Node, /*no_scale=*/true);
  node_->set_local_scale(Vec3(1));  // a panel's own size, beyond the model's bounds
  // The scale was set behind the gesture's back, so its node has to be placed on the target again.
  gesture().PlaceAtTarget();
  hand(kLeft).position = Vec3(-0.1f, 1, 0);
  hand(kRight).position = Vec3(0.1f, 1, 0);
  Frames();
  const Vec3 held = target().InverseTransformPoint(Vec3(0, 1, 0));
  Grip(kLeft, true);
  Grip(kRight, true);
  Frames();
  // The hands' distance goes from 0.2 m to 0.4, 0.15 and 0.3 m, both wider and narrower, and the
  // size must ignore it. The midpoint still moves: with the left hand at -0.1, x = 0.3 puts it at
  // 0.1.
  for (const float x : {0.3f, 0.05f, 0.2f}) {
    MoveHand(kRight, Vec3(x, 1, 0));
    Settle();
    EXPECT_FLOAT_EQ(target().local_scale().y, 1.0f);
    EXPECT_LT(glm::distance(target().TransformPoint(held), Vec3((x - 0.1f) / 2, 1, 0)), 1e-3f) << x;
  }
  const Vec3 before = target().position();
  Grip(kRight, false);
  Frames();
  Grip(kLeft, false);
  Settle();
  EXPECT_FLOAT_EQ(target().local_scale().y, 1.0f) << "not clamped";
  EXPECT_LT(glm::distance(target().position(), before), 1e-4f) << "nor moved by a clamp";
}

TEST_F(GripTest, HandsTooCloseToTellKeepTheLastScaleAndTurn) {
  for (const Target t : kTargets) {
    SCOPED_TRACE(Named(t));
    // A second grip where the first hand is.
    Start(t);
    // The distance at the grip is zero, so there is neither a ratio to scale by nor a direction to
    // turn from.
    hand(kLeft).position = hand(kRight).position = Vec3(0, 1, 0);
    Frames();
    Grip(kLeft, true);
    Frames();
    Grip(kRight, true);
    Frames(5);
    // Looks at the gesture's own node rather than the target, since the target merely glides after
    // it and could show a bad pose later.
    ASSERT_TRUE(Finite(gesture().node()));
    EXPECT_FLOAT_EQ(gesture().node().local_scale().y, kNodeScale);
    MoveHand(kRight, Vec3(0.2f, 1, 0));
    Settle();
    EXPECT_TRUE(Finite(target()));
    Grip(kLeft, false);
    Grip(kRight, false);
    Frames();

    // Side by side, then one straight above the other.
    Start(t);
    hand(kLeft).position = Vec3(0, 1, 0);
    hand(kRight).position = Vec3(0.3f, 1, 0);
    Frames();
    Grip(kLeft, true);
    Grip(kRight, true);
    Frames();
    const float yaw = YawDegrees(target());
    // Seen from above, the pair points along +x until the last step, where the direction vanishes;
    // the yaw must then stay as it was. Both ends of the move are 0.3 m from the left hand, so the
    // scale comes back to its start.
    MoveHand(kRight, Vec3(0, 1.3f, 0));
    Frames(5);
    Settle();
    ASSERT_TRUE(Finite(target()));
    EXPECT_NEAR(std::remainder(YawDegrees(target()) - yaw, 360.0f), 0, 0.05f)
        << "the last turn kept";
    EXPECT_NEAR(target().local_scale().y, kNodeScale, 1e-4f);
    Grip(kLeft, false);
    Grip(kRight, false);
    Frames();
  }
}

TEST_F(GripTest, TheTargetGlidesAfterTheGestureFasterWhileHeld) {
  for (const Target t : kTargets) {
    SCOPED_TRACE(Named(t));
    Start(t);
    const Vec3 start = target().position();
    GripAt(kRight, Vec3(0.5f, 1, 0));
    // The hand jumps in a single frame, so the whole second that follows is spent gliding.
    // kHeldLag is the share of the way still left after that second.
    hand(kRight).position += Vec3(0.1f, 0, 0);
    Frames(5, 0.2);  // a second held
    EXPECT_NEAR(target().position().x - start.x, 0.1f * (1 - ScalerRotater::kHeldLag), 1e-4f);
    // Lets the target come to rest before the release, so that the second measurement starts with
    // no glide left over.
    Settle();
    Grip(kRight, false);
    Frames();
    // Set directly, as the panel routines do: the target glides there.
    const Vec3 from = target().position();
    gesture().node().set_position(from + Vec3(0, 0, 0.1f));
    Frames(5, 0.2);
    EXPECT_NEAR(target().position().z - from.z, 0.1f * (1 - ScalerRotater::kReleasedLag), 1e-4f);
  }
}

TEST_F(GripTest, TheEndOfAGestureTellsTheScaleAndYaw) {
  Start(Target::World);
  hand(kLeft).position = Vec3(0, 1, 0);
  hand(kRight).position = Vec3(0.3f, 1, 0);
  Frames();
  Grip(kLeft, true);
  Grip(kRight, true);
  Frames();
  // Ends a quarter turn round the left hand at the same 0.3 m, hence the unchanged scale and the
  // yaw of 90. Nothing settles before the release, so the event must tell the full turn even if
  // the target is still on its way.
  MoveHand(kRight, Vec3(0, 1, -0.3f));
  EXPECT_TRUE(events.empty()) << "nothing while it lasts";
  Grip(kRight, false);
  Frames();
  EXPECT_TRUE(events.empty()) << "one hand still holds";
  Grip(kLeft, false);
  Frames();
  ASSERT_EQ(events.size(), 1u);
  // Everything after the first space of the event is its fields as JSON.
  const Json fields = Json::parse(events[0].substr(events[0].find(' ') + 1));
  EXPECT_NEAR(fields["scale"].get<float>(), kNodeScale, 1e-4f);
  EXPECT_NEAR(fields["yaw"].get<float>(), 90, 0.05f);
}

}  // namespace
}  // namespace quillmar
