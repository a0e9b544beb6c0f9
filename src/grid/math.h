#pragma once

// The float maths of the engine: vectors, the rotation quaternion, matrices.
#include <cmath>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace quillmar {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat3 = glm::mat3;
using Mat4 = glm::mat4;
using Color = glm::vec4;  // r, g, b, a in [0, 1]

inline constexpr Quat kIdentityQuat{1.0f, 0.0f, 0.0f, 0.0f};

// The rotation by Euler angles in degrees: about z, then x, then y.
inline Quat EulerDegrees(Vec3 degrees) {
  const Vec3 r = glm::radians(degrees);
  return glm::angleAxis(r.y, Vec3(0, 1, 0)) * glm::angleAxis(r.x, Vec3(1, 0, 0)) *
         glm::angleAxis(r.z, Vec3(0, 0, 1));
}

// The rotation that turns +z to `forward` and +y as close as possible to `up`
// (+x is right, +y up, +z forward). Identity for a zero `forward`.
inline Quat LookRotation(Vec3 forward, Vec3 up = Vec3(0, 1, 0)) {
  if (glm::dot(forward, forward) < 1e-12f) return kIdentityQuat;
  const Vec3 f = glm::normalize(forward);
  Vec3 r = glm::cross(up, f);
  if (glm::dot(r, r) < 1e-12f) r = glm::cross(std::abs(f.y) < 0.9f ? Vec3(0, 1, 0) : Vec3(1, 0, 0), f);
  r = glm::normalize(r);
  const Vec3 u = glm::cross(f, r);
  return glm::quat_cast(Mat3(r, u, f));
}

}  // namespace quillmar
