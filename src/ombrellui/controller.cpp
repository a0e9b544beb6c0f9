// The controller component: registration of trackers, reading and acting on
// one controller, pose samples, distances to shape cores, pointers, hints and
// colours. The per-frame dispatch is in controller_update.cpp.

#include "ombrellui/controller.h"

#include <cmath>
#include <string>

#include "engine/data_error.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "ombrellui/controller_statics.h"
#include "ombrellui/ombrell.h"
#include "ombrellui/vr_manager.h"

namespace quillmar {

// Made at the first call, so its use does not depend on the order in which other static objects
// are set up.
ControllerStatics& Statics() {
  static ControllerStatics statics;
  return statics;
}

std::string_view ControllerModelName(ControllerModel model) {
  switch (model) {
    case ControllerModel::NotReady: return "NotReady";
    case ControllerModel::HTCVive: return "HTCVive";
    case ControllerModel::OculusTouch: return "OculusTouch";
    case ControllerModel::VRInk: return "VRInk";
    case ControllerModel::Knuckles: return "Knuckles";
    case ControllerModel::PicoNeo3: return "PicoNeo3";
    case ControllerModel::NoVRFound: return "NoVRFound";
    case ControllerModel::Other: return "Other";
  }
  return "Other";
}

// --- Static state and registration

ControllersUpdateEvent& Controller::after_controllers_update() {
  return Statics().after_controllers_update;
}

OmbrellVRManager* Controller::vr_manager() { return Statics().manager; }

// Given by reference, so assigning to the result installs a filter; ResetForTests removes it.
Controller::PoseFilter& Controller::pose_filter() { return Statics().pose_filter; }

void Controller::_InitControllers(OmbrellVRManager* manager) {
  ControllerStatics& statics = Statics();
  statics.manager = manager;
  // The maps are made once: rebuilding the controllers must not forget the
  // trackers that components already hold.
  if (!statics.maps_created) {
    statics.hover_trackers.clear();
    statics.global_trackers.clear();
    // GetOrBuildTracker counts this down by one per call, so the first purge comes with the
    // sixteenth.
    statics.auto_free_trackers = 16;
    statics.called_controllers_update.clear();
    statics.maps_created = true;
  }
}

// Goes further than _InitControllers, which leaves the update listeners and the pose filter alone.
// Clearing maps_created lets the next _InitControllers set up the maps afresh.
void Controller::ResetForTests() {
  ControllerStatics& statics = Statics();
  statics.hover_trackers.clear();
  statics.global_trackers.clear();
  statics.called_controllers_update.clear();
  statics.after_controllers_update.Clear();
  statics.auto_free_trackers = 16;
  statics.manager = nullptr;
  statics.maps_created = false;
  statics.pose_filter = nullptr;
}

ControllerTracker& Controller::HoverTracker(SceneComponent& component) { return GetOrBuildTracker(component, true); }
ControllerTracker& Controller::GlobalTracker(SceneComponent& component) { return GetOrBuildTracker(component, false); }
std::size_t Controller::hover_tracker_count() { return Statics().hover_trackers.size(); }
std::size_t Controller::global_tracker_count() { return Statics().global_trackers.size(); }

// Keeps one tracker per component and map, keyed by the component's address; the same component
// can have both a hover and a global tracker. The reference stays good across purges while the
// component lives, because a purge drops only entries whose component is gone.
ControllerTracker& Controller::GetOrBuildTracker(SceneComponent& component, bool is_hover) {
  Ombrell::_EnsureStarted();
  ControllerStatics& statics = Statics();
  TrackerMap& map = is_hover ? statics.hover_trackers : statics.global_trackers;
  auto found = map.find(&component);
  TrackerPtr tracker;
  // An address can be used again by a new component, so finding the key is not enough: the entry
  // must still refer to this very component.
  if (found != map.end() && found->second->tracker.get() == &component) {
    tracker = found->second;
  } else {
    // A dead entry at this address belongs to a destroyed component.
    if (found != map.end()) map.erase(found);
    tracker = std::make_shared<ControllerTracker>(component, is_hover);
    map.insert({&component, tracker});
  }
  // Calls are counted whether or not they build a tracker.
  if (--statics.auto_free_trackers <= 0) {
    auto purge = [](TrackerMap& old_map) {
      TrackerMap kept;
      for (const auto& [key, value] : old_map) {
        if (value->tracker) kept.insert({key, value});
      }
      old_map = std::move(kept);
    };
    purge(statics.hover_trackers);
    purge(statics.global_trackers);
    // The wait grows with the number of survivors, since a purge walks both maps: with 20 hover
    // and 10 global trackers left, the next one comes after 30 / 2 + 16 = 31 calls.
    statics.auto_free_trackers =
        static_cast<int>((statics.hover_trackers.size() + statics.global_trackers.size()) / 2 + 16);
  }
  return *tracker;
}

// shared_from_this needs a tracker that a shared_ptr already owns, as those made by
// GetOrBuildTracker are.
Controller::TrackerPtr Controller::Shared(ControllerTracker* tracker) {
  return tracker ? tracker->shared_from_this() : nullptr;
}

Controller* Controller::GetController(int index) {
  auto controllers = Ombrell::GetControllers();
  if (index < 0 || index >= static_cast<int>(controllers.size())) return nullptr;
  return controllers[index];
}

std::span<Controller* const> Controller::GetControllers() { return Ombrell::GetControllers(); }

Controller* Controller::Other() const {
  auto controllers = Ombrell::GetControllers();
  if (controllers.size() != 2) return nullptr;
  // Swaps 0 and 1, which is why any count but two gives null above.
  return controllers[1 - controller_index];
}

// _InitControllers must have set the manager first, since it is used here without a check. An
// existing HotSpot is reused and put back to the identity transform, so initialising again does
// not add a second one.
void Controller::_Initialize(int index) {
  controller_index = index;
  controllerState = &Statics().manager->NewControllerState(*this);
  SceneNode* existing = node().FindChild("HotSpot");
  SceneNode& hot = existing ? *existing : node().CreateChild("HotSpot");
  hot.set_local_position(Vec3(0));
  hot.set_local_rotation(kIdentityQuat);
  hot.set_local_scale(Vec3(1));
  hotspot_node = &hot;
  overlapping_trackers.clear();
  ResetPoseSamples();
}

// --- Reading

bool Controller::isTrackingWithSomeConfidence() const {
  if (!isReady()) return false;
  // A count above 9 is enough by itself; below that, the distance from the head decides.
  if (is_tracking_smooth_movements > 9) return true;
  SceneNode* head = Ombrell::GetHeadTransform();
  if (!head) return false;
  const Vec3 d = current_position - head->position();
  // 0.1369 is 0.37 squared: the controller must be more than 0.37 units from the head, compared
  // without a square root.
  return glm::dot(d, d) > 0.1369f;
}

Vec2 Controller::touchpadPosition() const {
  return controllerState ? controllerState->touchpad_or_joystick_position : Vec2(0);
}

bool Controller::UsesComponentColors() const {
  return controller_model == Model::OculusTouch || controller_model == Model::PicoNeo3 ||
         controller_model == Model::Other;
}

SceneComponent* Controller::CurrentHoverTracker() const {
  // Null both when nothing is hovered and when the hovered component has since been destroyed.
  return tracker_hover ? tracker_hover->tracker.get() : nullptr;
}

// Compares the newest sample with each older one and returns the slowest estimate, so one sudden
// jump between two samples does not count as fast movement. Along one axis, with 0.30 at 0.20 s as
// the newest and 0.10 at 0.10 s and 0.00 at 0.00 s before it, the estimates are 2.0 and 1.5, and
// the result is 1.5.
Vec3 Controller::velocity() const {
  const PrevLocation& newest = damped[DAMP_VELOCITY];
  Vec3 best(0);
  bool have = false;
  for (int i = 0; i < DAMP_VELOCITY; ++i) {
    const Vec3 estimate =
        (newest.position - damped[i].position) / static_cast<float>(newest.time.seconds - damped[i].time.seconds);
    // Two samples with the same time and position give 0 / 0; such a pair is skipped. If no pair
    // is left, the result is zero.
    if (std::isnan(estimate.x) || std::isnan(estimate.y) || std::isnan(estimate.z)) continue;
    if (!have || glm::dot(estimate, estimate) < glm::dot(best, best)) {
      best = estimate;
      have = true;
    }
  }
  return best;
}

Vec3 Controller::angularVelocity() const {
  const PrevLocation& newest = damped[DAMP_VELOCITY];
  Vec3 best(0);
  bool have = false;
  for (int i = 0; i < DAMP_VELOCITY; ++i) {
    // The turn that leads from the newest rotation back to the older one; its axis times its angle
    // in radians, divided by the time between them, is the estimate.
    const Quat turn = damped[i].rotation * glm::inverse(newest.rotation);
    const Vec3 estimate =
        glm::axis(turn) * glm::angle(turn) / static_cast<float>(newest.time.seconds - damped[i].time.seconds);
    if (std::isnan(estimate.x) || std::isnan(estimate.y) || std::isnan(estimate.z)) continue;
    if (!have || glm::dot(estimate, estimate) < glm::dot(best, best)) {
      best = estimate;
      have = true;
    }
  }
  // The turns were measured backwards in time, hence the sign.
  return -best;
}

// Shifts the samples down by one, dropping the oldest at index 0. Index DAMP_VELOCITY holds the
// newest, which both velocity methods rely on.
void Controller::RecordPoseSample() {
  for (int i = 0; i < DAMP_VELOCITY; ++i) damped[i] = damped[i + 1];
  damped[DAMP_VELOCITY] = {Timed::unscaledTime(), current_position, current_rotation};
}

// Only the times are reset. Against a sample at negative infinity the elapsed time is infinite and
// the estimate zero, and as the slowest estimate wins, velocity() stays zero until every old
// sample has been replaced. A jump in position across the reset is therefore not seen as speed.
void Controller::ResetPoseSamples() {
  for (PrevLocation& sample : damped) sample.time = Timed::Time::NegativeInfinity;
}

// --- Distance to the core of shapes

float Controller::DistanceToColliderCore(Vec3 position, std::span<const CollisionShape* const> shapes) {
  // An empty list counts as distance 0, as near as can be, and not as infinitely far.
  if (shapes.empty()) return 0;
  float best = std::numeric_limits<float>::infinity();
  for (const CollisionShape* shape : shapes) best = std::min(best, DistanceToColliderCore(position, *shape));
  return best;
}

// The core is what remains when a shape's thickness is taken away: the centre of a sphere, the
// inner segment of a capsule, a thinner box within a box. Measuring to the core and not to the
// surface still tells how deep a position is once it is inside the shape.
float Controller::DistanceToColliderCore(Vec3 position, const CollisionShape& shape) {
  const SceneNode& node = shape.node();
  const Mat4 to_world = node.LocalToWorld();
  // With w = 0 the node's translation is left out, while its rotation and scale still apply.
  auto vector_to_world = [&](Vec3 v) { return Vec3(to_world * Vec4(v, 0)); };
  Vec3 core;
  switch (shape.kind) {
    case CollisionShape::Kind::Box: {
      const Vec3 s = shape.size;
      // The smallest side is taken off every side. A 4 x 2 x 1 box has m = 1 and leaves half
      // extents 1.5, 0.5 and 0, a flat plate; a cube shrinks to its centre. The clamp runs in the
      // node's own space, so a rotated box needs no extra care.
      const float m = std::min({s.x, s.y, s.z});
      const Vec3 p = node.InverseTransformPoint(position);
      Vec3 local;
      for (int k = 0; k < 3; ++k) {
        const float h = (s[k] - m) / 2;
        local[k] = shape.center[k] + std::clamp(p[k] - shape.center[k], -h, h);
      }
      core = node.TransformPoint(local);
      break;
    }
    case CollisionShape::Kind::Sphere:
      core = node.TransformPoint(shape.center);
      break;
    case CollisionShape::Kind::Capsule: {
      const Vec3 c = node.TransformPoint(shape.center);
      Vec3 unit_axis(0);
      unit_axis[shape.axis] = 1;
      // Half the capsule's height as a world vector, caps included.
      const Vec3 a = vector_to_world(unit_axis) * (shape.height / 2);
      const float l = glm::length(a);
      Vec3 across1(0), across2(0);
      across1[(shape.axis + 1) % 3] = 1;
      across2[(shape.axis + 2) % 3] = 1;
      // Under uneven scale the larger of the two crosswise scales sets the radius.
      const float rw =
          shape.radius * std::max(glm::length(vector_to_world(across1)), glm::length(vector_to_world(across2)));
      core = c;
      // A capsule no longer than it is wide has no inner segment, and its centre serves as the
      // core, as for a sphere.
      if (l > rw) {
        const Vec3 seg = a * ((l - rw) / l);
        // Projects the position on the segment from c - seg to c + seg. With height 2, radius 0.5
        // and no scale, seg is 0.5 long and v = 0.25; a position 0.3 along the axis gives u =
        // 0.15, and u / v = 0.6 puts the core at 0.3. At or beyond either end, that end is taken.
        const float u = glm::dot(position - c, seg);
        const float v = glm::dot(seg, seg);
        if (u >= v) core = c + seg;
        else if (u <= -v) core = c - seg;
        else if (v >= std::numeric_limits<float>::epsilon()) core = c + seg * (u / v);
      }
      break;
    }
  }
  return glm::length(core - position);
}

// --- Acting

void Controller::GrabHover(bool active) {
  if (!tracker_hover) return;
  // Only this bit changes, so a lock held for another reason survives a manual release.
  if (active) tracker_hover_lock |= MANUAL_LOCK;
  else tracker_hover_lock &= ~MANUAL_LOCK;
}

void Controller::HapticPulse(int durationMicroSec) {
  if (OmbrellVRManager* manager = Statics().manager) manager->HapticPulse(*this, durationMicroSec);
}

SceneNode* Controller::ShowPointer(const Template& pointer_template, std::optional<std::string> name) {
  if (SceneNode* old = pointer_transform.get()) old->Destroy();
  pointer_transform = Ref<SceneNode>();
  // Remembered even when nothing can be shown, because both SetPointer overloads compare against
  // these to skip a repeated request.
  pointer_object_template = pointer_template;
  pointer_object_name = std::move(name);
  if (pointer_template && hotspot()) {
    SceneNode& shown = engine().Instantiate(pointer_template, hotspot());
    shown.set_local_position(Vec3(0));
    shown.set_local_rotation(kIdentityQuat);
    pointer_transform = &shown;
  }
  return pointer_transform.get();
}

SceneNode* Controller::SetPointer(const std::string& pointer_name) {
  if (pointer_name.empty()) {
    if (pointer_object_template || pointer_transform) ShowPointer(Template{}, std::nullopt);
    return pointer_transform.get();
  }
  if (pointer_object_name == pointer_name) return pointer_transform.get();
  Template shape;
  try {
    shape = engine().resources().LoadTemplate("Pointers/" + pointer_name);
  } catch (const DataError& error) {
    Log::Error(error.what());
  }
  // Also reached after a failed load: the empty template takes the old pointer away, and the
  // remembered name makes the next call with it return early, without loading and logging again.
  return ShowPointer(shape, pointer_name);
}

SceneNode* Controller::SetPointer(const Template& pointer_template) {
  // Passing no name forgets the earlier one, so a later request by name is loaded anew.
  if (!(pointer_template == pointer_object_template)) ShowPointer(pointer_template, std::nullopt);
  return pointer_transform.get();
}

void Controller::SetScrollWheel(bool visible) {
  // One bit among those that can ask for the wheel; it stays visible while any bit is set.
  if (visible) scrollWheelVisible |= SWV_FROMSCRIPT;
  else scrollWheelVisible &= ~SWV_FROMSCRIPT;
  RefreshScrollWheel();
}

void Controller::RefreshScrollWheel() {
  // SetComponentColor swaps black for the scroll wheel's colour only while the wheel is visible,
  // so a black joystick has to be set again whenever that changes.
  if (joystick_color_is_black) SetComponentColor(EColorizableComponent::Joystick, Color(0, 0, 0, 1));
  auto show = [this](const char* path, bool visible) {
    if (SceneNode* child = node().Find(path)) child->SetActive(visible);
  };
  const bool visible = scrollWheelVisible != 0;
  if (controller_model == Model::Knuckles) {
    show("Model/trackpad_scroll_wheel", visible);
  } else if (controller_model == Model::HTCVive) {
    show("Model/scroll_wheel", visible);
    show("Model/trackpad_scroll_cut", visible);
    // The whole trackpad and the cut one with its wheel take turns, so that just one of them is
    // seen.
    show("Model/trackpad", !visible);
  }
}

void Controller::SetComponentColor(EColorizableComponent component, Color color) {
  const Vec4 from_black = color - Color(0, 0, 0, 1);
  // Squared distance from opaque black, alpha included, taken from the requested colour before any
  // replacement below.
  const float k = glm::dot(from_black, from_black);
  OmbrellVRManager* manager = Statics().manager;
  if (component == EColorizableComponent::Joystick) {
    // Recorded before the colour is replaced and even without a manager, since RefreshScrollWheel
    // needs to know what was asked for.
    joystick_color_is_black = k < 1e-10f;
    if (joystick_color_is_black && scrollWheelVisible != 0) color = joystick_scrollwheel_color;
  }
  // A background that is black or at most half opaque means the manager's default colour.
  if (component == EColorizableComponent::ControllerBackground && (color.a <= 0.5f || k < 1e-10f) && manager) {
    color = manager->default_controller_color();
  }
  if (!manager) return;
  manager->SetComponentColor(*this, static_cast<int>(component), color);
  // These three components are coloured under a second number as well, with the colour as replaced
  // above.
  switch (component) {
    case EColorizableComponent::TouchpadSurface: manager->SetComponentColor(*this, 2, color); break;
    case EColorizableComponent::Joystick: manager->SetComponentColor(*this, 5, color); break;
    case EColorizableComponent::MenuSurface: manager->SetComponentColor(*this, 8, color); break;
    default: break;
  }
}

// --- Hints

void Controller::SetHintText(Hint& hint, const std::string& text) {
  std::optional<std::string> value;
  if (!text.empty()) value = text;
  // Setting the same text again must not restart the delay, so callers may repeat it freely.
  if (value == hint.text) return;
  hint.text = value;
  if (value) {
    // This time is shared by all hints: a new text also holds back others that are not up yet,
    // while a hint already shown stays and gets its new text from UpdateHint.
    hintsShowAt = Timed::unscaledTime() + HINT_DELAY;
  } else if (SceneNode* shown = hint.gobj.get()) {
    shown->Destroy();
    hint.gobj = Ref<SceneNode>();
    hint.tobj = Ref<ui::Label>();
  }
}

void Controller::SetControllerHints(const std::string& trigger, const std::string& grip,
                                    const std::string& touchpadTouched, const std::string& touchpadPressed,
                                    const std::string& menu, CreateCustomHint create_custom) {
  SetHintText(triggerHint, trigger);
  SetHintText(gripHint, grip);
  SetHintText(touchpadTouchedHint, touchpadTouched);
  SetHintText(touchpadPressedHint, touchpadPressed);
  SetHintText(menuHint, menu);
  create_custom_hint = std::move(create_custom);
  // The "!" is never displayed; it only marks the custom hint as wanted. The member is tested
  // because the parameter has been moved from.
  SetHintText(customHint, create_custom_hint ? "!" : "");
}

namespace {

std::optional<std::string> HintResourceBase(ControllerModel model, int index) {
  const char* side = index == 0 ? "Left" : "Right";
  switch (model) {
    case ControllerModel::HTCVive: return "OmbrellUI/ControllerHTCVive/Hint";
    case ControllerModel::OculusTouch:
    case ControllerModel::Other: return std::string("OmbrellUI/ControllerOculusTouch/Hint") + side;
    case ControllerModel::Knuckles: return std::string("OmbrellUI/ControllerKnuckles/Hint") + side;
    case ControllerModel::PicoNeo3: return std::string("OmbrellUI/ControllerPicoNeo/Hint") + side;
    default: return std::nullopt;
  }
}

}  // namespace

void Controller::UpdateHint(Hint& hint, const char* name, bool too_fast) {
  if (!hint.text) return;
  const Timed::Time now = Timed::unscaledTime();
  // Each call during fast or doubtful tracking pushes the shared time on, so hints come back only
  // after 0.75 seconds of calm.
  if (too_fast || !isTrackingWithSomeConfidence()) {
    if (SceneNode* shown = hint.gobj.get()) shown->Destroy();
    hint.gobj = Ref<SceneNode>();
    hint.tobj = Ref<ui::Label>();
    hintsShowAt = now + 0.75;
    return;
  }
  if (!hint.gobj) {
    if (now < hintsShowAt) return;
    if (std::string_view(name) != "CUSTOM") {
      const std::optional<std::string> base = HintResourceBase(controller_model, controller_index);
      if (!base) {
        hintsShowAt = now + 0.75;
        return;
      }
      // For example, index 0 of Knuckles with "Grip" gives
      // "OmbrellUI/ControllerKnuckles/HintLeftGrip".
      const std::string path = *base + name;
      Template shape;
      try {
        // A file that is absent and one that fails to load both leave the shape empty and end in
        // the same message below.
        if (engine().resources().Exists(path, ".json")) shape = engine().resources().LoadTemplate(path);
      } catch (const DataError&) {
      }
      if (!shape) {
        Log::Error("missing resource: " + path);
        return;
      }
      SceneNode& shown = engine().Instantiate(shape, &node());
      hint.gobj = &shown;
      const std::vector<ui::Label*> labels = shown.GetComponentsInChildren<ui::Label>();
      hint.tobj = labels.empty() ? nullptr : labels.front();
    } else {
      if (!create_custom_hint) return;
      SceneNode* made = create_custom_hint(*this);
      if (!made) return;
      hint.gobj = made;
      hint.tobj = Ref<ui::Label>();  // a made hint keeps its own texts
    }
  }
  // Checked every frame, so a text changed while its hint is up shows at once.
  if (ui::Label* label = hint.tobj.get(); label && label->text != *hint.text) label->text = *hint.text;
}

void Controller::UpdateHints() {
  if (scrollWheelVisible != 0) RefreshScrollWheel();
  const Vec3 v = velocity();
  // Compared as squares, and worked out once so that all six hints agree within a frame.
  const bool too_fast = glm::dot(v, v) > HINT_MAX_VELOCITY * HINT_MAX_VELOCITY;
  UpdateHint(triggerHint, "Trigger", too_fast);
  UpdateHint(gripHint, "Grip", too_fast);
  UpdateHint(touchpadTouchedHint, "TouchpadTouched", too_fast);
  UpdateHint(touchpadPressedHint, "TouchpadPressed", too_fast);
  UpdateHint(menuHint, "Menu", too_fast);
  UpdateHint(customHint, "CUSTOM", too_fast);
}

// --- Overridable reading

Vec3 Controller::ComputePosition() { return hotspot() ? hotspot()->position() : node().position(); }
// Until _Initialize has set the hotspot, the controller's own node stands in for it.
Quat Controller::ComputeRotation() { return hotspot() ? hotspot()->rotation() : node().rotation(); }

bool Controller::UpdateControllerState() {
  OmbrellVRManager* manager = Statics().manager;
  if (!manager || !controllerState) return false;
  return manager->UpdateControllerState(*this, *controllerState);
}

std::vector<CollisionShape*> Controller::GetOverlappingColliders() {
  // Searches around current_position and not the hotspot's live position, so the pose has to be
  // updated first.
  return engine().physics().OverlapSphere(current_position, 0.02f, kAllLayers, true);
}

}  // namespace quillmar
