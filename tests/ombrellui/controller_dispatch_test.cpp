/*
 * Checks how controller input becomes tracker events. A test registers hover or global trackers on
 * targets, scripts the position and buttons of a hand, and calls RunFrames(); the dispatch then
 * decides which tracker each controller hovers and which takes a press. Recorded handlers write
 * lines such as "box enter 1", with the controller's index last, and TakeEvents() returns them and
 * clears the list, so each expectation covers what happened since the previous one. Button events
 * come from changes between frames, so a press or release needs a frame of its own to be seen.
 */
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "engine/data_error.h"
#include "ombrellui/vr_fixture.h"

namespace quillmar::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

constexpr Vec3 kAway{0, 1, 0.3f};  // where the hands start: no shape there
constexpr Vec3 kBox{0.5f, 1, 1};

class ControllerDispatchTest : public VrTest {
 protected:
  // A box at kBox whose recorded hover tracker counts its move events, with
  // the right hand gone in ("box enter 1" recorded, one move counted).
  Target& BoxWithTheRightHandInside() {
    Target& box = MakeTarget("box", kBox);
    ControllerTracker& tracker = Controller::HoverTracker(box);
    Record(tracker, "box");
    tracker.onMoveOver.Add([this](Controller&) { ++moves; });
    // Runs one frame with the hand still away, so that the entry and the first move both come from
    // the second frame.
    RunFrames(1);
    hand(1).position = kBox;
    RunFrames(1);
    return box;
  }
  int moves = 0;
};

// Follows one hover from entry to exit. Moves are reported while the trigger is free and drags
// while it is held, and the held trigger ties the controller to its tracker wherever the hand
// goes.
TEST_F(ControllerDispatchTest, HoverEntersLeavesAndAHeldTriggerKeepsItsTracker) {
  Target& box = MakeTarget("box", kBox);
  ControllerTracker& tracker = Controller::HoverTracker(box);
  Record(tracker, "box");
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
  // The frame of the press already counts as a drag. The two frames outside the box below add one
  // each, which makes 3.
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
  // The release also ends the hold on the tracker. The hand is already outside, so the same frame
  // reports the trigger up first and the leave after it.
  RunFrames(1);
  EXPECT_THAT(TakeEvents(), ElementsAre("box trigger-up 1", "box leave 1"));
  EXPECT_EQ(controller(1).CurrentHoverTracker(), nullptr);
}

TEST_F(ControllerDispatchTest, HoverTrackerWithTheButtonBeatsGlobalTrackers) {
  Target& box = MakeTarget("box", kBox);
  Target& tool = MakeTarget("tool", Vec3(5, 5, 5));
  Target& other_tool = MakeTarget("other tool", Vec3(5, 5, 7));
  // With false, enter and leave are not recorded: the hand enters this box further down, yet no
  // "box enter 1" is expected there.
  Record(Controller::HoverTracker(box), "box", false);
  ControllerTracker& low = Controller::GlobalTracker(tool);
  low.SetPriority(1);
  Record(low, "tool", false);
  ControllerTracker& high = Controller::GlobalTracker(other_tool);
  high.SetPriority(2);
  Record(high, "other", false);

  RunFrames(1);
  // The hand is in no shape, so just the two global trackers compete, and priority 2 beats
  // priority 1.
  hand(1).state.trigger_pressed = true;
  RunFrames(1);
  hand(1).state.trigger_pressed = false;
  RunFrames(1);
  EXPECT_THAT(TakeEvents(), ElementsAre("other trigger-down 1", "other trigger-up 1")) << "higher priority";

  hand(1).position = kBox;
  RunFrames(1);
  // The global trackers still have their priorities of 1 and 2, but they are not asked while the
  // hovered tracker handles the trigger.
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

// Neither tracker is given a priority, so they tie and the order of registration decides. The menu
// button reports a single click event, not a down and an up.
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
  // A down needs a change from released to pressed between two tracked frames. A button already
  // held when tracking starts shows no such change, so it stays silent until it is released.
  RunFrames(2);
  EXPECT_THAT(TakeEvents(), IsEmpty());
  hand(1).state.trigger_pressed = false;
  RunFrames(1);

  // The trigger squeezed while the grip is held gives no trigger down, and
  // stays inactive until pressed anew.
  hand(1).state.grip_pressed = true;
  RunFrames(1);
  // The grip is active, so this press is swallowed. When the grip goes up below, the trigger is
  // still held, and that must not turn into a late trigger down.
  hand(1).state.trigger_pressed = true;
  RunFrames(1);
  hand(1).state.grip_pressed = false;
  RunFrames(1);
  EXPECT_THAT(TakeEvents(), ElementsAre("tool grip-down 1", "tool grip-up 1"));
  hand(1).state.trigger_pressed = false;
  RunFrames(1);
  // A full release came before this press, so it counts as new and gives the down that was
  // withheld above.
  hand(1).state.trigger_pressed = true;
  RunFrames(1);
  EXPECT_THAT(TakeEvents(), ElementsAre("tool trigger-down 1"));

  // The same for the grip while the trigger is held.
  hand(1).state.grip_pressed = true;
  RunFrames(1);
  hand(1).state.trigger_pressed = false;
  RunFrames(1);
  EXPECT_THAT(TakeEvents(), ElementsAre("tool trigger-up 1"));
  hand(1).state.grip_pressed = false;
  // This release of the grip makes no event, because its press was swallowed while the trigger was
  // held. It clears the way for the next press to count.
  RunFrames(1);
  hand(1).state.grip_pressed = true;
  RunFrames(1);
  EXPECT_THAT(TakeEvents(), ElementsAre("tool grip-down 1"));
}

