#pragma once

// A ControllerTracker lets one scene component receive controller events.
// A hover tracker gets them while a controller's tip is inside one of the
// component's collision shapes; a global tracker can take buttons wherever
// the controller is. Build them through Controller::HoverTracker and
// Controller::GlobalTracker.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <span>

#include "engine/ref.h"
#include "engine/scene_component.h"
#include "grid/math.h"
#include "ombrellui/controller_types.h"
#include "ombrellui/handler_list.h"

namespace quillmar {

class Controller;

using ControllerEvent = HandlerList<Controller&>;
using ControllersUpdateEvent = HandlerList<std::span<Controller* const>>;
using ControllerVec2Event = HandlerList<Controller&, Vec2>;
// Negative infinity: the tracker is no candidate for that controller.
using GetPriorityDelegate = std::function<float(Controller&)>;

class ControllerTracker : public std::enable_shared_from_this<ControllerTracker> {
 public:
  ControllerTracker(SceneComponent& component, bool is_hover);
  ControllerTracker(const ControllerTracker&) = delete;
  ControllerTracker& operator=(const ControllerTracker&) = delete;

  const Ref<SceneComponent> tracker;
  const int64_t creation_order;
  uint32_t event_sets = 0;
  GetPriorityDelegate computePriority;

  // --- Priority
  void SetPriority(float value);
  // Takes the collision shapes of the component's node and its active
  // descendants now; the priority is `maximum` minus the distance from the
  // controller to their core.
  void SetPriorityFromDistance(float maximum);

  bool isHover() const { return (event_sets & EEventSet::Hover) != 0; }
  bool isConcurrent() const { return (event_sets & EEventSet::IsConcurrent) != 0; }
  void set_isConcurrent(bool value) { SetBit(EEventSet::IsConcurrent, value); }
  bool isHapticScrollEnabled() const { return (event_sets & EEventSet::TouchScrollSilent) == 0; }
  void set_isHapticScrollEnabled(bool value) { SetBit(EEventSet::TouchScrollSilent, !value); }
  // The component still exists and is active and enabled.
  bool isActiveAndEnabled() const;
  bool Meets(uint32_t event_set) const { return (event_sets & event_set) != 0; }

  // --- Handlers. Adding to a button group's list sets the group's bit;
  // removing the last handler of the group clears it.
  ControllersUpdateEvent onControllersUpdate;
  ControllerEvent onEnter, onMoveOver, onLeave;  // hover trackers
  ControllerEvent onTriggerDown{Refresher()}, onTriggerDrag{Refresher()}, onTriggerUp{Refresher()};
  ControllerEvent onGripDown{Refresher()}, onGripDrag{Refresher()}, onGripUp{Refresher()};
  ControllerEvent onMenuClick{Refresher()};
  ControllerEvent onTouchPressDown{Refresher()}, onTouchPressDrag{Refresher()}, onTouchPressUp{Refresher()};
  ControllerVec2Event onTouchScroll{Refresher()};
  ControllerEvent onTouchDown{Refresher()}, onTouchDrag{Refresher()}, onTouchUp{Refresher()};

  // --- Library internals
  // Makes this tracker the best when its priority is higher, or equal while
  // the best was built earlier: among equals the tracker built last wins.
  void PickIfBetter(float priority, ControllerTracker*& current_best, float& current_best_priority);
  void _Call(const ControllerEvent& event, Controller& controller);
  void _Call(const ControllersUpdateEvent& event, std::span<Controller* const> controllers);
  void _Call(const ControllerVec2Event& event, Controller& controller, Vec2 relative_pos);
  // Logs an exception of a handler with its trace.
  void Report(std::exception_ptr error);

  static void ResetNumberingForTests();

 private:
  std::function<void()> Refresher() {
    return [this] { RefreshEventSets(); };
  }
  void RefreshEventSets();
  void SetBit(uint32_t bit, bool value) { event_sets = value ? (event_sets | bit) : (event_sets & ~bit); }
};

}  // namespace quillmar
