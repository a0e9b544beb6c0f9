/*
 * Turns one renderer's state into draw list entries, one for each material that is set.
 */
#include "engine/render/mesh_renderer.h"

#include <algorithm>

namespace quillmar {

void MeshRenderer::AddDraws(DrawList& list) const {
  if (!visible || !mesh || mesh->submesh_count() == 0) return;
  const PropertySet* overrides = property_block.empty() ? nullptr : &property_block;
  for (std::size_t i = 0; i < materials.size(); ++i) {
    // A null material still uses up its index, so later materials keep their submeshes.
    if (!materials[i]) continue;
    const int submesh = std::min(static_cast<int>(i), mesh->submesh_count() - 1);
    list.Add(*mesh, submesh, *materials[i], std::span(&local_to_world, 1), layer, shadows, overrides);
  }
}

}  // namespace quillmar
