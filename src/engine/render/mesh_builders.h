#pragma once

// Meshes made from code. Their triangles wind clockwise seen from the
// front, as every mesh of the engine does (the world is left-handed: for
// a triangle a, b, c the cross product (b - a) x (c - a) points out of its
// front).

#include "engine/render/mesh.h"

namespace quillmar {

// A box of `size` centred on the origin: 24 vertices with normals and UVs,
// one submesh of triangles.
Mesh MakeBox(Vec3 size = Vec3(1));
// A unit quad in x and y centred on the origin, facing -z (seen from a
// camera behind it looking along +z), UVs from (0, 0) at its bottom left.
Mesh MakeQuad();
// A sphere of `radius` of `rings` bands and `segments` slices.
Mesh MakeSphere(float radius = 0.5f, int rings = 12, int segments = 24);
// The drawable form of line segments for the "line" shader: the segment
// from points[pairs[i]] to points[pairs[i + 1]], for i = 0, 2, 4, ..., as
// a zero-width quad whose 4-component UVs carry its direction d and a
// side/end value: a (d, 1), a (-d, -1), b (d, -1.25), b (-d, 1.25); the
// triangles 0 1 3 and 0 3 2 of each quad. The simulation's line meshes
// have this form.
Mesh MakeLineSegments(const std::vector<Vec3>& points, const std::vector<uint32_t>& pairs);

}  // namespace quillmar
