/*
 * Advances the factory by one cycle and builds the line meshes and group records that a cycle
 * carries. A step hands the initial geometry to a GeometryUpdater, which fills a new geometry
 * phase by phase; an exception from a phase leaves the caller without a result. Groups live in the
 * arena of the geometry that made them.
 */
#include "sim/geometry.h"

#include <algorithm>

#include "sim/geometry_updater.h"

namespace quillmar {

LineMesh::LineMesh(const std::vector<Vec3>& vertices, const std::vector<int>& indices) {
  if (indices.empty()) return;
  for (size_t i = 0; i + 1 < indices.size(); i += 2) {
    const Vec3 a = vertices.at(static_cast<size_t>(indices[i]));
    const Vec3 b = vertices.at(static_cast<size_t>(indices[i + 1]));
    const Vec3 d = b - a;
    const int base = static_cast<int>(l_vertices.size());
    l_vertices.insert(l_vertices.end(), {a, a, b, b});
    l_uvs.insert(l_uvs.end(), {Vec4(d, 1.0f), Vec4(-d, -1.0f), Vec4(d, -1.25f),
                               Vec4(-d, 1.25f)});
    // Corners 0 and 1 sit on a, 2 and 3 on b, giving triangles 0-1-3 and 0-3-2; the next segment
    // starts at base 4.
    l_triangles.insert(l_triangles.end(), {base, base + 1, base + 3, base, base + 3, base + 2});
  }
}

Geometry::Geometry(size_t arena_hint)
    : walls(std::make_shared<WallMap>()),
      current_output_tags(std::make_shared<std::vector<int32_t>>()),
      settings(std::make_shared<FixedGeometrySettings>()),
      arena_(std::max<size_t>(arena_hint, 64)) {}

std::shared_ptr<const Geometry> Geometry::ComputeNextStep(const Geometry& initial) {
  GeometryUpdater updater(initial);
  updater.Update();
  return updater.TakeFinal();
}

bool Geometry::ValidCompleteSolution() const {
  const std::vector<int32_t>& tags = *current_output_tags;
  // Entry 0 belongs to no output, so two outputs need three tags, and the comparison below starts
  // at entry 1.
  if (tags.size() != settings->outputs.size() + 1) return false;
  if (settings->outputs.empty()) return false;
  return std::all_of(tags.begin() + 1, tags.end(),
                     [](int32_t tag) { return tag == OutputNumberBlock::TAG0; });
}

void Geometry::UpdateInitialWeldMesh() {
  GeometryUpdater updater(*this);
  updater.UpdateWeldersOnly();
  weld_mesh = updater.final->weld_mesh;
}

Group* Geometry::NewGroup() {
  Group* group = MakeGroup();
  group->order_index = static_cast<uint32_t>(ordered_groups.size());
  ordered_groups.push_back(group);
  return group;
}

Group* Geometry::MakeGroup() { return new (arena_.allocate(sizeof(Group), alignof(Group))) Group(); }

}  // namespace quillmar
