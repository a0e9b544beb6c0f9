#pragma once

// An ordinary renderer: a mesh drawn with its materials at a world matrix
// on a layer. Material i draws submesh i; materials beyond the last submesh
// draw the last submesh again (the wall meshes draw their one submesh once
// with each of two materials).

#include <memory>
#include <vector>

#include "engine/render/draw_list.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"

namespace quillmar {

struct MeshRenderer {
  std::shared_ptr<const Mesh> mesh;
  std::vector<std::shared_ptr<const Material>> materials;
  Mat4 local_to_world{1};
  int layer = 0;
  bool visible = true;
  ShadowFlags shadows;
  // Values that override the materials' for this renderer only.
  PropertySet property_block;

  // Adds this renderer's draws to `list`.
  void AddDraws(DrawList& list) const;
};

}  // namespace quillmar
