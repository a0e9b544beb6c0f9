#pragma once

// A mesh: vertex channels (positions, normals, colours, two UV channels of
// 2 or 4 components each) and submeshes of triangles, quads or lines that index
// them. Meshes can be cleared and refilled every frame; the GPU copy is
// rebuilt at the next draw after a change.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/render/gl_handles.h"
#include "grid/math.h"

namespace quillmar {

using Color = Vec4;

enum class Topology { Triangles, Quads, Lines };

// UV channels a mesh carries: shaders read channel 0 as a_uv, 1 as a_uv2.
inline constexpr int kUvChannels = 2;

struct Submesh {
  Topology topology = Topology::Triangles;
  std::vector<uint32_t> indices;
};

struct Bounds {
  Vec3 min{0, 0, 0};
  Vec3 max{0, 0, 0};
  Vec3 center() const { return (min + max) * 0.5f; }
};

class Mesh {
 public:
  Mesh() = default;
  Mesh(const Mesh& other);  // a copy of the data; its own GPU copy
  Mesh& operator=(const Mesh&) = delete;

  // Empties every channel and submesh.
  void Clear();

  void SetVertices(std::vector<Vec3> vertices);
  void SetNormals(std::vector<Vec3> normals);
  void SetColors(std::vector<Color> colors);
  // UV channel 0, with two or four components per vertex.
  void SetUvs(std::vector<Vec2> uvs) { SetUvs(0, std::move(uvs)); }
  void SetUvs(std::vector<Vec4> uvs) { SetUvs(0, std::move(uvs)); }
  // UV channel `channel` (0 or 1); two-component UVs read (u, v, 0, 0).
  void SetUvs(int channel, std::vector<Vec2> uvs);
  void SetUvs(int channel, std::vector<Vec4> uvs);
  // Sets submesh `index` (adding empty ones before it when needed).
  void SetIndices(std::vector<uint32_t> indices, Topology topology, int submesh = 0);
  void set_submesh_count(int count);

  const std::vector<Vec3>& vertices() const { return vertices_; }
  const std::vector<Vec3>& normals() const { return normals_; }
  const std::vector<Color>& colors() const { return colors_; }
  const std::vector<Vec4>& uvs(int channel = 0) const { return uvs_.at(channel); }
  int uv_components(int channel = 0) const { return uv_components_.at(channel); }
  int submesh_count() const { return static_cast<int>(submeshes_.size()); }
  const Submesh& submesh(int index) const { return submeshes_.at(index); }
  Bounds bounds() const { return bounds_; }

  // Drops the data kept in memory once it is on the GPU; the mesh still
  // draws, but reads empty and cannot be copied with its content.
  void MarkNoLongerReadable();
  bool readable() const { return readable_; }

  // Binds the vertex array for drawing submesh `index`, uploading first when
  // the mesh changed; returns the GL primitive and index count.
  struct DrawRange {
    unsigned primitive = 0;
    int count = 0;
    std::size_t byte_offset = 0;
  };
  DrawRange BindForDrawing(int submesh) const;

 private:
  void Changed() { dirty_ = true; }
  void Upload() const;

  std::vector<Vec3> vertices_;
  std::vector<Vec3> normals_;
  std::vector<Color> colors_;
  std::array<std::vector<Vec4>, kUvChannels> uvs_;
  std::array<int, kUvChannels> uv_components_{2, 2};
  std::vector<Submesh> submeshes_;
  Bounds bounds_;
  bool readable_ = true;

  // GPU copy.
  mutable bool dirty_ = true;
  mutable GlHandle vertex_array_;
  mutable GlHandle vertex_buffer_;
  mutable GlHandle index_buffer_;
  struct GpuRange {
    unsigned primitive;
    int count;
    std::size_t byte_offset;
  };
  mutable std::vector<GpuRange> ranges_;
};

// The vertex attribute locations shared by every shader.
enum VertexAttribute : unsigned {
  kAttributePosition = 0,
  kAttributeNormal = 1,
  kAttributeColor = 2,
  kAttributeUv = 3,
  kAttributeInstance = 4,  // four vec4 columns, 4 to 7
  kAttributeUv2 = 8,
};

}  // namespace quillmar