// The button flag alone does not decide whether the trigger counts as pressed. After a full
// squeeze to pressure 1, easing off is a release even though trigger_pressed stays true, and the
// next press needs pressure 1 again or a complete release first.
TEST_F(ControllerDispatchTest, EasingOffTheEndOfTheTriggerIsAReleaseAndSqueezingAgainAPress) {
  Target& tool = MakeTarget("tool", Vec3(5, 5, 5));
  Record(Controller::GlobalTracker(tool), "tool", false);
  RunFrames(1);
  // Eased off for one frame or for several: the latch holds until the
  // trigger is squeezed to the end again or let go.
  for (const int eased_frames : {1, 3}) {
    SCOPED_TRACE(std::to_string(eased_frames) + " frames eased off");
    hand(0).state.trigger_pressed = true;
    hand(0).state.trigger_variable_pressure = 1;
    RunFrames(1);
    for (int i = 0; i < eased_frames; ++i) {
      // Over three frames this gives 0.9, 0.93 and 0.96. The pressure rises but stays below 1, so
      // the rise must not count as a new press.
      hand(0).state.trigger_variable_pressure = 0.9f + 0.03f * static_cast<float>(i);
      RunFrames(1);
    }
    EXPECT_THAT(TakeEvents(), ElementsAre("tool trigger-down 0", "tool trigger-up 0")) << "released while eased off";
    hand(0).state.trigger_variable_pressure = 1;
    RunFrames(1);
    EXPECT_THAT(TakeEvents(), ElementsAre("tool trigger-down 0"));
    // Released for good: the latch clears, a partial press is a press again.
    hand(0).state.trigger_pressed = false;
    hand(0).state.trigger_variable_pressure = 0;
    RunFrames(1);
    hand(0).state.trigger_pressed = true;
    // 0.7 is lower than the eased pressures that counted as released above. It is a press here
    // because the complete release before it ended the demand for a full squeeze.
    hand(0).state.trigger_variable_pressure = 0.7f;
    RunFrames(1);
    EXPECT_THAT(TakeEvents(), ElementsAre("tool trigger-up 0", "tool trigger-down 0"));
    hand(0).state.trigger_pressed = false;
    hand(0).state.trigger_variable_pressure = 0;
    RunFrames(1);
    EXPECT_THAT(TakeEvents(), ElementsAre("tool trigger-up 0"));
  }
}

// The hand keeps the trigger pressed throughout. RepressButton() makes the dispatch see it as
// released for the next frame, so the tracker gets an up, and a down in the frame after.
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
  // For a cube the core shrinks to its centre, so the distances below are 0.1 for controller 0 and
  // 0.05 for controller 1, with both hands inside the box.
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
  // Controller 0 is now at distance 0, closer than the 0.05 of controller 1, but a held trigger
  // outranks distance.
  hand(0).position = kBox;
  RunFrames(1);
  EXPECT_THAT(TakeEvents(), ElementsAre("box trigger-down 1"));
  EXPECT_EQ(controller(0).CurrentHoverTracker(), nullptr);

  // Released: the closer controller takes it over.
  hand(1).state.trigger_pressed = false;
  // One frame does the whole handover: controller 1 gives up its trigger and leaves before
  // controller 0 enters, so the tracker is not held by both at any point.
  RunFrames(1);
  EXPECT_THAT(TakeEvents(), ElementsAre("box trigger-up 1", "box leave 1", "box enter 0"));

  // A concurrent tracker takes both.
  tracker.set_isConcurrent(true);
  RunFrames(1);
  EXPECT_THAT(TakeEvents(), ElementsAre("box enter 1"));
  EXPECT_EQ(controller(0).CurrentHoverTracker(), &box);
  EXPECT_EQ(controller(1).CurrentHoverTracker(), &box);
}

// A global tracker that is not concurrent belongs to the controller holding a button on it. The
// press of the other controller finds no tracker and makes no event.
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

  // Controller 1 has to release first: its earlier press was spent without a tracker, and making
  // the tracker concurrent would not revive it. Controller 0 keeps holding the trigger all the
  // while.
  hand(1).state.trigger_pressed = false;
  RunFrames(1);
  tracker.set_isConcurrent(true);
  hand(1).state.trigger_pressed = true;
  RunFrames(1);
  EXPECT_THAT(TakeEvents(), ElementsAre("tool trigger-down 1"));
}

// Out of line, so that the trace of its throw has a frame of its own.
[[gnu::noinline]] void ReadTheHandlersData() { throw DataError("handler.json", "/speed", "expected a number"); }

