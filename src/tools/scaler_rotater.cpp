/*
 * Turns grip presses into motion of a gesture node, and lets the target glide after it.
 * ControllersUpdate runs once a frame: it registers new grips, releases old ones, drags the
 * gesture with the hands still holding and finally smooths the target towards it. GripDown records
 * what the hands hold, Drag keeps that point under them, and GripUp falls back to one hand or ends
 * the grip. The target is the followed node or, without one, the World on display together with
 * its chain of old Worlds.
 */
#include "tools/scaler_rotater.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "tools/tool_hooks.h"
#include "world/world.h"

namespace quillmar {
namespace {

// Smooth takes logarithms of scales, so zero, negative, infinite and NaN values have to be kept
// out.
bool Usable(float scale) {
  return std::isfinite(scale) && scale > 0;
}

}  // namespace

SceneNode* ScalerRotater::Target() const {
  if (SceneNode* node = follow.get()) return node;
  World* world = World::current.get();
  return world != nullptr ? &world->node() : nullptr;
}

void ScalerRotater::PlaceAtTarget() {
  const SceneNode* target = Target();
  if (target == nullptr) return;
  node().set_position(target->position());
  node().set_rotation(target->rotation());
  node().set_local_scale(target->local_scale());
}

// A controller that becomes inactive counts as letting go, even with its button still down.
bool ScalerRotater::Grips(const Controller& controller) {
  return controller.gripPressed() && controller.active_and_enabled();
}

void ScalerRotater::ControllersUpdate(std::span<Controller* const> controllers) {
  // 1.
  for (Controller* controller : controllers) {
    if (controller == nullptr || !Grips(*controller)) continue;
    if (controller == grip_first.get() || controller == grip_second.get()) continue;
    GripDown(*controller);
  }
  // 2. The second hand first, so letting both go at once still clamps.
  if (Controller* second = grip_second.get(); second != nullptr && !Grips(*second)) GripUp(*second);
  if (Controller* first = grip_first.get(); first != nullptr && !Grips(*first)) GripUp(*first);
  // 3. and 4.
  if (grip_first) Drag();
  Smooth(static_cast<float>(engine().clock().unscaled_delta_time()));
}

// GripUp also calls this for the hand that remains, which restarts a one-hand grip from where that
// hand is now.
void ScalerRotater::GripDown(Controller& c) {
  // 1. One hand.
  if (&c == grip_first.get() || !grip_first) {
    grip_first = &c;
    grip_second = Ref<Controller>();
    grip_globalcenter = c.position();
    return;
  }
  // 2. The second hand.
  grip_second = &c;
  model_vector_up = Vec3(0, 1, 0);
  const Vec3 d = c.position() - grip_first->position();
  // Only the signs of v and the larger of its horizontal parts are used, so the gesture's scale
  // does not matter here.
  const Vec3 v = node().InverseTransformVector(d);
  // Hands count as one above the other when they are steeper than 45 degrees: 0.3 up and 0.2
  // sideways gives 0.09 > 0.04. The choice holds for the whole two-hand grip, since Drag only
  // reads start_grip.
  if (d.y * d.y > d.x * d.x + d.z * d.z) {
    start_grip = Vec3(0, v.y > 0 ? 1.0f : -1.0f, 0);
  } else if (std::abs(v.x) > std::abs(v.z)) {
    start_grip = Vec3(v.x > 0 ? 1.0f : -1.0f, 0, 0);
  } else {
    start_grip = Vec3(0, 0, v.z > 0 ? 1.0f : -1.0f);
  }
  grip_rotation.reset();
  const float distance = glm::length(d);
  grip_scale.reset();
  // At scale 0.1 with the hands 0.5 apart this is 0.2 per metre, so moving them to 0.75 apart
  // gives a scale of 0.15.
  if (distance >= kMinHandDistance) grip_scale = node().local_scale().y / distance;
  grip_globalcenter = 0.5f * (c.position() + grip_first->position());
}

// The held point is taken in the gesture's own coordinates before the turn and the scale, and the
// node is shifted afterwards so that this point meets the hands again. Taking it later would let
// the model slide away from them.
void ScalerRotater::Drag() {
  SceneNode& gesture = node();
  // 1. and 2.
  const Vec3 held = gesture.InverseTransformPoint(grip_globalcenter);
  Vec3 p = grip_first->position();
  // 3.
  if (Controller* second = grip_second.get()) {
    const Vec3 p2 = second->position();
    const Vec3 d = p2 - p;
    const float e = glm::length(d);
    // 3.2. Side by side the hands turn the model; one above the other
    // they do not.
    const float horizontal = std::sqrt(d.x * d.x + d.z * d.z);
    if (start_grip.y == 0 && horizontal >= kMinHandDistance) {
      const Quat r = LookRotation(Vec3(d.x / horizontal, 0, d.z / horizontal));
      if (grip_rotation) {
        gesture.set_rotation(r * *grip_rotation);
      } else {
        // Applying r to this offset gives back the present rotation, so the first frame of the
        // turn does not jump.
        grip_rotation = glm::inverse(r) * gesture.rotation();
      }
    }
    // 3.3.
    if (!no_scale && e >= kMinHandDistance) {
      // Reached when the hands were too close at the grip: the scale is measured from the first
      // distance large enough.
      if (!grip_scale) grip_scale = gesture.local_scale().y / e;
      const float scale = e * *grip_scale;
      if (Usable(scale)) gesture.set_local_scale(Vec3(scale));
    }
    // 3.4.
    p = 0.5f * (p + p2);
  }
  // 4. The point held lands under the hands.
  gesture.set_position(gesture.position() + p - gesture.TransformPoint(held));
  // 5.
  grip_globalcenter = p;
}

void ScalerRotater::GripUp(Controller& c) {
  // 1.
  if (&c == grip_first.get()) grip_first = grip_second;
  grip_second = Ref<Controller>();
  // 2.
  if (grip_first) {
    // GripDown overwrites grip_globalcenter with the remaining hand's position, so the point the
    // two hands held is copied first.
    const Vec3 kept = grip_globalcenter;
    GripDown(*grip_first);
    if (!no_scale) ClampScale(kept);
    return;
  }
  const Vec3 forward = node().forward();
  // The yaw is 0 along +z and grows towards +x; a forward of (-1, 0, 0) gives -90, reported as
  // 270.
  float yaw = glm::degrees(std::atan2(forward.x, forward.z));
  if (yaw < 0) yaw += 360;
  ToolHooks::Emit("grip", Json{{"scale", node().local_scale().y}, {"yaw", yaw}});
}

// A two-hand grip may leave any scale while it lasts; letting one hand go
// brings it back within bounds, about the point the hands held.
void ScalerRotater::ClampScale(Vec3 kept_point) {
  SceneNode& gesture = node();
  const float scale = gesture.local_scale().y;
  const float clamped = std::clamp(scale, kMinScale, kMaxScale);
  if (clamped == scale) return;
  // The kept point goes through local coordinates, so shrinking from 0.8 to 0.5, say, happens
  // around it and not around the node's origin.
  const Vec3 local = gesture.InverseTransformPoint(kept_point);
  gesture.set_local_scale(Vec3(clamped));
  gesture.set_position(gesture.position() + kept_point - gesture.TransformPoint(local));
}

void ScalerRotater::Smooth(float seconds) {
  SceneNode* target = Target();
  if (target == nullptr) return;
  // b is the share of the target's lag that remains, and raising to the elapsed seconds makes it
  // independent of the frame rate. While held, half a second leaves about 0.22; a frame of zero
  // length leaves 1 and the target stays put.
  const float b = std::clamp(std::pow(grip_first ? kHeldLag : kReleasedLag, seconds), 0.0f, 1.0f);
  const SceneNode& gesture = node();
  const Vec3 position = gesture.position() + b * (target->position() - gesture.position());
  const Quat rotation = glm::slerp(gesture.rotation(), target->rotation(), b);
  if (no_scale) {
    // The gesture takes over the target's scale here, so the point transforms in Drag work at the
    // size the panel really has.
    node().set_local_scale(target->local_scale());
    SetTargetPose(position, rotation, target->local_scale().y);
    return;
  }
  const float s_g = gesture.local_scale().y;
  float s_t = target->local_scale().y;
  // Scales are blended by ratio, not by difference: a gesture at 0.4 and a target at 0.1 with b =
  // 0.5 give 0.2. An unusable target scale jumps to the gesture's, and an unusable gesture scale
  // leaves the target's alone.
  if (Usable(s_g))
    s_t = Usable(s_t) ? std::exp(std::log(s_g) + b * (std::log(s_t) - std::log(s_g))) : s_g;
  SetTargetPose(position, rotation, s_t);
}

// The World on display and the ones it waits to be replaced by move as one.
void ScalerRotater::SetTargetPose(Vec3 position, Quat rotation, float scale) {
  const auto place = [&](SceneNode& target) {
    target.set_position(position);
    target.set_rotation(rotation);
    if (!no_scale) target.set_local_scale(Vec3(scale));
  };
  if (SceneNode* node = follow.get()) {
    place(*node);
    return;
  }
  for (World* world = World::current.get(); world != nullptr; world = world->old_world())
    place(world->node());
}

}  // namespace quillmar
