/*
 * Renders scene depth from the light into a square depth texture and works out the matrix that lit
 * shaders use to look it up. Render goes through the draw list twice: first to fit an orthographic
 * box around the casting instances, then to draw them into the map. CastsShadow filters both
 * passes, so the box and the drawn items follow the same test. The matrix and texel size hold good
 * for the latest Render that returned true.
 */
#include "engine/render/shadow_map.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <limits>

#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/shader.h"

namespace quillmar {

// Depth writing is checked on the material itself, so an opaque material that has it turned off
// does not cast.
bool CastsShadow(const DrawItem& item) {
  return item.shadows.cast && !item.material->transparent() && item.material->shader()->defaults().casts_shadows &&
         item.material->depth_write();
}

ShadowMap::ShadowMap(int size) : size_(size) {
  // Made in the middle of drawing: leave the bound picture as it was.
  GLint drawing_into = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &drawing_into);
  depth_ = GlHandle::NewTexture();
  glBindTexture(GL_TEXTURE_2D, depth_.id());
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
  // Compared lookups with linear filtering: each lookup blends four
  // comparisons, softening the edges.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // With comparison on, a shadow sampler returns how much of the reference depth passes the test
  // instead of the raw depth.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  framebuffer_ = GlHandle::NewFramebuffer();
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_.id());
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depth_.id(), 0);
  // There is no colour attachment, so drawing and reading colour are turned off; GL 3.3 would
  // otherwise treat the framebuffer as incomplete.
  glDrawBuffer(GL_NONE);
  glReadBuffer(GL_NONE);
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(drawing_into));
}

bool ShadowMap::Render(const DrawList& list, Vec3 light_direction, const Shader& depth_shader,
                       unsigned instance_buffer) {
  casting_draws_ = 0;
  // The light's view: looking along its direction, any up that is not
  // parallel to it.
  const Vec3 forward = glm::normalize(light_direction);
  // A light pointing straight down, (0, -1, 0), has |y| = 1 and takes the x axis as up; with y as
  // up, lookAt would have no sideways axis to compute.
  const Vec3 up = std::abs(forward.y) < 0.99f ? Vec3(0, 1, 0) : Vec3(1, 0, 0);
  // The eye can sit at the origin because only the orientation matters; the fitted box below
  // supplies the position.
  const Mat4 light_view = glm::lookAtLH(Vec3(0), forward, up);

  // The box, in the light's view, around every casting instance.
  Vec3 low(std::numeric_limits<float>::max());
  Vec3 high(-std::numeric_limits<float>::max());
  const std::vector<Mat4>& instances = list.instances();
  for (const DrawItem& item : list.items()) {
    if (!CastsShadow(item)) continue;
    ++casting_draws_;
    const Bounds bounds = item.mesh->bounds();
    const Vec3 center = bounds.center();
    const Vec3 half = (bounds.max - bounds.min) * 0.5f;
    for (uint32_t i = 0; i < item.instance_count; ++i) {
      const Mat4 to_light = light_view * instances[item.first_instance + i];
      // The box of the transformed bounds: centre plus the absolute axes.
      const Vec3 c(to_light * Vec4(center, 1));
      // For example, a unit cube turned 45 degrees about the view axis has half sizes of 0.5 and
      // reaches 0.707 * 0.5 + 0.707 * 0.5 = 0.707 in x and y.
      const Vec3 extent = glm::abs(Vec3(to_light[0])) * half.x + glm::abs(Vec3(to_light[1])) * half.y +
                          glm::abs(Vec3(to_light[2])) * half.z;
      low = glm::min(low, c - extent);
      high = glm::max(high, c + extent);
    }
  }
  // The matrix and texel size keep their earlier values here, so callers must heed the false
  // result.
  if (casting_draws_ == 0) return false;
  // One percent on each side, but at least 0.01, so that a flat caster still gives the projection
  // a box with depth. A side of 20 units grows by 0.2 at each end.
  const Vec3 margin = glm::max((high - low) * 0.01f, Vec3(0.01f));
  low -= margin;
  high += margin;
  const Mat4 light_projection = glm::orthoLH_NO(low.x, high.x, low.y, high.y, low.z, high.z);
  const Mat4 light_view_projection = light_projection * light_view;
  // Clip space (-1..1) to texture coordinates and stored depth (0..1).
  const Mat4 to_texture = glm::translate(Mat4(1), Vec3(0.5f)) * glm::scale(Mat4(1), Vec3(0.5f));
  world_to_map_ = to_texture * light_view_projection;
  // The longer side decides, since its texels are the coarser ones: a box of 20 by 12 units in a
  // 2048 map gives 20 / 2048, about 0.0098.
  texel_world_size_ = std::max(high.x - low.x, high.y - low.y) / static_cast<float>(size_);

  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_.id());
  glViewport(0, 0, size_, size_);
  // Scissoring and the depth mask affect glClear as well, so both must be set before the clear
  // below.
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glDepthMask(GL_TRUE);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDisable(GL_CULL_FACE);  // thin meshes cast from both sides
  glClear(GL_DEPTH_BUFFER_BIT);
  // Pushes the stored depth slightly away from the light, more on steep slopes, so that lit
  // surfaces shadow themselves less.
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(1.5f, 2.0f);
  glUseProgram(depth_shader.program());
  const int location = depth_shader.Uniform("u_light_view_projection");
  if (location >= 0) glUniformMatrix4fv(location, 1, GL_FALSE, glm::value_ptr(light_view_projection));
  for (const DrawItem& item : list.items()) {
    if (!CastsShadow(item) || item.mesh->submesh_count() <= item.submesh) continue;
    const Mesh::DrawRange range = item.mesh->BindForDrawing(item.submesh);
    if (range.count == 0 || range.primitive != GL_TRIANGLES) continue;
    // glVertexAttribPointer records the buffer bound at that moment, so the instance buffer is
    // bound again after the mesh has been.
    glBindBuffer(GL_ARRAY_BUFFER, instance_buffer);
    // The first instance is reached through the byte offset. With first_instance 3, column 2
    // starts at 3 * 64 + 2 * 16 = 224.
    const std::size_t first = static_cast<std::size_t>(item.first_instance) * sizeof(Mat4);
    for (unsigned column = 0; column < 4; ++column) {
      glVertexAttribPointer(kAttributeInstance + column, 4, GL_FLOAT, GL_FALSE, sizeof(Mat4),
                            reinterpret_cast<const void*>(first + column * sizeof(Vec4)));
    }
    glDrawElementsInstanced(range.primitive, range.count, GL_UNSIGNED_INT,
                            reinterpret_cast<const void*>(range.byte_offset),
                            static_cast<GLsizei>(item.instance_count));
  }
  // Only the polygon offset, colour mask and vertex array are put back. The framebuffer, viewport,
  // program, culling, blend, scissor and depth settings stay as set above, so the next pass must
  // set its own.
  glDisable(GL_POLYGON_OFFSET_FILL);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glBindVertexArray(0);
  return true;
}

}  // namespace quillmar
