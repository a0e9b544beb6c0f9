#include <stdexcept>

#include "ombrellui/vr_fixture.h"

namespace quillmar::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr Vec3 kAway{0, 1, 0.3f};  // where the hands start: no shape there
constexpr Vec3 kBox{0.5f, 1, 1};

class ControllerDispatchTest : public VrTest {};

TEST_F(ControllerDispatchTest, HoverEntersLeavesAndAHeldTriggerKeepsItsTracker) {
  Target& box = MakeTarget("box", kBox);
  ControllerTracker& tracker = Controller::HoverTracker(box);
  Record(tracker, "box");
  int moves = 0;
  tracker.onMoveOver.Add([&](Controller&) { ++moves; });
  int drags = 0;
  tracker.onTriggerDrag.Add([&](Controller&) { ++drags; });

  RunFrames(1);
  hand(1).position = kBox;
  RunFrames(1);
  EXPECT_THAT(TakeEvents(), ElementsAre("box enter 1"));
  EXPECT_EQ(controller(1).CurrentHoverTracker(), &box);
  EXPECT_EQ(moves, 1);

  hand(1).state.trigger_pressed = true;
  hand(1).state.trigger_variable_pressure = 1;
  RunFrames(1);
  EXPECT_THAT(TakeEvents(), ElementsAre("box trigger-down 1"));
  EXPECT_EQ(drags, 1);
  EXPECT_EQ(moves, 1) << "a held trigger stops move events";

  // Out of the shape with the trigger held: the tracker stays.
  hand(1).position = kAway;
  RunFrames(2);
  EXPECT_THAT(TakeEvents(), IsEmpty());
  EXPECT_EQ(controller(1).CurrentHoverTracker(), &box);
  EXPECT_EQ(drags, 3);

  hand(1).state.trigger_pressed = false;
  hand(1).state.trigger_variable_pressure = 0;
  RunFrames(1);
  EXPECT_THAT(TakeEvents(), ElementsAre("box trigger-up 1", "box leave 1"));
  EXPECT_EQ(controller(1).CurrentHoverTracker(), nullptr);
}

TEST_F(ControllerDispatchTest, HoverTrackerWithTheButtonBeatsGlobalTrackers) {
  Target& box = MakeTarget("box", kBox);
  Target& tool = MakeTarget("tool", Vec3(5, 5, 5));
  Target& other_tool = MakeTarget("other tool", Vec3(5, 5, 7));
  Record(Controller::HoverTracker(box), "box", false);
  ControllerTracker& low = Controller::GlobalTracker(tool);
  low.SetPriority(1);
  Record(low, "tool", false);
  ControllerTracker& high = Controller::GlobalTracker(other_tool);
  high.SetPriority(2);
  Record(high, "other", false);

  RunFrames(1);
  hand(1).state.trigger_pressed = true;
  RunFrames(1);
  hand(1).state.trigger_pressed = false;
  RunFrames(1);
  EXPECT_THAT(TakeEvents(), ElementsAre("other trigger-down 1", "other trigger-up 1")) << "higher priority";

  hand(1).position = kBox;
  RunFrames(1);
  hand(1).state.trigger_pressed = true;
  RunFrames(1);
  EXPECT_THAT(TakeEvents(), ElementsAre("box trigger-down 1")) << "the hover tracker comes first";

  // A hover tracker without trigger handlers lets the globals take it.
  hand(1).state.trigger_pressed = false;
  hand(1).position = kAway;
  RunFrames(1);
  TakeEvents();
  high.SetPriority(-std::numeric_limits<float>::infinity());
  hand(1).state.grip_pressed = true;
  RunFrames(1);
  EXPECT_THAT(TakeEvents(), ElementsAre("tool grip-down 1")) << "negative infinity is no candidate";
}

TEST_F(ControllerDispatchTest, EqualPrioritiesGoToTheTrackerBuiltLast) {
  Target& first = MakeTarget("first", Vec3(5, 5, 5));
  Target& second = MakeTarget("second", Vec3(5, 5, 7));
  Record(Controller::GlobalTracker(first), "first", false);
  Record(Controller::GlobalTracker(second), "second", false);
  RunFrames(1);
  hand(0).state.menu_pressed = true;
  RunFrames(1);
  EXPECT_THAT(TakeEvents(), ElementsAre("second menu 0"));
}