// The log entry of an exception, read from the log file as a player would
// send it in: the message line and the lines of its trace.
std::vector<std::string> LoggedException(const std::filesystem::path& log_file, const std::string& text) {
  // The log may still hold lines in its buffer, and reading the file without a flush could miss
  // the entry.
  Log::Flush();
  std::ifstream in(log_file);
  std::vector<std::string> entry;
  // Skips lines until one has both the exception mark and the wanted text, then collects the trace
  // lines that follow, and stops at the first line that is no trace. If there is no match the
  // result is empty, which callers catch by asking for at least two lines.
  for (std::string line; std::getline(in, line);) {
    if (!entry.empty() && line.rfind("    at ", 0) == 0) {
      // Cuts off the seven characters of "    at ", leaving just the frame's text.
      entry.push_back(line.substr(7));
    } else if (!entry.empty()) {
      break;
    } else if (line.find("[Exception] ") != std::string::npos && line.find(text) != std::string::npos) {
      entry.push_back(line);
    }
  }
  return entry;
}

TEST_F(ControllerDispatchTest, AThrowingHandlerIsLoggedWithItsTraceAndTheFrameGoesOn) {
  // The process id in the name keeps test processes that run at the same time from writing to one
  // file.
  const std::filesystem::path log_file =
      std::filesystem::path(::testing::TempDir()) / ("handler_log_" + std::to_string(getpid()) + ".txt");
  std::filesystem::remove(log_file);
  ASSERT_TRUE(Log::OpenFile(log_file));
  Target& tool = MakeTarget("tool", Vec3(5, 5, 5));
  ControllerTracker& tracker = Controller::GlobalTracker(tool);
  // Two handlers throw, and Record() adds a third after them. Each exception has to be caught for
  // its handler alone: otherwise the second would not be logged, and the third would not record
  // its event.
  tracker.onTriggerDown.Add([](Controller&) { throw std::runtime_error("handler broke"); });
  tracker.onTriggerDown.Add([](Controller&) { ReadTheHandlersData(); });
  Record(tracker, "tool", false);
  int updates = 0;
  tracker.onControllersUpdate.Add([&](std::span<Controller* const>) { ++updates; });
  RunFrames(1);
  hand(1).state.trigger_pressed = true;
  RunFrames(1);
  EXPECT_THAT(TakeEvents(), ElementsAre("tool trigger-down 1")) << "the next handler still runs";
  // Both frames count, the one before the press and the one in which the handlers threw.
  EXPECT_EQ(updates, 2) << "the later steps of the frame still run";

  // A plain exception carries no trace: the log gives that of the place
  // that caught it, in the library, with function names and source lines.
  const std::vector<std::string> caught = LoggedException(log_file, "std::runtime_error: handler broke");
  ASSERT_GE(caught.size(), 2u) << "an exception line and its trace";
  EXPECT_THAT(caught[1], ::testing::ContainsRegex("controller_tracker\\.cpp:[0-9]+\\)$"));
  // The engine's own error carries the trace of its throw: the function that
  // threw it, at the line of the throw, comes first after the error's own
  // constructor.
  const std::vector<std::string> thrown =
      LoggedException(log_file, "quillmar::DataError: handler.json: at /speed: expected a number");
  ASSERT_GE(thrown.size(), 2u) << "an exception line and its trace";
  // The search starts at the second element because the first is the message line and not a trace
  // frame.
  auto throwing_frame = std::find_if(thrown.begin() + 1, thrown.end(), [](const std::string& frame) {
    return frame.find("ReadTheHandlersData()") != std::string::npos;
  });
  ASSERT_NE(throwing_frame, thrown.end()) << ::testing::PrintToString(thrown);
  EXPECT_THAT(*throwing_frame, ::testing::ContainsRegex("controller_dispatch_test\\.cpp:[0-9]+\\)$"));
  for (auto frame = thrown.begin() + 1; frame != throwing_frame; ++frame) {
    EXPECT_THAT(*frame, HasSubstr("DataError")) << "only the error's making lies above the throw";
  }
  Log::CloseFile();
  std::filesystem::remove(log_file);

  hand(1).state.trigger_pressed = false;
  // The exceptions must not have upset the hold on the trigger: the release still finds the
  // tracker and reports its up.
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
  // Adds 10 so that a failed removal shows: the final count would be 11 instead of 1.
  const HandlerId dropped = Controller::after_controllers_update().Add([&](std::span<Controller* const>) { after += 10; });
  EXPECT_TRUE(Controller::after_controllers_update().Remove(dropped));

  RunFrames(1);
  hand(0).position = kBox;
  hand(1).position = kBox;
  RunFrames(1);
  hand(0).position = kAway;
  hand(1).position = kAway;
  RunFrames(2);
  // Of the four frames, the first has both hands away and makes no call, the second reports both,
  // the third makes the empty call that tells of their leaving, and the fourth makes none.
  EXPECT_THAT(hover_calls, ElementsAre(2, 0)) << "one call with both, then one empty call";
  EXPECT_THAT(global_calls, ElementsAre(2, 2, 2, 2));
  EXPECT_EQ(after, 1) << "the after-update callback is one-shot";
}

TEST_F(ControllerDispatchTest, ForceLeaveEndsActivitiesWithTheirEvents) {
  BoxWithTheRightHandInside();
  hand(1).state.grip_pressed = true;
  RunFrames(1);
  // Works at once, without another frame: the grip is given up first, then the hover, so the
  // handlers see the same order as in an ordinary release.
  Controller::ForceLeave();
  EXPECT_THAT(TakeEvents(), ElementsAre("box enter 1", "box grip-down 1", "box grip-up 1", "box leave 1"));
}

