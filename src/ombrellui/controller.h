#pragma once

// A hand controller, a component on the hand's node, and the per-frame update
// that turns the raw state of both controllers into tracker events. It is the
// game's only road from the hands to its logic, so the order of the update is
// exact and a handler that throws is logged while the frame goes on.

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <tsl/ordered_map.h>

#include "engine/collision.h"
#include "engine/component_types.h"
#include "engine/ref.h"
#include "engine/scene_component.h"
#include "engine/scene_node.h"
#include "engine/ui/label.h"
#include "ombrellui/controller_tracker.h"
#include "ombrellui/controller_types.h"
#include "ombrellui/timed.h"

namespace quillmar {

class OmbrellVRManager;

class Controller : public SceneComponent {
 public:
  using Model = ControllerModel;
  enum class ActiveTouchpadState { None = 0, SmallDelay = 1, Action1 = 2, Action2 = 3, Action3 = 4 };
  enum class EColorizableComponent : int {
    ControllerBackground = 0,
    TouchpadBorder = 1,
    TouchpadSurface = 3,
    MenuBorder = 4,
    MenuSurface = 12,
    Joystick = 10,
    Clipped = 15,
  };
  struct PrevLocation {
    Timed::Time time = Timed::Time::NegativeInfinity;
    Vec3 position{0, 0, 0};
    Quat rotation = kIdentityQuat;
  };
  struct Hint {
    std::optional<std::string> text;
    Ref<SceneNode> gobj;
    Ref<ui::Label> tobj;  // the text label inside it, when there is one
  };
  using CreateCustomHint = std::function<SceneNode*(Controller&)>;
  using TrackerPtr = std::shared_ptr<ControllerTracker>;

  static constexpr uint32_t MANUAL_LOCK = 16384;
  static constexpr uint32_t TRIGGER_LATCH = 1u << 22;
  static constexpr int SMOOTH_MOVEMENTS_MIN_FRAMES = 10;
  static constexpr int DAMP_VELOCITY = 4;
  static constexpr float HINT_DELAY = 0.75f;
  static constexpr float HINT_MAX_VELOCITY = 0.5f;
  static constexpr int SWV_FROMSCRIPT = 1;
  static constexpr int SWV_SCROLLING = 2;
  static constexpr Color joystick_scrollwheel_color{0.66f, 0.12f, 0.12f, 1.0f};

  Controller() = default;
  Controller(const Controller&) = default;

  // --- Fields
  Model controller_model = Model::NotReady;
  ControllerState* controllerState = nullptr;  // the VR manager's slot for this controller
  uint32_t bitmask_buttons = 0;
  uint32_t bitmask_buttons_down = 0;
  uint32_t bitmask_buttons_mask = 0xffffffffu;
  Vec3 current_position{0, 0, 0};
  Quat current_rotation = kIdentityQuat;
  TrackerPtr tracker_hover;
  TrackerPtr active_trigger;
  TrackerPtr active_grip;
  TrackerPtr active_touchpad;
  uint32_t tracker_hover_lock = 0;
  Ref<SceneNode> pointer_transform;
  Template pointer_object_template;
  std::optional<std::string> pointer_object_name;
  int32_t controller_index = 0;
  TrackerPtr tracker_hover_next;
  float tracker_hover_next_priority = -std::numeric_limits<float>::infinity();
  bool is_tracking_active = false;
  int32_t is_tracking_smooth_movements = 0;
  ActiveTouchpadState active_touchpad_state = ActiveTouchpadState::None;
  double active_touchpad_timeout = 0;
  Vec2 touch_original_pos2{0, 0};
  Vec3 touch_original_pos3{0, 0, 0};
  int32_t scrollWheelVisible = 0;
  Ref<SceneNode> hotspot_node;
  tsl::ordered_map<TrackerPtr, float> overlapping_trackers;
  std::array<PrevLocation, DAMP_VELOCITY + 1> damped;
  float _old_trigger_variable_pressure = 0;
  float _new_trigger_variable_pressure = 0;
  bool joystick_color_is_black = true;
  Hint triggerHint, gripHint, touchpadTouchedHint, touchpadPressedHint, menuHint, customHint;
  Timed::Time hintsShowAt;
  CreateCustomHint create_custom_hint;

  // --- Static state
  // One-shot: the handlers run once after the next update, then are gone;
  // Remove takes one out before (a dialog disabled while it waits to draw).
  static ControllersUpdateEvent& after_controllers_update();
  static OmbrellVRManager* vr_manager();
  // Steadies the pose every reader of `position()` and `rotation()` gets
  // (pointers, tools, grips), not the drawn hand, as each controller is
  // read; `restart` on the first tracked frame after none. None: the pose
  // as tracked.
  using PoseFilter =
      std::function<void(const Controller&, Vec3& position, Quat& rotation, float frame_seconds, bool restart)>;
  static PoseFilter& pose_filter();

  // --- Registration
  static ControllerTracker& HoverTracker(SceneComponent& component);
  static ControllerTracker& GlobalTracker(SceneComponent& component);
  static std::size_t hover_tracker_count();
  static std::size_t global_tracker_count();

