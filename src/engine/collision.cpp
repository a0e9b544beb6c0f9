/*
 * Answers which shapes touch a sphere, which one a ray meets first, and how far a point is from a
 * shape. Shapes enter the physics list when enabled and leave it when disabled, and a query walks
 * that whole list, filtering by layer and trigger flag. Spheres and capsules are reduced to a
 * world-space core segment with a radius, while boxes are tested through their node's full matrix,
 * so uneven scale and skew are respected. A ray that starts inside a shape does not hit it.
 */
#include "engine/collision.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/engine.h"

namespace quillmar {
namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();

// The segment runs from center - half_segment to center + half_segment, so t is clamped to -1..1.
// A zero half segment, as a sphere has, gives the centre and avoids dividing by zero.
Vec3 ClosestOnSegment(Vec3 point, Vec3 center, Vec3 half_segment) {
  const float length2 = glm::dot(half_segment, half_segment);
  if (length2 <= 0) return center;
  const float t = std::clamp(glm::dot(point - center, half_segment) / length2, -1.0f, 1.0f);
  return center + half_segment * t;
}

// Solves the n x n system a x = b (n <= 3) by elimination with pivoting;
// false when it is singular.
bool SolveSmall(int n, double a[3][3], double b[3], double x[3]) {
  // Overwrites a and b while clearing everything below the diagonal; x is then found from the last
  // row upwards.
  for (int col = 0; col < n; ++col) {
    int pivot = col;
    for (int row = col + 1; row < n; ++row) {
      if (std::abs(a[row][col]) > std::abs(a[pivot][col])) pivot = row;
    }
    // Happens when box axes are flattened or parallel; the caller skips that combination.
    if (std::abs(a[pivot][col]) < 1e-12) return false;
    std::swap(a[col], a[pivot]);
    std::swap(b[col], b[pivot]);
    for (int row = col + 1; row < n; ++row) {
      const double f = a[row][col] / a[col][col];
      for (int k = col; k < n; ++k) a[row][k] -= f * a[col][k];
      b[row] -= f * b[col];
    }
  }
  for (int row = n - 1; row >= 0; --row) {
    double sum = b[row];
    for (int k = row + 1; k < n; ++k) sum -= a[row][k] * x[k];
    x[row] = sum / a[row][row];
  }
  return true;
}

// The distance from `d` to the parallelepiped { B u : |u_k| <= h_k }. The
// nearest point lies inside one face, edge or corner (or the interior) of the
// box, where it is the unconstrained nearest point of that face's plane,
// line or point: so try all 27 and keep the nearest feasible one.
float DistanceToParallelepiped(const glm::dmat3& b, glm::dvec3 h, glm::dvec3 d) {
  double best = std::numeric_limits<double>::infinity();
  for (int combo = 0; combo < 27; ++combo) {
    // The combination's three base-3 digits, less one. Combination 5 gives 1, 0, -1: first axis at
    // its high face, second free, third at its low face. Combination 13 leaves all free, which
    // yields zero for a point inside.
    int state[3] = {combo % 3 - 1, combo / 3 % 3 - 1, combo / 9 - 1};  // -1 low, 0 free, +1 high
    glm::dvec3 u(0);
    glm::dvec3 rest = d;
    int free_axes[3];
    int n = 0;
    for (int k = 0; k < 3; ++k) {
      if (state[k] == 0) {
        free_axes[n++] = k;
      } else {
        u[k] = state[k] * h[k];
        // What remains of d for the free axes to cover once the fixed ones are in place.
        rest -= b[k] * u[k];
      }
    }
    if (n > 0) {
      double normal[3][3], rhs[3], x[3];
      for (int i = 0; i < n; ++i) {
        // The normal equations of least squares: dot products among the free axes on the left, and
        // with the remainder on the right.
        for (int j = 0; j < n; ++j) normal[i][j] = glm::dot(b[free_axes[i]], b[free_axes[j]]);
        rhs[i] = glm::dot(b[free_axes[i]], rest);
      }
      if (!SolveSmall(n, normal, rhs, x)) continue;
      bool feasible = true;
      for (int i = 0; i < n; ++i) {
        const int k = free_axes[i];
        // The small slack keeps a solution lying on the box's edge from being lost to rounding.
        if (std::abs(x[i]) > h[k] * (1 + 1e-9) + 1e-12) feasible = false;
        u[k] = x[i];
      }
      if (!feasible) continue;
    }
    // The eight corner combinations have no free axis and skip the solver, so they are candidates
    // even for a box flattened to nothing.
    best = std::min(best, glm::length(b * u - d));
  }
  return static_cast<float>(best);
}

// Needs a unit direction, which lets the quadratic drop its leading factor. From 5 units before
// the centre of a sphere of radius 1, b is -5, c is 24 and the discriminant 1, so t is 4. Only the
// near root counts; a negative one means the sphere is behind or around the origin.
std::optional<float> RaySphere(Vec3 origin, Vec3 direction, Vec3 center, float radius) {
  const Vec3 m = origin - center;
  const float b = glm::dot(m, direction);
  const float c = glm::dot(m, m) - radius * radius;
  const float discriminant = b * b - c;
  if (discriminant < 0) return std::nullopt;
  const float t = -b - std::sqrt(discriminant);
  if (t < 0) return std::nullopt;
  return t;
}

std::optional<RayHit> RayRound(const CollisionShape::Round& round, Vec3 origin, Vec3 direction) {
  if (glm::length(origin - ClosestOnSegment(origin, round.center, round.half_segment)) < round.radius) {
    return std::nullopt;  // starts inside
  }
  // The capsule is two end spheres and a cylinder side. As the ray starts outside all of them, the
  // earliest entry into one is the entry into the whole. A sphere has both ends in one place and
  // no side.
  float best = kInfinity;
  auto consider = [&](std::optional<float> t) {
    if (t && *t < best) best = *t;
  };
  consider(RaySphere(origin, direction, round.center + round.half_segment, round.radius));
  consider(RaySphere(origin, direction, round.center - round.half_segment, round.radius));
  const float half_length = glm::length(round.half_segment);
  if (half_length > 0) {
    const Vec3 axis = round.half_segment / half_length;
    const Vec3 m = origin - round.center;
    // Taking out the parts along the axis turns the side into a circle in the plane across it.
    const Vec3 m_across = m - axis * glm::dot(m, axis);
    const Vec3 d_across = direction - axis * glm::dot(direction, axis);
    const float a = glm::dot(d_across, d_across);
    const float b = glm::dot(m_across, d_across);
    const float c = glm::dot(m_across, m_across) - round.radius * round.radius;
    const float discriminant = b * b - a * c;
    // A ray almost parallel to the axis would divide by nearly zero, and can only enter through
    // the end spheres anyway.
    if (a > 1e-12f && discriminant >= 0) {
      const float t = (-b - std::sqrt(discriminant)) / a;
      // The equation describes an endless cylinder, so a hit counts only between the two end
      // centres.
      if (t >= 0 && std::abs(glm::dot(m + direction * t, axis)) <= half_length) consider(t);
    }
  }
  if (best == kInfinity) return std::nullopt;
  RayHit hit;
  hit.distance = best;
  hit.point = origin + direction * best;
  hit.normal = glm::normalize(hit.point - ClosestOnSegment(hit.point, round.center, round.half_segment));
  return hit;
}

std::optional<RayHit> RayBox(const CollisionShape& shape, Vec3 origin, Vec3 direction) {
  const Mat4 to_world = shape.node().LocalToWorld();
  // A flattened box has no inverse matrix, so rays pass through it.
  if (std::abs(glm::determinant(Mat3(to_world))) < 1e-18f) return std::nullopt;
  const Mat4 to_local = glm::inverse(to_world);
  // Local coordinates around the box centre; t is the same in both spaces.
  const Vec3 o = Vec3(to_local * Vec4(origin, 1)) - shape.center;
  // Deliberately not normalized, so t stays a world distance. With a scale of 2, a unit box at the
  // origin and a ray from x = -5 along +x, o is -2.5 and d is 0.5: t is (-0.5 + 2.5) / 0.5 = 4.
  const Vec3 d = Vec3(to_local * Vec4(direction, 0));
  const Vec3 h = glm::abs(shape.size) * 0.5f;
  if (std::abs(o.x) < h.x && std::abs(o.y) < h.y && std::abs(o.z) < h.z) return std::nullopt;
  // The ray is inside the box where its spans between the three pairs of faces overlap: from the
  // latest entry to the earliest exit.
  float enter = -kInfinity, leave = kInfinity;
  int enter_axis = -1;
  float enter_sign = 0;
  for (int k = 0; k < 3; ++k) {
    // Parallel to this pair of faces: the ray is between them all along or not at all, and
    // dividing would be meaningless.
    if (std::abs(d[k]) < 1e-20f) {
      if (o[k] < -h[k] || o[k] > h[k]) return std::nullopt;
      continue;
    }
    float t0 = (-h[k] - o[k]) / d[k];
    float t1 = (h[k] - o[k]) / d[k];
    float sign = -1;  // entering through the low face
    // The direction runs down this axis, so the high face comes first and the normal points up the
    // axis.
    if (t0 > t1) {
      std::swap(t0, t1);
      sign = 1;
    }
    if (t0 > enter) {
      enter = t0;
      enter_axis = k;
      enter_sign = sign;
    }
    leave = std::min(leave, t1);
    if (enter > leave) return std::nullopt;
  }
  // No entry axis means the local direction was practically zero; a negative entry lies behind the
  // origin.
  if (enter_axis < 0 || enter < 0) return std::nullopt;
  Vec3 local_normal(0);
  local_normal[enter_axis] = enter_sign;
  RayHit hit;
  hit.distance = enter;
  hit.point = origin + direction * enter;
  // Normals go to world space by the inverse transpose, and to_local is the inverse already. Using
  // to_world would tilt them under uneven scale.
  hit.normal = glm::normalize(glm::transpose(Mat3(to_local)) * local_normal);
  return hit;
}

float BoxDistance(const CollisionShape& shape, const Mat4& to_world, Vec3 point) {
  // The matrix columns carry scale and skew, so the half sizes stay in local units. The result is
  // zero for a point inside.
  const Vec3 world_center = Vec3(to_world * Vec4(shape.center, 1));
  return DistanceToParallelepiped(glm::dmat3(Mat3(to_world)), glm::dvec3(glm::abs(shape.size) * 0.5f),
                                  glm::dvec3(point - world_center));
}

// Whether a box lies wholly beyond `radius` of `point`, by the sphere around
// its corners: most boxes of a query are turned away by this before the exact
// test.
bool BoxSurelyBeyond(const CollisionShape& shape, const Mat4& to_world, Vec3 point, float radius) {
  const Vec3 world_center = Vec3(to_world * Vec4(shape.center, 1));
  const Vec3 h = glm::abs(shape.size) * 0.5f;
  // No corner is farther from the centre than the sum of the scaled half sizes. Halves of 1, 2 and
  // 2 give 5, though the corner is at 3, so this errs towards the exact test, as does the slack
  // below.
  const float bound = glm::length(Vec3(to_world[0])) * h.x + glm::length(Vec3(to_world[1])) * h.y +
                      glm::length(Vec3(to_world[2])) * h.z;
  return glm::length(point - world_center) - bound > radius * 1.001f + 1e-5f;
}

}  // namespace