TEST_F(ControllerDispatchTest, ManualLockKeepsTheHoverButNotTheMoves) {
  Target& box = BoxWithTheRightHandInside();
  controller(1).GrabHover(true);
  hand(1).position = kAway;
  RunFrames(2);
  EXPECT_EQ(controller(1).CurrentHoverTracker(), &box);
  // One move comes from entering the box and two from the locked frames outside it. A manual lock
  // keeps the hover but, unlike a held trigger, does not stop the move events.
  EXPECT_EQ(moves, 3);
  controller(1).GrabHover(false);
  // The lock is gone and the hand is still away, so the next frame ends the hover.
  RunFrames(1);
  EXPECT_THAT(TakeEvents(), ElementsAre("box enter 1", "box leave 1"));
}

TEST_F(ControllerDispatchTest, TrackersOfDestroyedComponentsArePurgedAndSkipped) {
  Target& doomed = MakeTarget("doomed", Vec3(5, 5, 5));
  ControllerTracker& tracker = Controller::GlobalTracker(doomed);
  Record(tracker, "doomed", false);
  doomed.node().Destroy();
  // The press below comes after the component is gone. Its tracker is still registered, so the
  // dispatch has to pass over it instead of calling its handlers.
  RunFrames(1);
  hand(1).state.trigger_pressed = true;
  RunFrames(1);
  EXPECT_THAT(TakeEvents(), IsEmpty());
  // The dead tracker is still counted here, since running frames does not remove it. Registering
  // trackers does, once in a while.
  ASSERT_EQ(Controller::global_tracker_count(), 1u);
  // The countdown started at 16 and one registration was made.
  for (int i = 0; i < 15; ++i) Controller::GlobalTracker(MakeTarget("t" + std::to_string(i), Vec3(9)));
  // The 15 registrations of the loop bring the total to 16 and set off the purge: 16 trackers less
  // the dead one leave 15.
  EXPECT_EQ(Controller::global_tracker_count(), 15u);
}

TEST_F(ControllerDispatchTest, AControllerThatCannotBeReadReleasesEverything) {
  BoxWithTheRightHandInside();
  hand(1).state.trigger_pressed = true;
  RunFrames(1);
  // The scripted trigger stays pressed, but a controller that is not tracked counts as having let
  // go. The trigger is given up and the hover ends in the same frame.
  hand(1).tracked = false;
  RunFrames(1);
  EXPECT_THAT(TakeEvents(), ElementsAre("box enter 1", "box trigger-down 1", "box trigger-up 1", "box leave 1"));
  EXPECT_FALSE(controller(1).isReady());
}

// The core is what remains of a shape after taking its thickness off its length: a segment for a
// long box or a capsule. Distances are measured to that segment and not to the surface.
TEST_F(ControllerDispatchTest, DistanceToTheCoreOfShapes) {
  SceneNode& node = engine().CreateNode("shapes");
  node.set_position(Vec3(1, 0, 0));
  auto& bar = node.AddComponent<CollisionShape>();
  bar.kind = CollisionShape::Kind::Box;
  bar.size = Vec3(2, 0.2f, 0.2f);  // a bar along x: its core is a segment of 1.8
  // The bar is centred on x = 1, so its core runs from x = 0.1 to x = 1.9. This point lies above
  // it at height 1. The next one lies beyond the end, at 3 - 1.9 = 1.1.
  EXPECT_NEAR(Controller::DistanceToColliderCore(Vec3(1.5f, 1, 0), bar), 1.0f, 1e-5f);
  EXPECT_NEAR(Controller::DistanceToColliderCore(Vec3(3, 0, 0), bar), 1.1f, 1e-5f);
  auto& capsule = node.AddComponent<CollisionShape>();
  capsule.kind = CollisionShape::Kind::Capsule;
  capsule.height = 2;
  capsule.radius = 0.5f;
  capsule.axis = 1;  // core from y = -0.5 to 0.5
  // The core ends at y = 0.5, so the distance is 3 - 0.5 = 2.5. The second point is level with the
  // segment and one unit to its side.
  EXPECT_NEAR(Controller::DistanceToColliderCore(Vec3(1, 3, 0), capsule), 2.5f, 1e-5f);
  EXPECT_NEAR(Controller::DistanceToColliderCore(Vec3(2, 0.25f, 0), capsule), 1.0f, 1e-5f);
  const CollisionShape* both[] = {&bar, &capsule};
  // With several shapes the nearest one counts: the bar is 3 away and the capsule 2.5. An empty
  // list gives 0, the smallest distance.
  EXPECT_NEAR(Controller::DistanceToColliderCore(Vec3(1, 3, 0), both), 2.5f, 1e-5f);
  EXPECT_EQ(Controller::DistanceToColliderCore(Vec3(1, 3, 0), std::span<const CollisionShape* const>()), 0.0f);

  // Without shapes the priority is the constant maximum.
  Target& bare = engine().CreateNode("bare").AddComponent<Target>();
  ControllerTracker& tracker = Controller::HoverTracker(bare);
  // The priority is highest at distance 0. A target without shapes has distance 0 from everywhere,
  // so the result is the full 3 for a controller at any position.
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
  // Down and up share the Trigger bit, so it must stay set while one of them still has a handler
  // and go when the last is removed.
  tracker.onTriggerDown.Remove(down);
  EXPECT_TRUE(tracker.Meets(EEventSet::Trigger));
  tracker.onTriggerUp.Remove(up);
  EXPECT_FALSE(tracker.Meets(EEventSet::Trigger));
  // Switching the haptics off adds a second bit next to the scroll bit and does not replace it, so
  // the tracker still takes scroll events.
  tracker.set_isHapticScrollEnabled(false);
  EXPECT_EQ(tracker.event_sets, EEventSet::TouchpadAction2 | EEventSet::TouchScrollSilent);
  // One component can have a hover tracker and a global tracker side by side. Asking for the hover
  // tracker makes a separate one and leaves the global one registered.
  EXPECT_TRUE(Controller::HoverTracker(tool).isHover());
  EXPECT_EQ(&Controller::GlobalTracker(tool), &tracker);
}

