#pragma once

// Collision shapes on nodes and the two queries the game asks: which shapes
// touch a sphere, and what a ray meets first.
//
// In world space a box is its node's transform applied to the box (scale,
// rotation and any shear included). Spheres and capsules stay round: a
// sphere's radius is scaled by the largest scale of its node's three axes, a
// capsule's radius by the larger of the two axes across it, its length by the
// scale along it. The queries are exact for those world-space shapes.

#include <optional>
#include <vector>

#include "engine/component_types.h"
#include "engine/scene_component.h"
#include "grid/math.h"

namespace quillmar {

class CollisionShape : public SceneComponent {
 public:
  enum class Kind { Box, Sphere, Capsule };

  CollisionShape() = default;
  CollisionShape(const CollisionShape&) = default;
  ~CollisionShape() override;

  Kind kind = Kind::Box;
  Vec3 center{0, 0, 0};     // in the node's own space
  Vec3 size{1, 1, 1};       // box
  float radius = 0.5f;      // sphere, capsule
  float height = 2.0f;      // capsule, end to end, caps included
  int axis = 1;             // capsule: 0, 1 or 2 for x, y, z
  bool is_trigger = false;  // only found when a query includes triggers

  // The world-space sphere or capsule: centre, half segment and radius (the
  // half segment is zero for a sphere or a capsule no longer than wide).
  struct Round {
    Vec3 center;
    Vec3 half_segment;
    float radius;
  };
  Round WorldRound() const;

 protected:
  void OnEnable() override;
  void OnDisable() override;
};

struct RayHit {
  CollisionShape* shape = nullptr;
  float distance = 0;  // along the ray's unit direction
  Vec3 point{0, 0, 0};
  Vec3 normal{0, 0, 0};
};

inline constexpr uint32_t kAllLayers = 0xffffffffu;

// The enabled shapes on active nodes, in the order they were enabled.
class Physics {
 public:
  // Every shape touching the sphere (touching counts), in shape order.
  std::vector<CollisionShape*> OverlapSphere(Vec3 center, float radius,
                                             uint32_t layer_mask = kAllLayers,
                                             bool include_triggers = true) const;
  // The nearest shape the ray enters within `max_distance`; shapes that
  // contain the origin are not hit. `direction` need not be unit length.
  std::optional<RayHit> Raycast(Vec3 origin, Vec3 direction, float max_distance,
                                uint32_t layer_mask = kAllLayers,
                                bool include_triggers = true) const;

  // The distance from a point to a shape in world space (0 inside).
  static float Distance(const CollisionShape& shape, Vec3 point);
  static std::optional<RayHit> RayShape(const CollisionShape& shape, Vec3 origin, Vec3 unit_direction);
  // Every enabled shape on an active node, in shape order.
  const std::vector<CollisionShape*>& shapes() const { return shapes_; }

 private:
  friend class CollisionShape;
  bool Accepts(const CollisionShape& shape, uint32_t layer_mask, bool include_triggers) const;
  std::vector<CollisionShape*> shapes_;
};

// "box", "sphere" or "capsule".
template <>
struct FieldCodec<CollisionShape::Kind> {
  static void Read(const Json& value, const FieldReader& reader, CollisionShape::Kind& out);
};

}  // namespace quillmar