CollisionShape::~CollisionShape() {
  // Covers a shape destroyed while still enabled, whose pointer would otherwise dangle in the
  // list; erasing one that is not there changes nothing.
  if (attached()) std::erase(engine().physics().shapes_, this);
}

// The order of enabling is the order of OverlapSphere's results, and decides ties in Raycast.
void CollisionShape::OnEnable() { engine().physics().shapes_.push_back(this); }

void CollisionShape::OnDisable() { std::erase(engine().physics().shapes_, this); }

CollisionShape::Round CollisionShape::WorldRound() const {
  const Mat4 to_world = node().LocalToWorld();
  const Vec3 axes[3] = {Vec3(to_world[0]), Vec3(to_world[1]), Vec3(to_world[2])};
  const float lengths[3] = {glm::length(axes[0]), glm::length(axes[1]), glm::length(axes[2])};
  Round round{Vec3(to_world * Vec4(center, 1)), Vec3(0), 0};
  if (kind == Kind::Sphere) {
    // A sphere stays a sphere under uneven scale, taking the largest of the three.
    round.radius = radius * std::max({lengths[0], lengths[1], lengths[2]});
    return round;
  }
  const int along = std::clamp(axis, 0, 2);
  const Vec3 half = axes[along] * (height * 0.5f);
  const float half_length = glm::length(half);
  round.radius = radius * std::max(lengths[(along + 1) % 3], lengths[(along + 2) % 3]);
  // The height includes the round ends, so the core is shorter by a radius on each side: height 4
  // with radius 1 leaves a half segment of 1. A capsule no taller than its width becomes a sphere.
  if (half_length > round.radius) round.half_segment = half * ((half_length - round.radius) / half_length);
  return round;
}