// --- The hover lock: what sets it, what keeps it, what ends it. A lock left
// behind would keep the controller from ever hovering again.

TEST_F(ControllerDispatchTest, LeavingClearsTheHoverLockAndThePointerAndTheControllerHoversAgain) {
  Target& box = MakeTarget("box", kBox);
  ControllerTracker& tracker = Controller::HoverTracker(box);
  Record(tracker, "box");
  SceneNode& pointer_shape = engine().CreateNode("pointer shape");
  // The pointer is set on each entry, so when it is back at the end of the test the controller has
  // really entered again.
  tracker.onEnter.Add([&](Controller& c) { c.SetPointer(Template{&pointer_shape}); });
  RunFrames(1);
  hand(1).position = kBox;
  RunFrames(1);
  ASSERT_TRUE(controller(1).pointer_transform);
  // Sets two locks at once, this manual one and that of the trigger pressed next. Leaving has to
  // clear both, which the check for a lock of 0 shows.
  controller(1).GrabHover(true);
  hand(1).state.trigger_pressed = true;
  RunFrames(1);
  Controller::ForceLeave();
  EXPECT_THAT(TakeEvents(), ElementsAre("box enter 1", "box trigger-down 1", "box trigger-up 1", "box leave 1"));
  EXPECT_EQ(controller(1).tracker_hover_lock, 0u);
  EXPECT_FALSE(controller(1).pointer_transform) << "leaving takes the pointer away";
  EXPECT_FALSE(controller(1).pointer_object_template);
  hand(1).state.trigger_pressed = false;
  // The hold on the trigger ended with the forced leave, so this release makes no second trigger
  // up. The hand has not moved, and the hover returns in the same frame.
  RunFrames(1);
  EXPECT_THAT(TakeEvents(), ElementsAre("box enter 1")) << "still inside: the hover comes back";
  EXPECT_TRUE(controller(1).pointer_transform);
}

TEST_F(ControllerDispatchTest, GrabbingTheHoverWithoutAHoverDoesNothing) {
  Target& box = MakeTarget("box", kBox);
  Record(Controller::HoverTracker(box), "box");
  RunFrames(1);
  // There is no hover to hold. If the lock were set all the same, the controller would be tied to
  // nothing and could not enter the box below.
  controller(1).GrabHover(true);
  EXPECT_EQ(controller(1).tracker_hover_lock, 0u);
  hand(1).position = kBox;
  RunFrames(1);
  EXPECT_THAT(TakeEvents(), ElementsAre("box enter 1"));
}

TEST_F(ControllerDispatchTest, AMenuClickDoesNotLockTheHover) {
  BoxWithTheRightHandInside();
  hand(1).state.menu_pressed = true;
  RunFrames(2);
  EXPECT_THAT(TakeEvents(), ElementsAre("box enter 1", "box menu 1"));
  EXPECT_EQ(controller(1).tracker_hover_lock, 0u);
  // One move comes from entering and one from each of the two frames with the menu button down.
  // The click itself is reported once, although the button is held for both.
  EXPECT_EQ(moves, 3) << "a click does not stop the move events";
  hand(1).position = kAway;
  RunFrames(1);
  EXPECT_THAT(TakeEvents(), ElementsAre("box leave 1")) << "even with the menu button still held";
}