TEST_F(ControllerDispatchTest, ButtonDownRules) {
  Target& tool = MakeTarget("tool", Vec3(5, 5, 5));
  Record(Controller::GlobalTracker(tool), "tool", false);

  // Held on the first tracked frame: no down.
  hand(1).state.trigger_pressed = true;
  RunFrames(2);
  EXPECT_THAT(TakeEvents(), IsEmpty());
  hand(1).state.trigger_pressed = false;
  RunFrames(1);

  // The trigger squeezed while the grip is held gives no trigger down, and
  // stays inactive until pressed anew.
  hand(1).state.grip_pressed = true;
  RunFrames(1);
  hand(1).state.trigger_pressed = true;
  RunFrames(1);
  hand(1).state.grip_pressed = false;
  RunFrames(1);
  EXPECT_THAT(TakeEvents(), ElementsAre("tool grip-down 1", "tool grip-up 1"));
  hand(1).state.trigger_pressed = false;
  RunFrames(1);
  hand(1).state.trigger_pressed = true;
  RunFrames(1);
  EXPECT_THAT(TakeEvents(), ElementsAre("tool trigger-down 1"));
}

TEST_F(ControllerDispatchTest, EasingOffTheEndOfTheTriggerIsAReleaseAndSqueezingAgainAPress) {
  Target& tool = MakeTarget("tool", Vec3(5, 5, 5));
  Record(Controller::GlobalTracker(tool), "tool", false);
  RunFrames(1);
  hand(0).state.trigger_pressed = true;
  hand(0).state.trigger_variable_pressure = 1;
  RunFrames(1);
  hand(0).state.trigger_variable_pressure = 0.9f;
  RunFrames(1);
  hand(0).state.trigger_variable_pressure = 1;
  RunFrames(1);
  EXPECT_THAT(TakeEvents(), ElementsAre("tool trigger-down 0", "tool trigger-up 0", "tool trigger-down 0"));
  // Released for good: the latch clears, a partial press is a press again.
  hand(0).state.trigger_pressed = false;
  hand(0).state.trigger_variable_pressure = 0;
  RunFrames(1);
  hand(0).state.trigger_pressed = true;
  hand(0).state.trigger_variable_pressure = 0.7f;
  RunFrames(1);
  EXPECT_THAT(TakeEvents(), ElementsAre("tool trigger-up 0", "tool trigger-down 0"));
}

TEST_F(ControllerDispatchTest, RepressButtonReleasesForOneFrameThenPressesAgain) {
  Target& tool = MakeTarget("tool", Vec3(5, 5, 5));
  Record(Controller::GlobalTracker(tool), "tool", false);
  RunFrames(1);
  hand(1).state.trigger_pressed = true;
  RunFrames(1);
  EXPECT_THAT(TakeEvents(), ElementsAre("tool trigger-down 1"));
  controller(1).RepressButton(EControllerButton::Trigger);
  RunFrames(1);
  EXPECT_THAT(TakeEvents(), ElementsAre("tool trigger-up 1"));
  RunFrames(1);
  EXPECT_THAT(TakeEvents(), ElementsAre("tool trigger-down 1"));
}

TEST_F(ControllerDispatchTest, TwoControllersInOneHoverTracker) {
  Target& box = MakeTarget("box", kBox, Vec3(0.4f));
  ControllerTracker& tracker = Controller::HoverTracker(box);
  Record(tracker, "box");
  RunFrames(1);

  // Both arrive together: the closer to the core wins, the other never enters.
  hand(0).position = kBox + Vec3(0.1f, 0, 0);
  hand(1).position = kBox + Vec3(0.05f, 0, 0);
  RunFrames(1);
  EXPECT_THAT(TakeEvents(), ElementsAre("box enter 1"));

  // The holder keeps it even when the other comes closer.
  hand(1).state.trigger_pressed = true;
  RunFrames(1);
  hand(0).position = kBox;
  RunFrames(1);
  EXPECT_THAT(TakeEvents(), ElementsAre("box trigger-down 1"));
  EXPECT_EQ(controller(0).CurrentHoverTracker(), nullptr);

  // Released: the closer controller takes it over.
  hand(1).state.trigger_pressed = false;
  RunFrames(1);
  EXPECT_THAT(TakeEvents(), ElementsAre("box trigger-up 1", "box leave 1", "box enter 0"));

  // A concurrent tracker takes both.
  tracker.set_isConcurrent(true);
  RunFrames(1);
  EXPECT_THAT(TakeEvents(), ElementsAre("box enter 1"));
  EXPECT_EQ(controller(0).CurrentHoverTracker(), &box);
  EXPECT_EQ(controller(1).CurrentHoverTracker(), &box);
}

