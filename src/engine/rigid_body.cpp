/*
 * Moves simulated bodies at each fixed step and sets them down on floors. FixedUpdate notes the
 * bottom of the body's solid shapes, Integrate applies gravity, drag and motion, and RestOnFloor
 * compares the old and new bottoms with the floor tops. The floor test uses only world-aligned
 * boxes, so a tilted floor acts as a flat one at its highest point. Floors only lift a body;
 * nothing here stops it sideways or from above.
 */
#include "engine/rigid_body.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "engine/collision.h"
#include "engine/engine.h"

namespace quillmar {
namespace {

// Below this the body stops: no creeping on a floor forever.
constexpr float kRestSpeed = 1e-3f;
// A floor is met from above: the bottom may have sunk this far into it in
// the step before it counts as below.
constexpr float kFloorTolerance = 0.05f;

std::vector<const CollisionShape*> SolidShapesOf(const SceneNode& node) {
  std::vector<const CollisionShape*> solid;
  for (const CollisionShape* shape : node.GetComponentsInChildren<CollisionShape>()) {
    if (shape->active_and_enabled() && !shape->is_trigger) solid.push_back(shape);
  }
  return solid;
}

// The first shape seeds the box, so an empty list needs its own answer: nullopt, meaning that
// nothing could stand on a floor.
std::optional<ShapeBounds> BoundsOf(const std::vector<const CollisionShape*>& shapes) {
  if (shapes.empty()) return std::nullopt;
  ShapeBounds all = WorldBounds(*shapes.front());
  for (const CollisionShape* shape : shapes) {
    const ShapeBounds b = WorldBounds(*shape);
    all.min = glm::min(all.min, b.min);
    all.max = glm::max(all.max, b.max);
  }
  return all;
}

// Shapes carried by a simulated body move themselves; only the others are
// floors.
bool IsFloor(const CollisionShape& shape, const SceneNode& body) {
  if (shape.is_trigger || &shape.node() == &body || shape.node().IsDescendantOf(body)) return false;
  // Climbs from the shape's own node to the root, so a shape deep inside another simulated body is
  // excluded too. Shapes on a kinematic body still count as floors.
  for (const SceneNode* at = &shape.node(); at; at = at->parent()) {
    if (const auto* other = at->GetComponent<RigidBody>(); other && other->simulated()) return false;
  }
  return true;
}

Quat Turned(Quat rotation, Vec3 angular_velocity, float seconds) {
  const float angle = glm::length(angular_velocity) * seconds;
  // A zero vector has no direction, and normalising it would give NaNs. The turn is multiplied on
  // the left because the velocity is about world axes, and the result is normalised so that
  // rounding does not build up over many steps.
  if (angle <= 0) return rotation;
  return glm::normalize(glm::angleAxis(angle, glm::normalize(angular_velocity)) * rotation);
}

}  // namespace

ShapeBounds WorldBounds(const CollisionShape& shape) {
  if (shape.kind == CollisionShape::Kind::Box) {
    const Mat4 to_world = shape.node().LocalToWorld();
    ShapeBounds b{Vec3(std::numeric_limits<float>::max()), Vec3(std::numeric_limits<float>::lowest())};
    // The three low bits pick the corner: 5 is binary 101 and gives (+0.5, -0.5, +0.5). All eight
    // are needed because a rotation can make any of them the outermost.
    for (int corner = 0; corner < 8; ++corner) {
      const Vec3 sign((corner & 1) ? 0.5f : -0.5f, (corner & 2) ? 0.5f : -0.5f, (corner & 4) ? 0.5f : -0.5f);
      const Vec3 world(to_world * Vec4(shape.center + shape.size * sign, 1));
      b.min = glm::min(b.min, world);
      b.max = glm::max(b.max, world);
    }
    return b;
  }
  const CollisionShape::Round round = shape.WorldRound();
  // The segment runs both ways from the centre, hence the absolute value: half_segment (0, -1, 0)
  // with radius 0.5 reaches (0.5, 1.5, 0.5).
  const Vec3 reach = glm::abs(round.half_segment) + Vec3(round.radius);
  return {round.center - reach, round.center + reach};
}

void RigidBody::FixedUpdate() {
  if (is_kinematic) {
    resting_ = false;
    return;
  }
  const float seconds = static_cast<float>(TicksToSeconds(engine().fixed_step()));
  // Must be measured before Integrate moves the node, as RestOnFloor needs the bottom from before
  // the step.
  const std::optional<ShapeBounds> before = BoundsOf(SolidShapesOf(node()));
  Integrate(seconds);
  if (before) RestOnFloor(before->min.y, seconds);
}

void RigidBody::Integrate(float seconds) {
  // Velocity changes before position, so the new speed already counts in this step: from rest
  // without drag, 0.02 s gives -0.1962 m/s and a drop of about 0.0039 m.
  if (use_gravity) velocity += kGravity * seconds;
  // The clamp keeps a strong drag from reversing the motion: drag 60 over 0.02 s would give a
  // factor of -0.2.
  velocity *= std::max(0.0f, 1 - drag * seconds);
  angular_velocity *= std::max(0.0f, 1 - angular_drag * seconds);
  SceneNode& body = node();
  body.set_position(body.position() + velocity * seconds);
  body.set_rotation(Turned(body.rotation(), angular_velocity, seconds));
}

void RigidBody::RestOnFloor(float bottom_before, float seconds) {
  resting_ = false;
  const std::optional<ShapeBounds> now = BoundsOf(SolidShapesOf(node()));
  if (!now) return;
  // The highest floor top under the body that it reached in this step.
  std::optional<float> floor_top;
  for (CollisionShape* shape : engine().physics().shapes()) {
    if (!IsFloor(*shape, node())) continue;
    const ShapeBounds floor = WorldBounds(*shape);
    // Strict comparisons: a body that merely touches the floor's edge is not over it.
    const bool under = now->max.x > floor.min.x && now->min.x < floor.max.x && now->max.z > floor.min.z &&
                       now->min.z < floor.max.z;
    // With a floor top at 0, a bottom going from 0.02 to -0.1 has landed. One that started at -0.2
    // was already below the 0.05 tolerance and is ignored, so a body passing under a platform is
    // not pulled up onto it.
    if (!under || now->min.y > floor.max.y || bottom_before < floor.max.y - kFloorTolerance) continue;
    if (!floor_top || floor.max.y > *floor_top) floor_top = floor.max.y;
  }
  if (!floor_top) return;
  resting_ = true;
  // Shifts by the difference rather than to the floor's height, since the node's origin need not
  // be at the body's bottom. The shift is never downward, because floors below the new bottom were
  // skipped.
  node().set_position(node().position() + Vec3(0, *floor_top - now->min.y, 0));
  // Only falling is stopped; an upward speed, as in a jump, is kept.
  if (velocity.y < 0) velocity.y = 0;
  // Friction takes a fixed amount of the sliding speed each second, and the
  // spin with it.
  Vec3 sliding(velocity.x, 0, velocity.z);
  const float speed = glm::length(sliding);
  const float slowed = std::max(0.0f, speed - friction * seconds);
  // At friction 4 over 0.02 s a speed of 2 falls to 1.92, a factor of 0.96. The test on speed also
  // avoids dividing by zero.
  sliding = speed > kRestSpeed && slowed > kRestSpeed ? sliding * (slowed / speed) : Vec3(0);
  velocity = Vec3(sliding.x, velocity.y, sliding.z);
  // Unlike sliding, spin shrinks by a share of itself: the same numbers give a factor of 0.92 each
  // step.
  angular_velocity *= std::max(0.0f, 1 - friction * seconds);
  if (glm::length(angular_velocity) < kRestSpeed) angular_velocity = Vec3(0);
}

// These names are how the fields are known outside the class. resting_ is left out because the
// steps work it out.
void RegisterRigidBody(ComponentTypes& types) {
  types.Register<RigidBody>("RigidBody")
      .Field("is_kinematic", &RigidBody::is_kinematic)
      .Field("use_gravity", &RigidBody::use_gravity)
      .Field("velocity", &RigidBody::velocity)
      .Field("angular_velocity", &RigidBody::angular_velocity)
      .Field("drag", &RigidBody::drag)
      .Field("angular_drag", &RigidBody::angular_drag)
      .Field("friction", &RigidBody::friction);
}

}  // namespace quillmar