float Physics::Distance(const CollisionShape& shape, Vec3 point) {
  if (shape.kind == CollisionShape::Kind::Box) return BoxDistance(shape, shape.node().LocalToWorld(), point);
  const CollisionShape::Round round = shape.WorldRound();
  const float to_core = glm::length(point - ClosestOnSegment(point, round.center, round.half_segment));
  return std::max(0.0f, to_core - round.radius);
}

std::optional<RayHit> Physics::RayShape(const CollisionShape& shape, Vec3 origin, Vec3 unit_direction) {
  // Both tests return the ray parameter as the distance, which holds only for a unit direction.
  std::optional<RayHit> hit = shape.kind == CollisionShape::Kind::Box
                                  ? RayBox(shape, origin, unit_direction)
                                  : RayRound(shape.WorldRound(), origin, unit_direction);
  if (hit) hit->shape = const_cast<CollisionShape*>(&shape);
  return hit;
}

bool Physics::Accepts(const CollisionShape& shape, uint32_t layer_mask, bool include_triggers) const {
  if (shape.is_trigger && !include_triggers) return false;
  const int layer = shape.node().layer();
  // The range check comes first because shifting by a negative or too large count is undefined.
  // Layer 3 passes a mask of 8.
  return layer >= 0 && layer < 32 && (layer_mask >> layer & 1u) != 0;
}