// Held on one tracker, the hover stays there when the hand moves into another.
TEST_F(ControllerDispatchTest, ALockedHoverStaysWhenTheHandMovesIntoAnotherTracker) {
  // The three ways to hold a hover. Each round makes its own pair of targets and goes through the
  // same movement, so the rounds differ just in the button events expected.
  enum class Hold { Trigger, Grip, Manual };
  for (const Hold hold : {Hold::Trigger, Hold::Grip, Hold::Manual}) {
    SCOPED_TRACE(static_cast<int>(hold));
    Target& held = MakeTarget("held", kBox);
    Target& other = MakeTarget("other", kBox + Vec3(0, 0, 0.5f));
    Record(Controller::HoverTracker(held), "held");
    Record(Controller::HoverTracker(other), "other");
    RunFrames(1);
    hand(1).position = kBox;
    RunFrames(1);
    if (hold == Hold::Trigger) hand(1).state.trigger_pressed = true;
    if (hold == Hold::Grip) hand(1).state.grip_pressed = true;
    if (hold == Hold::Manual) controller(1).GrabHover(true);
    RunFrames(1);
    hand(1).position = other.node().position();
    // Two frames inside the other box, so that a lock lasting for just one frame would show.
    RunFrames(2);
    EXPECT_EQ(controller(1).CurrentHoverTracker(), &held);
    // Clears the buttons and the manual lock together, whichever of them this round has used. The
    // next frame ends the hold, leaves the old tracker and enters the one around the hand.
    hand(1).state = ControllerState{};
    controller(1).GrabHover(false);
    RunFrames(1);
    EXPECT_EQ(controller(1).CurrentHoverTracker(), &other);
    // Builds the expected order: enter, then the button's down and up if a button held the hover,
    // then the leave and the entry into the other tracker. The manual round has no button events.
    std::vector<std::string> expected = {"held enter 1"};
    if (hold == Hold::Trigger) expected.insert(expected.end(), {"held trigger-down 1", "held trigger-up 1"});
    if (hold == Hold::Grip) expected.insert(expected.end(), {"held grip-down 1", "held grip-up 1"});
    expected.insert(expected.end(), {"held leave 1", "other enter 1"});
    EXPECT_EQ(TakeEvents(), expected);

    hand(1).position = kAway;
    held.node().Destroy();
    // The targets of this round must be gone before the next makes new ones at the same places.
    // The two frames let the leave happen, and the events they cause are thrown away.
    other.node().Destroy();
    RunFrames(2);
    TakeEvents();
  }
}

TEST_F(ControllerDispatchTest, ForceLeaveOfOneTrackerEndsOnlyWhatThatTrackerHolds) {
  Target& box = MakeTarget("box", kBox);
  ControllerTracker& hover = Controller::HoverTracker(box);
  // Just enter and leave get handlers here. Record() would add trigger handlers as well, and the
  // box, being the hovered tracker, would then take the press meant for the tool.
  hover.onEnter.Add([this](Controller& c) { events.push_back("box enter " + std::to_string(c.index())); });
  hover.onLeave.Add([this](Controller& c) { events.push_back("box leave " + std::to_string(c.index())); });
  Target& tool = MakeTarget("tool", Vec3(5));
  ControllerTracker& global = Controller::GlobalTracker(tool);
  Record(global, "tool", false);
  RunFrames(1);
  hand(1).position = kBox;
  hand(1).state.trigger_pressed = true;
  RunFrames(1);
  EXPECT_THAT(TakeEvents(), ElementsAre("box enter 1", "tool trigger-down 1"));

  // Controller 1 hovers the box and holds the trigger on the tool. Forcing it off the tool gives
  // up the trigger and must leave the hover alone.
  controller(1).ForceLeave(&global);
  EXPECT_THAT(TakeEvents(), ElementsAre("tool trigger-up 1"));
  EXPECT_EQ(controller(1).CurrentHoverTracker(), &box);
  controller(0).ForceLeave(&hover);
  EXPECT_THAT(TakeEvents(), IsEmpty()) << "the other controller holds nothing";
  controller(1).ForceLeave(&hover);
  EXPECT_THAT(TakeEvents(), ElementsAre("box leave 1"));
}

// --- Two controllers reaching one tracker that is not concurrent.

// Both arrive in the same frame; what each presses then, and their
// priorities, decide which one hovers.
TEST_F(ControllerDispatchTest, TheConflictOfTwoArrivingControllers) {
  enum class Press { Nothing, Trigger, Touch };
  // One meeting of the two controllers: the priority the tracker gives each, what each presses as
  // it arrives, and the index of the one that has to end up hovering.
  struct Case {
    const char* what;
    float priority0, priority1;
    Press press0, press1;
    int winner;
  };
  // A click beats any priority, and of two clicks controller 1's wins. Without clicks the higher
  // priority wins, whatever is touched. Just when the priorities are equal does a touch matter:
  // controller 0 wins by being the one that touches, otherwise controller 1 wins.
  const Case cases[] = {
      {"the higher priority", 1, 2, Press::Nothing, Press::Nothing, 1},
      {"the higher priority, the other way", 2, 1, Press::Nothing, Press::Nothing, 0},
      {"controller 1 clicking", 2, 1, Press::Nothing, Press::Trigger, 1},
      {"controller 0 clicking", 1, 2, Press::Trigger, Press::Nothing, 0},
      {"both clicking", 2, 1, Press::Trigger, Press::Trigger, 1},
      {"a touch of controller 1 is no click", 2, 1, Press::Nothing, Press::Touch, 0},
      {"a touch of controller 0 is no click", 1, 2, Press::Touch, Press::Nothing, 1},
      {"equal priorities", 1, 1, Press::Nothing, Press::Nothing, 1},
      {"equal priorities, controller 0 touching", 1, 1, Press::Touch, Press::Nothing, 0},
      {"equal priorities, controller 1 touching", 1, 1, Press::Nothing, Press::Touch, 1},
  };
  Target& box = MakeTarget("box", kBox);
  ControllerTracker& tracker = Controller::HoverTracker(box);
  Record(tracker, "box");
  // Writes both fields each time, so Press::Nothing also clears what an earlier call had set.
  auto press = [this](int index, Press what) {
    hand(index).state.trigger_pressed = what == Press::Trigger;
    hand(index).state.touchpad_touched = what == Press::Touch;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Captures the case by value, because the tracker outlives the loop and keeps this function
    // after the case's turn is over.
    tracker.computePriority = [c](Controller& controller) {
      return controller.index() == 0 ? c.priority0 : c.priority1;
    };
    // A frame with both hands away ends what the previous case left behind, and its events are
    // dropped, so the next frame shows a fresh arrival of both controllers.
    RunFrames(1);
    TakeEvents();
    hand(0).position = kBox;
    hand(1).position = kBox;
    press(0, c.press0);
    press(1, c.press1);
    RunFrames(1);
    const int loser = 1 - c.winner;
    EXPECT_EQ(controller(c.winner).CurrentHoverTracker(), &box);
    EXPECT_EQ(controller(loser).CurrentHoverTracker(), nullptr);
    const std::vector<std::string> events_now = TakeEvents();
    ASSERT_FALSE(events_now.empty());
    EXPECT_EQ(events_now[0], "box enter " + std::to_string(c.winner));
    // The last character of an event is the controller's index. Checking all of them shows that
    // the loser neither entered nor got its press through to the tracker, even when both were
    // clicking.
    for (const std::string& e : events_now) EXPECT_EQ(e.back(), '0' + c.winner) << e;
    hand(0).position = hand(1).position = kAway;
    press(0, Press::Nothing);
    press(1, Press::Nothing);
    RunFrames(1);
  }
}

