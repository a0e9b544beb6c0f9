/*
 * Ties a component to its controller event handlers, decides which of several trackers wins a
 * controller, and runs the handlers. The constructor gives a tracker its starting event bits and a
 * priority function, which the SetPriority methods replace; RefreshEventSets then derives the
 * button and touchpad bits from the handlers present. PickIfBetter compares one candidate with the
 * best so far, and the _Call overloads run an event while the component is active, passing errors
 * to Report for logging.
 */
#include "ombrellui/controller_tracker.h"

#include <limits>
#include <string>
#include <vector>

#include "engine/collision.h"
#include "engine/log.h"
#include "engine/scene_node.h"
#include "engine/stack_trace.h"
#include "ombrellui/controller.h"

namespace quillmar {
namespace {

int64_t next_number = 1;  // creation order never restarts within a run

}  // namespace

// A hover tracker starts with the Hover bit and a priority that falls with distance; a global one
// starts with no bits and a constant 0.
ControllerTracker::ControllerTracker(SceneComponent& component, bool is_hover)
    : tracker(&component), creation_order(next_number++) {
  if (is_hover) {
    event_sets = EEventSet::Hover;
    SetPriorityFromDistance(0);
  } else {
    event_sets = 0;
    SetPriority(0);
  }
}

void ControllerTracker::ResetNumberingForTests() { next_number = 1; }

void ControllerTracker::SetPriority(float value) {
  computePriority = [value](Controller&) { return value; };
}

// The shapes are collected once, here, so one added or activated later counts only after another
// call. The priority is `maximum` at a shape's core and drops with distance: with a maximum of 0,
// a controller 0.2 away scores -0.2.
void ControllerTracker::SetPriorityFromDistance(float maximum) {
  std::vector<const CollisionShape*> shapes;
  if (SceneComponent* component = tracker.get()) {
    for (CollisionShape* shape : component->node().GetComponentsInChildren<CollisionShape>(true)) {
      // The node's own shapes always count; a descendant's only while active.
      if (&shape->node() == &component->node() || shape->node().active_in_hierarchy()) shapes.push_back(shape);
    }
  }
  // The stored function can outlive the shapes, so it holds Refs and leaves out the dead ones at
  // each evaluation.
  std::vector<Ref<CollisionShape>> refs;
  for (const CollisionShape* shape : shapes) refs.emplace_back(const_cast<CollisionShape*>(shape));
  computePriority = [maximum, refs = std::move(refs)](Controller& controller) {
    std::vector<const CollisionShape*> alive;
    for (const auto& ref : refs) {
      if (ref) alive.push_back(ref.get());
    }
    return maximum - Controller::DistanceToColliderCore(controller.position(), alive);
  };
}

bool ControllerTracker::isActiveAndEnabled() const {
  SceneComponent* component = tracker.get();
  return component && component->active_and_enabled();
}

// One handler in a group is enough to set its bit, so a tracker with just onTriggerUp still claims
// the trigger. Hover is not derived here.
void ControllerTracker::RefreshEventSets() {
  SetBit(EEventSet::Trigger, !onTriggerDown.empty() || !onTriggerDrag.empty() || !onTriggerUp.empty());
  SetBit(EEventSet::Grip, !onGripDown.empty() || !onGripDrag.empty() || !onGripUp.empty());
  SetBit(EEventSet::Menu, !onMenuClick.empty());
  SetBit(EEventSet::TouchpadAction1,
         !onTouchPressDown.empty() || !onTouchPressDrag.empty() || !onTouchPressUp.empty());
  SetBit(EEventSet::TouchpadAction2, !onTouchScroll.empty());
  SetBit(EEventSet::TouchpadAction3, !onTouchDown.empty() || !onTouchDrag.empty() || !onTouchUp.empty());
}

// Fed one candidate at a time, with the best so far held by the caller. On equal priority the
// later-created tracker wins whatever the order of the calls: of numbers 3 and 7, 7 is kept either
// way.
void ControllerTracker::PickIfBetter(float priority, ControllerTracker*& current_best,
                                     float& current_best_priority) {
  if (priority > current_best_priority ||
      (priority == current_best_priority && current_best && current_best->creation_order < creation_order)) {
    current_best = this;
    current_best_priority = priority;
  }
}

// The component's state is tested on each call, so a tracker disabled by an earlier handler gets
// no further events.
void ControllerTracker::_Call(const ControllerEvent& event, Controller& controller) {
  if (event.empty() || !isActiveAndEnabled()) return;
  event.Invoke([this](std::exception_ptr error) { Report(error); }, controller);
}

void ControllerTracker::_Call(const ControllersUpdateEvent& event, std::span<Controller* const> controllers) {
  if (event.empty() || !isActiveAndEnabled()) return;
  event.Invoke([this](std::exception_ptr error) { Report(error); }, controllers);
}

void ControllerTracker::_Call(const ControllerVec2Event& event, Controller& controller, Vec2 relative_pos) {
  if (event.empty() || !isActiveAndEnabled()) return;
  event.Invoke([this](std::exception_ptr error) { Report(error); }, controller, relative_pos);
}

// Rethrowing is how the type behind an exception_ptr is recovered. Something not derived from
// std::exception carries no message to read, so a stack trace is logged in its place.
void ControllerTracker::Report(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& exception) {
    Log::Exception(exception);
  } catch (...) {
    Log::Write(LogType::Exception, "unknown exception in a controller handler\n" + CurrentStackTrace(1));
  }
}

}  // namespace quillmar
