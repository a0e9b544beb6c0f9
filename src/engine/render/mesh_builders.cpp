/*
 * Builds box, quad, sphere and line meshes as vertex and index arrays, then moves the arrays into
 * a Mesh. The box and the quad span a face with two axes, J and K = n x J, so that the triangles 0
 * 1 2 and 0 2 3 wind clockwise from outside. The sphere instead tests each triangle and flips it
 * if needed. The line builder leaves its quads without width and puts the direction in the UVs.
 */
#include "engine/render/mesh_builders.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace quillmar {
namespace {

// The four corners of a face with outward normal n, clockwise seen from
// outside: with K = n x J, the corners (-J-K), (J-K), (J+K), (-J+K).
constexpr std::array<Vec2, 4> kFaceCorners = {Vec2(-1, -1), Vec2(1, -1), Vec2(1, 1), Vec2(-1, 1)};

}  // namespace

// Each face gets four vertices of its own, because a corner shared by three faces would need three
// normals. The second face's quad 4 5 6 7 becomes the triangles 4 5 6 and 4 6 7.
Mesh MakeBox(Vec3 size) {
  const std::array<Vec3, 6> normals = {Vec3(1, 0, 0),  Vec3(-1, 0, 0), Vec3(0, 1, 0),
                                       Vec3(0, -1, 0), Vec3(0, 0, 1),  Vec3(0, 0, -1)};
  std::vector<Vec3> vertices, vertex_normals;
  std::vector<Vec2> uvs;
  std::vector<uint32_t> quads;
  const Vec3 half = size * 0.5f;
  for (const Vec3& n : normals) {
    // J must not be parallel to n, or K would be zero and the face would collapse. For n = (1, 0,
    // 0), K is (0, -1, 0), and the first corner of a unit box is (0.5, 0.5, -0.5).
    const Vec3 j = n.x != 0 ? Vec3(0, 0, 1) : Vec3(1, 0, 0);
    const Vec3 k = glm::cross(n, j);
    const auto base = static_cast<uint32_t>(vertices.size());
    for (const Vec2& corner : kFaceCorners) {
      vertices.push_back((n + corner.x * j + corner.y * k) * half);
      vertex_normals.push_back(n);
      uvs.push_back((corner + Vec2(1)) * 0.5f);
    }
    quads.insert(quads.end(), {base, base + 1, base + 2, base + 3});
  }
  std::vector<uint32_t> triangles;
  for (std::size_t i = 0; i < quads.size(); i += 4) {
    triangles.insert(triangles.end(), {quads[i], quads[i + 1], quads[i + 2], quads[i], quads[i + 2],
                                       quads[i + 3]});
  }
  Mesh mesh;
  mesh.SetVertices(std::move(vertices));
  mesh.SetNormals(std::move(vertex_normals));
  mesh.SetUvs(std::move(uvs));
  mesh.SetIndices(std::move(triangles), Topology::Triangles);
  return mesh;
}

Mesh MakeQuad() {
  const Vec3 n(0, 0, -1);
  const Vec3 j(1, 0, 0);
  const Vec3 k = glm::cross(n, j);
  std::vector<Vec3> vertices;
  std::vector<Vec2> uvs;
  for (const Vec2& corner : kFaceCorners) {
    const Vec3 position = (corner.x * j + corner.y * k) * 0.5f;
    vertices.push_back(position);
    // The UV follows the position, not the corner, because K points down here: corner (-1, -1)
    // lies at (-0.5, 0.5), the top left, and gets (0, 1).
    uvs.push_back(Vec2(position) + Vec2(0.5f));
  }
  Mesh mesh;
  mesh.SetVertices(std::move(vertices));
  mesh.SetNormals(std::vector<Vec3>(4, n));
  mesh.SetUvs(std::move(uvs));
  mesh.SetIndices({0, 1, 2, 0, 2, 3}, Topology::Triangles);
  return mesh;
}