// A manual lock of controller 1 beats any hold of controller 0, and the
// loser gives up the trigger it held on the tracker before it leaves.
TEST_F(ControllerDispatchTest, AManualLockWinsTheConflictAndTheLoserGivesUpItsTrigger) {
  Target& box = MakeTarget("box", kBox, Vec3(0.4f));
  ControllerTracker& tracker = Controller::HoverTracker(box);
  Record(tracker, "box");
  // Two controllers can hover the tracker together just while it is concurrent. Taking that away
  // later is what brings on the conflict.
  tracker.set_isConcurrent(true);
  RunFrames(1);
  // Controller 0 has the better claim by distance, 0.05 against 0.1, and it will hold the trigger
  // as well. The manual lock of controller 1 has to beat both.
  hand(0).position = kBox + Vec3(0.05f, 0, 0);
  hand(1).position = kBox + Vec3(-0.1f, 0, 0);
  RunFrames(1);
  hand(0).state.trigger_pressed = true;
  RunFrames(1);
  controller(1).GrabHover(true);
  EXPECT_THAT(TakeEvents(), ElementsAre("box enter 0", "box enter 1", "box trigger-down 0"));

  tracker.set_isConcurrent(false);
  // The tracker now has room for one controller. Controller 0 gets its trigger up before its
  // leave, so a handler that started something on the press can end it while the hover still
  // stands.
  RunFrames(1);
  EXPECT_THAT(TakeEvents(), ElementsAre("box trigger-up 0", "box leave 0"));
  EXPECT_EQ(controller(0).CurrentHoverTracker(), nullptr);
  EXPECT_EQ(controller(0).active_trigger, nullptr);
  EXPECT_EQ(controller(1).CurrentHoverTracker(), &box);
  hand(0).state.trigger_pressed = false;
  RunFrames(1);
  EXPECT_THAT(TakeEvents(), IsEmpty()) << "the trigger was given up already";
}

// --- Handlers of components that are switched off.

