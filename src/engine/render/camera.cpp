#include "engine/render/camera.h"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

namespace quillmar {

Mat4 Camera::ViewMatrix() const {
  const Mat4 world = glm::translate(Mat4(1), position) * glm::mat4_cast(rotation);
  return glm::inverse(world);
}

// The world is left-handed (+x right, +y up, +z forward), hence the LH
// projections: the camera looks down its +z.
Mat4 Camera::ProjectionMatrix(float aspect) const {
  if (projection == Projection::Orthographic) {
    const float half_height = orthographic_size;
    const float half_width = half_height * aspect;
    return glm::orthoLH_NO(-half_width, half_width, -half_height, half_height, near_plane, far_plane);
  }
  if (eye_angles) {
    const EyeAngles& a = *eye_angles;
    return glm::frustumLH_NO(near_plane * std::tan(a.left), near_plane * std::tan(a.right),
                             near_plane * std::tan(a.down), near_plane * std::tan(a.up), near_plane, far_plane);
  }
  return glm::perspectiveLH_NO(glm::radians(field_of_view), aspect, near_plane, far_plane);
}

}  // namespace quillmar
