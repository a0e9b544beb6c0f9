#pragma once

// A moving body: the node it sits on moves with its velocities at each
// fixed physics step. A simulated body falls under gravity, slows by its
// drags and comes to rest on the solid shapes below it (any enabled shape
// that is not a trigger and not carried by a simulated body), where
// friction takes its sliding and spinning away. A kinematic body is moved
// by code only: the steps leave it where it is and keep its velocities
// for the moment it becomes simulated again (a thrown object).

#include "engine/component_types.h"
#include "engine/scene_component.h"
#include "grid/math.h"

namespace quillmar {

class CollisionShape;

class RigidBody : public SceneComponent {
 public:
  static constexpr Vec3 kGravity{0, -9.81f, 0};

  RigidBody() = default;
  RigidBody(const RigidBody&) = default;

  bool is_kinematic = false;
  bool use_gravity = true;
  Vec3 velocity{0, 0, 0};          // metres per second
  Vec3 angular_velocity{0, 0, 0};  // radians per second about world axes
  float drag = 0;                  // of the speed lost per second in the air
  float angular_drag = 0.05f;
  float friction = 4;              // metres per second squared of sliding lost on a floor

  bool simulated() const { return !is_kinematic; }
  // The body stood on a floor at the last step.
  bool resting() const { return resting_; }

 protected:
  void FixedUpdate() override;

 private:
  void Integrate(float seconds);
  void RestOnFloor(float bottom_before, float seconds);

  bool resting_ = false;
};

// The world-space box around a shape: min and max corners.
struct ShapeBounds {
  Vec3 min{0, 0, 0};
  Vec3 max{0, 0, 0};
};
ShapeBounds WorldBounds(const CollisionShape& shape);

void RegisterRigidBody(ComponentTypes& types);

}  // namespace quillmar