TEST_F(ControllerDispatchTest, AGlobalTrackerHeldByOneControllerIsNotFoundForTheOther) {
  Target& tool = MakeTarget("tool", Vec3(5, 5, 5));
  ControllerTracker& tracker = Controller::GlobalTracker(tool);
  Record(tracker, "tool", false);
  RunFrames(1);
  hand(0).state.trigger_pressed = true;
  RunFrames(1);
  hand(1).state.trigger_pressed = true;
  RunFrames(1);
  EXPECT_THAT(TakeEvents(), ElementsAre("tool trigger-down 0"));

  hand(1).state.trigger_pressed = false;
  RunFrames(1);
  tracker.set_isConcurrent(true);
  hand(1).state.trigger_pressed = true;
  RunFrames(1);
  EXPECT_THAT(TakeEvents(), ElementsAre("tool trigger-down 1"));
}

TEST_F(ControllerDispatchTest, AThrowingHandlerIsLoggedWithItsTraceAndTheFrameGoesOn) {
  Target& tool = MakeTarget("tool", Vec3(5, 5, 5));
  ControllerTracker& tracker = Controller::GlobalTracker(tool);
  tracker.onTriggerDown.Add([](Controller&) { throw std::runtime_error("handler broke"); });
  Record(tracker, "tool", false);
  int updates = 0;
  tracker.onControllersUpdate.Add([&](std::span<Controller* const>) { ++updates; });
  RunFrames(1);
  hand(1).state.trigger_pressed = true;
  RunFrames(1);
  EXPECT_THAT(TakeEvents(), ElementsAre("tool trigger-down 1")) << "the next handler still runs";
  EXPECT_EQ(updates, 2) << "the later steps of the frame still run";
  bool reported = false;
  for (const LogMessage& message : Messages()) {
    if (message.type == LogType::Exception && message.text.find("handler broke") != std::string::npos) {
      reported = true;
      EXPECT_FALSE(message.stack_trace.empty());
    }
  }
  EXPECT_TRUE(reported);
  hand(1).state.trigger_pressed = false;
  RunFrames(1);
  EXPECT_THAT(TakeEvents(), ElementsAre("tool trigger-up 1"));
}

TEST_F(ControllerDispatchTest, PerFrameCallbacksAndTheLastEmptyOne) {
  Target& box = MakeTarget("box", kBox);
  ControllerTracker& hover = Controller::HoverTracker(box);
  std::vector<std::size_t> hover_calls;
  hover.onControllersUpdate.Add([&](std::span<Controller* const> c) { hover_calls.push_back(c.size()); });
  Target& tool = MakeTarget("tool", Vec3(5, 5, 5));
  std::vector<std::size_t> global_calls;
  Controller::GlobalTracker(tool).onControllersUpdate.Add(
      [&](std::span<Controller* const> c) { global_calls.push_back(c.size()); });
  int after = 0;
  Controller::after_controllers_update().Add([&](std::span<Controller* const>) { ++after; });
  const HandlerId dropped = Controller::after_controllers_update().Add([&](std::span<Controller* const>) { after += 10; });
  EXPECT_TRUE(Controller::after_controllers_update().Remove(dropped));

  RunFrames(1);
  hand(0).position = kBox;
  hand(1).position = kBox;
  RunFrames(1);
  hand(0).position = kAway;
  hand(1).position = kAway;
  RunFrames(2);
  EXPECT_THAT(hover_calls, ElementsAre(2, 0)) << "one call with both, then one empty call";
  EXPECT_THAT(global_calls, ElementsAre(2, 2, 2, 2));
  EXPECT_EQ(after, 1) << "the after-update callback is one-shot";
}

TEST_F(ControllerDispatchTest, ForceLeaveEndsActivitiesWithTheirEvents) {
  Target& box = MakeTarget("box", kBox);
  Record(Controller::HoverTracker(box), "box");
  RunFrames(1);
  hand(1).position = kBox;
  RunFrames(1);
  hand(1).state.grip_pressed = true;
  RunFrames(1);
  Controller::ForceLeave();
  EXPECT_THAT(TakeEvents(), ElementsAre("box enter 1", "box grip-down 1", "box grip-up 1", "box leave 1"));
}

TEST_F(ControllerDispatchTest, ManualLockKeepsTheHoverButNotTheMoves) {
  Target& box = MakeTarget("box", kBox);
  ControllerTracker& tracker = Controller::HoverTracker(box);
  Record(tracker, "box");
  int moves = 0;
  tracker.onMoveOver.Add([&](Controller&) { ++moves; });
  RunFrames(1);
  hand(1).position = kBox;
  RunFrames(1);
  controller(1).GrabHover(true);
  hand(1).position = kAway;
  RunFrames(2);
  EXPECT_EQ(controller(1).CurrentHoverTracker(), &box);
  EXPECT_EQ(moves, 3);
  controller(1).GrabHover(false);
  RunFrames(1);
  EXPECT_THAT(TakeEvents(), ElementsAre("box enter 1", "box leave 1"));
}

