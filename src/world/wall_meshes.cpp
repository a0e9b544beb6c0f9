/*
 * Turns the wall map into one quad mesh per wall kind, with covered faces left out. For each kind
 * and direction, uncovered faces are joined into strips along J, and strips of equal extent in
 * neighbouring rows are joined along K. The rectangles left in `open` then become quads whose
 * corners are shared within that direction. The buffers are filled for one kind at a time and
 * handed to its mesh.
 */
#include "world/wall_meshes.h"

#include <algorithm>
#include <unordered_map>

#include "grid/unit_vector3_int.h"

namespace quillmar {
namespace {

int Dot(Int3 a, Int3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 ToVec3(Int3 v) { return Vec3(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)); }

struct OpenRect {
  Int3 end;
  int rows;
};

}  // namespace

int ClampedWallKind(const Wall& wall, int num_kinds) {
  return static_cast<int>(wall.kind) < num_kinds ? static_cast<int>(wall.kind) : 0;
}

std::vector<std::shared_ptr<Mesh>> ComputeWallMeshes(const WallMap& walls, int num_kinds,
                                                     bool mark_no_longer_readable) {
  // 1. The positions of each kind, in the order of the wall map.
  std::vector<std::vector<Int3>> by_kind(static_cast<size_t>(std::max(num_kinds, 0)));
  for (const auto& [position, wall] : walls) by_kind[ClampedWallKind(*wall, num_kinds)].push_back(position);
  const auto kind_at = [&](Int3 p) -> int {
    const auto found = walls.find(p);
    return found == walls.end() ? -1 : ClampedWallKind(*found->second, num_kinds);
  };
  const auto has = [&](Int3 p) { return walls.find(p) != walls.end(); };

  std::vector<std::shared_ptr<Mesh>> meshes(by_kind.size());
  std::vector<Vec3> vertices, normals;
  std::vector<Vec2> uvs;
  std::vector<uint32_t> indices;
  for (size_t h = 0; h < by_kind.size(); ++h) {
    if (by_kind[h].empty()) continue;
    const int kind = static_cast<int>(h);
    for (const UnitVector3Int dir_unit : UnitVector3Int::steps) {
      const Int3 dir = dir_unit;
      const UnitVector3Int j_unit =
          Dot(dir, UnitVector3Int::right) != 0 ? UnitVector3Int::forward : UnitVector3Int::right;
      const Int3 J = j_unit;
      const Int3 K = UnitVector3Int::Cross(dir_unit, j_unit);
      const Vec3 offset = 0.5f * ToVec3(dir - J - K);
      const Vec3 normal = ToVec3(dir);
      // A fresh index for each direction: corners are shared between quads that face the same way,
      // but not across an edge, where the normals differ.
      std::unordered_map<Int3, uint32_t, Int3Hash> corner_index;
      const auto vertex = [&](Int3 v) {
        const auto [it, added] = corner_index.try_emplace(v, static_cast<uint32_t>(vertices.size()));
        if (added) {
          vertices.push_back(ToVec3(v) + offset);
          normals.push_back(normal);
          uvs.push_back(Vec2(static_cast<float>(-Dot(J, v)), static_cast<float>(Dot(K, v))));
        }
        return it->second;
      };

      std::vector<Int3> sorted = by_kind[h];
      // Rows must come in order along K, because a strip can only extend a rectangle whose last
      // row is already in `open`.
      std::stable_sort(sorted.begin(), sorted.end(), [&](Int3 a, Int3 b) { return Dot(a, K) < Dot(b, K); });
      tsl::ordered_map<Int3, OpenRect, Int3Hash> open;
      for (const Int3 p : sorted) {
        if (has(p + dir)) continue;                                    // covered
        if (kind_at(p - J) == kind && !has(p - J + dir)) continue;     // inside a strip begun before
        Int3 e = p + J;
        while (kind_at(e) == kind && !has(e + dir)) e = e + J;
        int rows = 1;
        // A key is the start the next row must have. For a wall 3 long and 2 high, the first row
        // stores end p+3J+K under p+K; the second starts there with that end, so the entry moves
        // to p+2K with 2 rows. A strip with another end leaves the old rectangle finished in
        // `open`.
        const auto found = open.find(p);
        if (found != open.end() && found->second.end == e) {
          rows = found->second.rows + 1;
          open.erase(found);
        }
        open.insert_or_assign(p + K, OpenRect{e + K, rows});
      }
      for (const auto& [s, rect] : open) {
        const Int3 back = Int3(K.x * rect.rows, K.y * rect.rows, K.z * rect.rows);
        indices.push_back(vertex(s - back));
        indices.push_back(vertex(rect.end - back));
        indices.push_back(vertex(rect.end));
        indices.push_back(vertex(s));
      }
    }
    auto mesh = std::make_shared<Mesh>();
    mesh->SetVertices(std::move(vertices));
    mesh->SetNormals(std::move(normals));
    mesh->SetUvs(std::move(uvs));
    mesh->SetIndices(std::move(indices), Topology::Quads, 0);
    if (mark_no_longer_readable) mesh->MarkNoLongerReadable();
    meshes[h] = std::move(mesh);
    // Vertex numbers start from the size of `vertices`, so it must be empty again before the next
    // kind.
    vertices = {};
    normals = {};
    uvs = {};
    indices = {};
  }
  return meshes;
}

}  // namespace quillmar