std::vector<CollisionShape*> Physics::OverlapSphere(Vec3 center, float radius, uint32_t layer_mask,
                                                    bool include_triggers) const {
  std::vector<CollisionShape*> found;
  for (CollisionShape* shape : shapes_) {
    if (!Accepts(*shape, layer_mask, include_triggers)) continue;
    bool touches;
    if (shape->kind == CollisionShape::Kind::Box) {
      const Mat4 to_world = shape->node().LocalToWorld();
      // The matrix is computed once for both tests, and the costly one runs only if the bounding
      // sphere is near enough. Touching exactly at the radius counts.
      touches = !BoxSurelyBeyond(*shape, to_world, center, radius) &&
                BoxDistance(*shape, to_world, center) <= radius;
    } else {
      touches = Distance(*shape, center) <= radius;
    }
    if (touches) found.push_back(shape);
  }
  return found;
}

std::optional<RayHit> Physics::Raycast(Vec3 origin, Vec3 direction, float max_distance,
                                       uint32_t layer_mask, bool include_triggers) const {
  const float length = glm::length(direction);
  // Written as a negation so that a NaN length is turned away along with zero.
  if (!(length > 0)) return std::nullopt;
  const Vec3 unit = direction / length;
  std::optional<RayHit> nearest;
  for (CollisionShape* shape : shapes_) {
    if (!Accepts(*shape, layer_mask, include_triggers)) continue;
    std::optional<RayHit> hit = RayShape(*shape, origin, unit);
    // A hit at exactly max_distance counts, and of two equal distances the shape enabled first
    // wins.
    if (hit && hit->distance <= max_distance && (!nearest || hit->distance < nearest->distance)) {
      nearest = hit;
    }
  }
  return nearest;
}

void FieldCodec<CollisionShape::Kind>::Read(const Json& value, const FieldReader& reader,
                                           CollisionShape::Kind& out) {
  // A value that is not a string matches none of the names and ends in Fail, as an unknown name
  // does; `out` is not written then.
  const std::string name = value.is_string() ? value.get<std::string>() : "";
  if (name == "box") {
    out = CollisionShape::Kind::Box;
  } else if (name == "sphere") {
    out = CollisionShape::Kind::Sphere;
  } else if (name == "capsule") {
    out = CollisionShape::Kind::Capsule;
  } else {
    reader.Fail("expected \"box\", \"sphere\" or \"capsule\"");
  }
}

}  // namespace quillmar
