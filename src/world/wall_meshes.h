#pragma once

// The fixed walls of a level as one static mesh per wall kind: only the
// faces no other wall covers, merged into maximal rectangles (a flat wall
// of any size is one quad per side), with vertices shared per direction.

#include <memory>
#include <vector>

#include "engine/render/mesh.h"
#include "sim/geometry.h"

namespace quillmar {

// The kind a wall is drawn with among `num_kinds`: its own, or 0 beyond.
int ClampedWallKind(const Wall& wall, int num_kinds);

// One mesh per kind (null where the kind has no wall), each one submesh of
// quads. `mark_no_longer_readable` drops the data once it is uploaded.
std::vector<std::shared_ptr<Mesh>> ComputeWallMeshes(const WallMap& walls, int num_kinds,
                                                     bool mark_no_longer_readable);

}  // namespace quillmar
