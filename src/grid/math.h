#pragma once

// The float maths of the engine: vectors, the rotation quaternion, matrices.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace quillmar {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

}  // namespace quillmar