Mesh MakeSphere(float radius, int rings, int segments) {
  // Fewer rings or segments would enclose no volume, and zero would divide by zero below.
  rings = std::max(rings, 2);
  segments = std::max(segments, 3);
  std::vector<Vec3> vertices, normals;
  std::vector<Vec2> uvs;
  for (int ring = 0; ring <= rings; ++ring) {
    const float polar = std::numbers::pi_v<float> * static_cast<float>(ring) / static_cast<float>(rings);
    // The last column repeats the first one's positions with u = 1 instead of 0, so the texture
    // does not run backwards across the seam. A ring therefore has segments + 1 vertices.
    for (int segment = 0; segment <= segments; ++segment) {
      const float around = 2.0f * std::numbers::pi_v<float> * static_cast<float>(segment) /
                           static_cast<float>(segments);
      const Vec3 n(std::sin(polar) * std::cos(around), std::cos(polar), std::sin(polar) * std::sin(around));
      vertices.push_back(n * radius);
      normals.push_back(n);
      uvs.emplace_back(static_cast<float>(segment) / static_cast<float>(segments),
                       1.0f - static_cast<float>(ring) / static_cast<float>(rings));
    }
  }
  std::vector<uint32_t> triangles;
  const auto at = [segments](int ring, int segment) {
    return static_cast<uint32_t>(ring * (segments + 1) + segment);
  };
  const auto add = [&](uint32_t a, uint32_t b, uint32_t c) {
    // With the sphere centred on the origin, the sum of the corners points outward, so its dot
    // product with the facing tells whether to swap b and c.
    const Vec3 outward = vertices[a] + vertices[b] + vertices[c];
    const Vec3 facing = glm::cross(vertices[b] - vertices[a], vertices[c] - vertices[a]);
    if (glm::dot(facing, facing) < 1e-12f) return;  // the poles' empty triangles
    if (glm::dot(facing, outward) < 0) std::swap(b, c);
    triangles.insert(triangles.end(), {a, b, c});
  };
  for (int ring = 0; ring < rings; ++ring) {
    for (int segment = 0; segment < segments; ++segment) {
      // With 12 rings and 24 segments, 576 triangles are tried and 24 are dropped at each pole,
      // leaving 528.
      add(at(ring, segment), at(ring + 1, segment), at(ring + 1, segment + 1));
      add(at(ring, segment), at(ring + 1, segment + 1), at(ring, segment + 1));
    }
  }
  Mesh mesh;
  mesh.SetVertices(std::move(vertices));
  mesh.SetNormals(std::move(normals));
  mesh.SetUvs(std::move(uvs));
  mesh.SetIndices(std::move(triangles), Topology::Triangles);
  return mesh;
}

Mesh MakeLineSegments(const std::vector<Vec3>& points, const std::vector<uint32_t>& pairs) {
  std::vector<Vec3> vertices;
  std::vector<Vec4> uvs;
  std::vector<uint32_t> triangles;
  // An unpaired last index is ignored, and an index beyond the points makes at() throw
  // std::out_of_range.
  for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
    const Vec3 a = points.at(pairs[i]);
    const Vec3 b = points.at(pairs[i + 1]);
    const Vec3 d = b - a;
    const auto base = static_cast<uint32_t>(vertices.size());
    vertices.insert(vertices.end(), {a, a, b, b});
    uvs.insert(uvs.end(), {Vec4(d, 1), Vec4(-d, -1), Vec4(d, -1.25f), Vec4(-d, 1.25f)});
    triangles.insert(triangles.end(), {base, base + 1, base + 3, base, base + 3, base + 2});
  }
  Mesh mesh;
  mesh.SetVertices(std::move(vertices));
  mesh.SetUvs(std::move(uvs));
  mesh.SetIndices(std::move(triangles), Topology::Triangles);
  return mesh;
}

}  // namespace quillmar