  // --- Reading (valid after the frame's update)
  Model controllerModel() const { return controller_model; }
  bool isReady() const { return active_and_enabled() && is_tracking_active; }
  bool isTrackingWithSomeConfidence() const;
  bool haveRealTouchpad() const { return controller_model == Model::HTCVive; }
  bool haveJoystick() const { return controller_model != Model::HTCVive; }
  Vec3 position() const { return current_position; }
  Quat rotation() const { return current_rotation; }
  Vec3 forward() const { return current_rotation * Vec3(0, 0, 1); }
  Vec3 right() const { return current_rotation * Vec3(1, 0, 0); }
  Vec3 up() const { return current_rotation * Vec3(0, 1, 0); }
  Vec3 velocity() const;
  Vec3 angularVelocity() const;
  bool GetButton(EControllerButton button) const { return (bitmask_buttons & ButtonBit(button)) != 0; }
  bool triggerPressed() const { return GetButton(EControllerButton::Trigger); }
  bool touchpadPressed() const { return GetButton(EControllerButton::Touchpad); }
  bool gripPressed() const { return GetButton(EControllerButton::Grip); }
  bool menuPressed() const { return GetButton(EControllerButton::Menu); }
  bool touchpadTouched() const { return GetButton(EControllerButton::TouchpadTouched); }
  Vec2 touchpadPosition() const;
  float TriggerVariablePressure() const { return _new_trigger_variable_pressure; }
  static bool debugPressed() { return false; }
  int index() const { return controller_index; }
  SceneNode* hotspot() const { return hotspot_node.get(); }
  bool UsesComponentColors() const;
  SceneComponent* CurrentHoverTracker() const;
  static Controller* GetController(int index);
  static std::span<Controller* const> GetControllers();

  // Per-controller storage kept by the caller: grows `locals` with default
  // records until it has a slot at this controller's index.
  template <class Container>
  auto& GetAdditionalData(Container& locals) const {
    while (static_cast<int>(locals.size()) <= controller_index) locals.emplace_back();
    return locals[controller_index];
  }

  // Distance to the core of shapes: a cube's core is its centre, a flat
  // plate's a rectangle, a bar's a segment; 0 for no shapes.
  float DistanceToColliderCore(std::span<const CollisionShape* const> shapes) const {
    return DistanceToColliderCore(current_position, shapes);
  }
  float DistanceToColliderCore(const CollisionShape& shape) const {
    return DistanceToColliderCore(current_position, shape);
  }
  static float DistanceToColliderCore(Vec3 position, std::span<const CollisionShape* const> shapes);
  static float DistanceToColliderCore(Vec3 position, const CollisionShape& shape);

  // --- Acting
  void GrabHover(bool active);
  void HapticPulse(int durationMicroSec);
  SceneNode* SetPointer(const std::string& pointer_name);
  SceneNode* SetPointer(const Template& pointer_template);
  void SetScrollWheel(bool visible);
  void SetControllerHints(const std::string& trigger, const std::string& grip, const std::string& touchpadTouched,
                          const std::string& touchpadPressed, const std::string& menu,
                          CreateCustomHint create_custom = nullptr);
  void SetComponentColor(EColorizableComponent component, Color color);
  void RepressButton(EControllerButton button) { bitmask_buttons_mask &= ~ButtonBit(button); }
  static void ForceLeave();
  void ForceLeave(const ControllerTracker* single_tracker);

  // Where the hotspot sits on the hand node of a model (metres; the turn).
  struct HotspotPose {
    Vec3 position;
    Quat rotation;
  };
  static HotspotPose HotspotLocalPose(Model model, int index);

  // --- Library internals
  static void _InitControllers(OmbrellVRManager* manager);
  void _Initialize(int index);
  static void _UpdateAllControllers(std::span<Controller* const> controllers);
  static void ResetForTests();

 protected:
  // Overridable parts of reading a controller.
  virtual Vec3 ComputePosition();
  virtual Quat ComputeRotation();
  virtual bool UpdateControllerState();
  virtual std::vector<CollisionShape*> GetOverlappingColliders();

 private:

  static void ResolveControllerConflicts(std::span<Controller* const> controllers);
  static void CallControllersUpdate(std::span<Controller* const> controllers);
  void UpdateControllerModel();
  void ReadControllerState();
  void LeaveNow();
  void CallButtonDown();
  ControllerTracker* FindHandler(uint32_t event_set);
  TrackerPtr HandleButtonDown(EControllerButton button, uint32_t event_set);
  void CallControllerMove();
  void DeactivateTrigger();
  void DeactivateGrip();
  void DeactivateTouchpad();
  void StopTouchpadAction();
  void RecordPoseSample();
  void ResetPoseSamples();
  void UpdateSmoothMovements(const std::optional<PrevLocation>& old_pose, float frame_seconds);
  void RefreshScrollWheel();
  void UpdateHints();
  void UpdateHint(Hint& hint, const char* name, bool too_fast);
  void SetHintText(Hint& hint, const std::string& text);
  SceneNode* ShowPointer(const Template& pointer_template, std::optional<std::string> name);
  Controller* Other() const;
  static TrackerPtr Shared(ControllerTracker* tracker);
  static ControllerTracker& GetOrBuildTracker(SceneComponent& component, bool is_hover);
};

}  // namespace quillmar