TEST_F(ControllerDispatchTest, HandlersOfDisabledOrInactiveComponentsAreSkipped) {
  // Two ways to switch a target off and on again: through the component itself or through its
  // node. Both have to silence its handlers in the same way.
  struct Case {
    const char* what;
    void (*switch_off)(Target&);
    void (*switch_on)(Target&);
  };
  const Case cases[] = {
      {"disabled", [](Target& t) { t.SetEnabled(false); }, [](Target& t) { t.SetEnabled(true); }},
      {"inactive", [](Target& t) { t.node().SetActive(false); }, [](Target& t) { t.node().SetActive(true); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Target& high_tool = MakeTarget("high", Vec3(5));
    Target& low_tool = MakeTarget("low", Vec3(6));
    ControllerTracker& high = Controller::GlobalTracker(high_tool);
    high.SetPriority(2);
    Record(high, "high", false);
    int drags = 0, updates = 0;
    high.onTriggerDrag.Add([&](Controller&) { ++drags; });
    high.onControllersUpdate.Add([&](std::span<Controller* const>) { ++updates; });
    ControllerTracker& low = Controller::GlobalTracker(low_tool);
    low.SetPriority(1);
    Record(low, "low", false);
    RunFrames(1);
    hand(1).state.trigger_pressed = true;
    RunFrames(1);
    EXPECT_THAT(TakeEvents(), ElementsAre("high trigger-down 1"));
    EXPECT_EQ(drags, 1);
    // One call for each of the two frames so far. The same number is expected after two more
    // frames switched off, which shows that they were skipped.
    EXPECT_EQ(updates, 2);

    // Switched off while it holds the trigger: its drags, its per-frame
    // callback and its up are skipped; the release still ends the hold.
    c.switch_off(high_tool);
    RunFrames(1);
    hand(1).state.trigger_pressed = false;
    RunFrames(1);
    EXPECT_THAT(TakeEvents(), IsEmpty());
    EXPECT_EQ(drags, 1);
    EXPECT_EQ(updates, 2);
    // The up event was skipped, but the hold itself must end. Otherwise the controller would stay
    // bound to a silent tracker, and the press below could not reach the other one.
    EXPECT_EQ(controller(1).active_trigger, nullptr);

    // Switched off, it is no candidate: the next press goes to the other.
    hand(1).state.trigger_pressed = true;
    RunFrames(1);
    EXPECT_THAT(TakeEvents(), ElementsAre("low trigger-down 1"));
    hand(1).state.trigger_pressed = false;
    RunFrames(1);
    // Back on, the tracker competes with its priority of 2 again and takes the next press from the
    // other, which has 1.
    c.switch_on(high_tool);
    hand(1).state.trigger_pressed = true;
    RunFrames(1);
    hand(1).state.trigger_pressed = false;
    RunFrames(1);
    // The first event belongs to the release before the switch; it was still waiting in the list.
    EXPECT_THAT(TakeEvents(), ElementsAre("low trigger-up 1", "high trigger-down 1", "high trigger-up 1"));
    high_tool.node().Destroy();
    low_tool.node().Destroy();
    // Lets the destruction of both tools take effect before the next case registers its own pair.
    RunFrames(1);
  }
}

// --- Per-frame callbacks.

// Hover trackers hear it by descending priority, a tracker's priority being
// the larger of its priorities for the two controllers; the tracker made
// first comes first in the overlap.
TEST_F(ControllerDispatchTest, HoverTrackersHearThePerFrameCallbackByPriority) {
  // Each tracker's priorities for controllers 0 and 1, and the name of the tracker that has to be
  // called first.
  struct Case {
    float first0, first1, second0, second1;  // priorities for controller 0 and 1
    const char* heard_first;
  };
  // The uneven rows show that the larger value counts and not the sum: (1, 3) and (2, 2) both add
  // up to 4, but 3 beats 2. The last row swaps the sides, so being made first is not what decides
  // there.
  const Case cases[] = {
      {1, 1, 2, 2, "second"},
      {2, 2, 1, 1, "first"},
      {1, 3, 2, 2, "first"},
      {3, 1, 2, 2, "first"},
      {2, 2, 1, 3, "second"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("first (") + std::to_string(c.first0) + ", " + std::to_string(c.first1) +
                 "), second (" + std::to_string(c.second0) + ", " + std::to_string(c.second1) + ")");
    Target& first = MakeTarget("first", kBox);
    Target& second = MakeTarget("second", kBox);
    std::vector<std::string> heard;
    auto set_up = [&](Target& target, const char* name, float priority0, float priority1) {
      ControllerTracker& tracker = Controller::HoverTracker(target);
      // Copies the two priorities, because they are parameters of set_up and the tracker calls
      // this function after set_up has returned.
      tracker.computePriority = [=](Controller& controller) {
        return controller.index() == 0 ? priority0 : priority1;
      };
      tracker.set_isConcurrent(true);
      tracker.onControllersUpdate.Add([&heard, name](std::span<Controller* const> controllers) {
        // Leaves out the empty call made when the controllers go away, so that heard lists just
        // the calls made with controllers inside.
        if (!controllers.empty()) heard.push_back(name);
      });
    };
    set_up(first, "first", c.first0, c.first1);
    set_up(second, "second", c.second0, c.second1);
    hand(0).position = hand(1).position = kBox;
    RunFrames(1);
    // Both overlapping trackers hear the callback in one frame, although a controller has a single
    // current hover tracker.
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0], c.heard_first);
    hand(0).position = hand(1).position = kAway;
    first.node().Destroy();
    second.node().Destroy();
    // These frames run while heard still exists, since the callbacks refer to it. They also clear
    // both trackers before the next case.
    RunFrames(2);
  }
}

TEST_F(ControllerDispatchTest, AnUntrackedControllerIsNotPassedToGlobalTrackersNorToTheOneShot) {
  Target& tool = MakeTarget("tool", Vec3(5));
  std::vector<std::vector<int>> global_calls, after_calls;
  auto indices = [](std::span<Controller* const> controllers) {
    std::vector<int> found;
    for (Controller* c : controllers) found.push_back(c->index());
    return found;
  };
  Controller::GlobalTracker(tool).onControllersUpdate.Add(
      [&](std::span<Controller* const> c) { global_calls.push_back(indices(c)); });
  // The first frame has controller 1 alone and the second controller 0 alone. The global tracker
  // hears of each in turn, while the one-shot callback is used up by the first frame and reports
  // just controller 1.
  hand(0).tracked = false;
  Controller::after_controllers_update().Add(
      [&](std::span<Controller* const> c) { after_calls.push_back(indices(c)); });
  RunFrames(1);
  hand(0).tracked = true;
  hand(1).tracked = false;
  RunFrames(1);
  EXPECT_THAT(global_calls, ElementsAre(std::vector<int>{1}, std::vector<int>{0}));
  EXPECT_THAT(after_calls, ElementsAre(std::vector<int>{1}));
}

}  // namespace
}  // namespace quillmar::testing
