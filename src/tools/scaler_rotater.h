#pragma once

// The grip gesture: with the grip buttons the player moves the factory
// (or a floating panel). One hand drags it; two hands drag it, scale it by
// the distance between them and turn it about the vertical. The gesture
// moves its own node, and each frame the target glides towards that pose
// with exponential smoothing, so a grip starts and ends without a jump.
//
// Hands closer than a centimetre (horizontally, for the turn) keep the
// last scale or turn: a distance that small says nothing about either.

#include <optional>
#include <span>

#include "engine/ref.h"
#include "engine/scene_component.h"
#include "engine/scene_node.h"
#include "grid/math.h"
#include "ombrellui/controller.h"

namespace quillmar {

class ScalerRotater : public SceneComponent {
 public:
  static constexpr float kHeldLag = 0.05f;     // of the target's lag left after a second held
  static constexpr float kReleasedLag = 0.1f;  // and after a second let go
  static constexpr float kMinScale = 0.01f;    // the scale a two-hand grip may leave
  static constexpr float kMaxScale = 0.5f;
  static constexpr float kMinHandDistance = 0.01f;  // metres

  ScalerRotater() = default;
  ScalerRotater(const ScalerRotater& other)
      : SceneComponent(other), follow(other.follow), no_scale(other.no_scale) {}

  // The node moved; none: the World on display.
  Ref<SceneNode> follow;
  // The target's scale never changes (panels).
  bool no_scale = false;
  Ref<Controller> grip_first, grip_second;  // in the order they gripped
  // The yaw between the hands' direction and the gesture, taken at the
  // first drag of a two-hand grip (or once the hands are apart enough).
  std::optional<Quat> grip_rotation;
  Vec3 grip_globalcenter{0};  // world space: the point held
  // The gesture's scale per metre between the hands; none until they are
  // apart enough to tell.
  std::optional<float> grip_scale;
  Vec3 model_vector_up{0, 1, 0};
  // Along which axis of the gesture's frame the hands lay when the second
  // one gripped: (0, +-1, 0) for hands one above the other.
  Vec3 start_grip{0};

  // Once a frame, before the tools: `controllers` in index order.
  void ControllersUpdate(std::span<Controller* const> controllers);
  // The gesture takes its target's pose: at creation, and whenever
  // something else places the target, which would glide back otherwise.
  void PlaceAtTarget();
  SceneNode* Target() const;

 protected:
  void OnCreate() override { PlaceAtTarget(); }

 private:
  static bool Grips(const Controller& controller);
  void GripDown(Controller& controller);
  void GripUp(Controller& controller);
  void Drag();
  void ClampScale(Vec3 kept_point);
  void Smooth(float seconds);
  void SetTargetPose(Vec3 position, Quat rotation, float scale);
};

}  // namespace quillmar