TEST_F(ControllerDispatchTest, TrackersOfDestroyedComponentsArePurgedAndSkipped) {
  Target& doomed = MakeTarget("doomed", Vec3(5, 5, 5));
  ControllerTracker& tracker = Controller::GlobalTracker(doomed);
  Record(tracker, "doomed", false);
  doomed.node().Destroy();
  RunFrames(1);
  hand(1).state.trigger_pressed = true;
  RunFrames(1);
  EXPECT_THAT(TakeEvents(), IsEmpty());
  ASSERT_EQ(Controller::global_tracker_count(), 1u);
  // The countdown started at 16 and one registration was made.
  for (int i = 0; i < 15; ++i) Controller::GlobalTracker(MakeTarget("t" + std::to_string(i), Vec3(9)));
  EXPECT_EQ(Controller::global_tracker_count(), 15u);
}

TEST_F(ControllerDispatchTest, AControllerThatCannotBeReadReleasesEverything) {
  Target& box = MakeTarget("box", kBox);
  Record(Controller::HoverTracker(box), "box");
  RunFrames(1);
  hand(1).position = kBox;
  RunFrames(1);
  hand(1).state.trigger_pressed = true;
  RunFrames(1);
  hand(1).tracked = false;
  RunFrames(1);
  EXPECT_THAT(TakeEvents(), ElementsAre("box enter 1", "box trigger-down 1", "box trigger-up 1", "box leave 1"));
  EXPECT_FALSE(controller(1).isReady());
}

TEST_F(ControllerDispatchTest, DistanceToTheCoreOfShapes) {
  SceneNode& node = engine().CreateNode("shapes");
  node.set_position(Vec3(1, 0, 0));
  auto& bar = node.AddComponent<CollisionShape>();
  bar.kind = CollisionShape::Kind::Box;
  bar.size = Vec3(2, 0.2f, 0.2f);  // a bar along x: its core is a segment of 1.8
  EXPECT_NEAR(Controller::DistanceToColliderCore(Vec3(1.5f, 1, 0), bar), 1.0f, 1e-5f);
  EXPECT_NEAR(Controller::DistanceToColliderCore(Vec3(3, 0, 0), bar), 1.1f, 1e-5f);
  auto& capsule = node.AddComponent<CollisionShape>();
  capsule.kind = CollisionShape::Kind::Capsule;
  capsule.height = 2;
  capsule.radius = 0.5f;
  capsule.axis = 1;  // core from y = -0.5 to 0.5
  EXPECT_NEAR(Controller::DistanceToColliderCore(Vec3(1, 3, 0), capsule), 2.5f, 1e-5f);
  EXPECT_NEAR(Controller::DistanceToColliderCore(Vec3(2, 0.25f, 0), capsule), 1.0f, 1e-5f);
  const CollisionShape* both[] = {&bar, &capsule};
  EXPECT_NEAR(Controller::DistanceToColliderCore(Vec3(1, 3, 0), both), 2.5f, 1e-5f);
  EXPECT_EQ(Controller::DistanceToColliderCore(Vec3(1, 3, 0), std::span<const CollisionShape* const>()), 0.0f);

  // Without shapes the priority is the constant maximum.
  Target& bare = engine().CreateNode("bare").AddComponent<Target>();
  ControllerTracker& tracker = Controller::HoverTracker(bare);
  tracker.SetPriorityFromDistance(3);
  EXPECT_EQ(tracker.computePriority(controller(0)), 3.0f);
}

TEST_F(ControllerDispatchTest, EventBitsFollowTheHandlers) {
  Target& tool = MakeTarget("tool", Vec3(5));
  ControllerTracker& tracker = Controller::GlobalTracker(tool);
  EXPECT_EQ(tracker.event_sets, 0u);
  const HandlerId down = tracker.onTriggerDown.Add([](Controller&) {});
  const HandlerId up = tracker.onTriggerUp.Add([](Controller&) {});
  tracker.onTouchScroll.Add([](Controller&, Vec2) {});
  EXPECT_EQ(tracker.event_sets, EEventSet::Trigger | EEventSet::TouchpadAction2);
  tracker.onTriggerDown.Remove(down);
  EXPECT_TRUE(tracker.Meets(EEventSet::Trigger));
  tracker.onTriggerUp.Remove(up);
  EXPECT_FALSE(tracker.Meets(EEventSet::Trigger));
  tracker.set_isHapticScrollEnabled(false);
  EXPECT_EQ(tracker.event_sets, EEventSet::TouchpadAction2 | EEventSet::TouchScrollSilent);
  EXPECT_TRUE(Controller::HoverTracker(tool).isHover());
  EXPECT_EQ(&Controller::GlobalTracker(tool), &tracker);
}

}  // namespace
}  // namespace quillmar::testing
