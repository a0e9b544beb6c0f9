#pragma once

// The main directional light's shadow map: the depth, seen from the light,
// of the draws that cast shadows, fitted each time to the box around them.
// The lit shaders darken the light on the draws that receive shadows where
// something nearer the light covers them.

#include <span>

#include "engine/render/draw_list.h"
#include "engine/render/gl_handles.h"
#include "grid/math.h"

namespace quillmar {

class Shader;

class ShadowMap {
 public:
  explicit ShadowMap(int size);

  // Draws the depth of the items of `list` that cast shadows (opaque ones
  // whose shader can cast), seen along `light_direction`. False, with
  // nothing drawn, when no item casts. The list's instances must be in the
  // bound GL_ARRAY_BUFFER `instance_buffer`.
  bool Render(const DrawList& list, Vec3 light_direction, const Shader& depth_shader,
              unsigned instance_buffer);

  // World to the map's texture coordinates and depth, all in [0, 1].
  const Mat4& world_to_map() const { return world_to_map_; }
  unsigned texture() const { return depth_.id(); }
  int size() const { return size_; }
  // The size of a texel in world units across the light, for the bias.
  float texel_world_size() const { return texel_world_size_; }
  int casting_draws() const { return casting_draws_; }

 private:
  int size_;
  GlHandle depth_;
  GlHandle framebuffer_;
  Mat4 world_to_map_{1};
  float texel_world_size_ = 0;
  int casting_draws_ = 0;
};

// Whether a draw casts into the shadow map.
bool CastsShadow(const DrawItem& item);

}  // namespace quillmar
