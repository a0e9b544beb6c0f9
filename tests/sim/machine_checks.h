#pragma once

// Look-ups in a geometry for the tests of the machines: the sounds of a step
// and the segments of a line mesh.

#include <ostream>
#include <utility>
#include <vector>

#include "grid/math.h"
#include "grid/rotation_int.h"
#include "grid/unit_vector3_int.h"
#include "sim/blocks.h"
#include "sim/geometry.h"

namespace glm {
// Float positions read as "(x, y, z)" in test failures.
inline void PrintTo(const vec3& v, std::ostream* os) {
  *os << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}
}  // namespace glm

namespace quillmar::testing {

// The positions of the sounds of one kind, in the order they were made.
inline std::vector<Vec3> SoundsOf(const Geometry& g, Fx fx) {
  std::vector<Vec3> positions;
  for (const SoundEffect& s : g.sound_effects) {
    if (s.sound_name == fx) positions.push_back(s.position);
  }
  return positions;
}

// One segment of a line mesh: its start and end.
using Segment = std::pair<Vec3, Vec3>;

// The segments of a line mesh, in mesh order. Each segment was drawn as
// four vertices: start, start, end, end.
inline std::vector<Segment> Segments(const LineMesh& mesh) {
  std::vector<Segment> segments;
  for (size_t i = 0; i + 3 < mesh.l_vertices.size(); i += 4) {
    segments.emplace_back(mesh.l_vertices[i], mesh.l_vertices[i + 2]);
  }
  return segments;
}

inline Vec3 At(float x, float y, float z) {
  return Vec3(x, y, z);
}

inline Vec3 CellCentreOf(const BaseBlock* b) {
  return Vec3(static_cast<float>(b->position.x), static_cast<float>(b->position.y),
              static_cast<float>(b->position.z));
}

// A block looking along dir: up is up, or forward for a block looking up or
// down.
inline RotationInt Looking(UnitVector3Int dir) {
  const UnitVector3Int up = dir == UnitVector3Int::up || dir == UnitVector3Int::down
                                ? UnitVector3Int::forward
                                : UnitVector3Int::up;
  return RotationInt(dir, UnitVector3Int::Cross(up, dir));
}

}  // namespace quillmar::testing
