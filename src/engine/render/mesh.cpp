/*
 * Keeps mesh data in separate channels in memory and packs it into one interleaved vertex buffer
 * and one index buffer for GL. The setters only mark the mesh dirty; BindForDrawing uploads when
 * needed, so several changes between draws cost one upload. Uploading and binding need a current
 * GL context, while filling a mesh does not.
 */
#include "engine/render/mesh.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cassert>

namespace quillmar {
namespace {

// Interleaved vertex: position, normal, colour, uv, uv2.
constexpr int kFloatsPerVertex = 3 + 3 + 4 + 4 + 4;
// 18 floats, so 72 bytes from one vertex to the next.
constexpr GLsizei kStride = kFloatsPerVertex * sizeof(float);

// With a buffer bound, glVertexAttribPointer takes a byte offset in the form of a pointer: 6
// floats become offset 24.
const void* FloatOffset(int floats) {
  return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(floats) * sizeof(float));
}

// Quads become two triangles each, (a, b, c) and (a, c, d), keeping their
// winding.
std::vector<uint32_t> QuadsToTriangles(const std::vector<uint32_t>& quads) {
  // Indices 0, 1, 2, 3 become 0, 1, 2, 0, 2, 3. One to three indices left over at the end are
  // dropped.
  std::vector<uint32_t> triangles;
  triangles.reserve(quads.size() / 4 * 6);
  for (std::size_t i = 0; i + 3 < quads.size(); i += 4) {
    triangles.insert(triangles.end(), {quads[i], quads[i + 1], quads[i + 2], quads[i], quads[i + 2],
                                       quads[i + 3]});
  }
  return triangles;
}

}  // namespace

// The GPU handles cannot be copied and start empty here, and dirty_ starts true, so the copy
// uploads its own buffers at its first draw.
Mesh::Mesh(const Mesh& other)
    : vertices_(other.vertices_),
      normals_(other.normals_),
      colors_(other.colors_),
      uvs_(other.uvs_),
      uv_components_(other.uv_components_),
      submeshes_(other.submeshes_),
      bounds_(other.bounds_) {}

void Mesh::Clear() {
  vertices_.clear();
  normals_.clear();
  colors_.clear();
  for (std::vector<Vec4>& channel : uvs_) channel.clear();
  uv_components_ = {2, 2};
  submeshes_.clear();
  bounds_ = {};
  readable_ = true;
  Changed();
}

void Mesh::SetVertices(std::vector<Vec3> vertices) {
  vertices_ = std::move(vertices);
  bounds_ = {};
  if (!vertices_.empty()) {
    // Starts from the first vertex, as a box starting at zero would always take in the origin. An
    // empty mesh keeps the zero box.
    bounds_ = {vertices_[0], vertices_[0]};
    for (const Vec3& v : vertices_) {
      bounds_.min = glm::min(bounds_.min, v);
      bounds_.max = glm::max(bounds_.max, v);
    }
  }
  Changed();
}

void Mesh::SetNormals(std::vector<Vec3> normals) {
  normals_ = std::move(normals);
  Changed();
}

void Mesh::SetColors(std::vector<Color> colors) {
  colors_ = std::move(colors);
  Changed();
}

void Mesh::SetUvs(int channel, std::vector<Vec2> uvs) {
  // at() throws on a bad channel, which also guards the unchecked index into uv_components_ below.
  std::vector<Vec4>& stored = uvs_.at(channel);
  stored.clear();
  stored.reserve(uvs.size());
  for (const Vec2& uv : uvs) stored.emplace_back(uv, 0.0f, 0.0f);
  uv_components_[channel] = 2;
  Changed();
}

void Mesh::SetUvs(int channel, std::vector<Vec4> uvs) {
  uvs_.at(channel) = std::move(uvs);
  uv_components_[channel] = 4;
  Changed();
}

void Mesh::SetIndices(std::vector<uint32_t> indices, Topology topology, int submesh) {
  assert(submesh >= 0);
  // Setting submesh 2 of an empty mesh makes three, the first two without indices.
  if (submesh >= submesh_count()) set_submesh_count(submesh + 1);
  submeshes_[submesh] = {topology, std::move(indices)};
  Changed();
}

void Mesh::set_submesh_count(int count) {
  submeshes_.resize(static_cast<std::size_t>(std::max(count, 0)));
  Changed();
}

void Mesh::MarkNoLongerReadable() {
  // Must come before the clearing, which would otherwise leave nothing to upload. Changed() is not
  // called afterwards, so the next draw uses this GPU copy; the bounds and the submesh count stay.
  Upload();
  vertices_.clear();
  normals_.clear();
  colors_.clear();
  for (std::vector<Vec4>& channel : uvs_) channel.clear();
  for (Submesh& submesh : submeshes_) submesh.indices.clear();
  readable_ = false;
}

void Mesh::Upload() const {
  // Channels shorter than the positions read as defaults: an upward normal,
  // white, zero coordinates.
  std::vector<float> data;
  data.reserve(vertices_.size() * kFloatsPerVertex);
  for (std::size_t i = 0; i < vertices_.size(); ++i) {
    const Vec3 n = i < normals_.size() ? normals_[i] : Vec3(0, 1, 0);
    const Color c = i < colors_.size() ? colors_[i] : Color(1, 1, 1, 1);
    const Vec4 uv = i < uvs_[0].size() ? uvs_[0][i] : Vec4(0);
    const Vec4 uv2 = i < uvs_[1].size() ? uvs_[1][i] : Vec4(0);
    data.insert(data.end(), {vertices_[i].x, vertices_[i].y, vertices_[i].z, n.x, n.y, n.z, c.r,
                             c.g, c.b, c.a, uv.x, uv.y, uv.z, uv.w, uv2.x, uv2.y, uv2.z, uv2.w});
  }
  std::vector<uint32_t> indices;
  ranges_.clear();
  for (const Submesh& submesh : submeshes_) {
    const std::vector<uint32_t> drawn =
        submesh.topology == Topology::Quads ? QuadsToTriangles(submesh.indices) : submesh.indices;
    const GLenum primitive = submesh.topology == Topology::Lines ? GL_LINES : GL_TRIANGLES;
    // The offset is where this submesh starts in the shared index buffer. After a first submesh of
    // one quad, drawn as 6 indices, the second starts at byte 24.
    ranges_.push_back({primitive, static_cast<int>(drawn.size()), indices.size() * sizeof(uint32_t)});
    indices.insert(indices.end(), drawn.begin(), drawn.end());
  }

  // Made at the first upload, so a mesh can be built before there is a context; later uploads
  // refill the same objects.
  if (!vertex_array_) {
    vertex_array_ = GlHandle::NewVertexArray();
    vertex_buffer_ = GlHandle::NewBuffer();
    index_buffer_ = GlHandle::NewBuffer();
  }
  // Bound first, because the vertex array records the index buffer binding and the attribute
  // pointers set below.
  glBindVertexArray(vertex_array_.id());
  glBindBuffer(GL_ARRAY_BUFFER, vertex_buffer_.id());
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(),
               GL_DYNAMIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, index_buffer_.id());
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)),
               indices.data(), GL_DYNAMIC_DRAW);
  glEnableVertexAttribArray(kAttributePosition);
  // The float offsets 0, 3, 6, 10 and 14 follow the order in which the loop above packs a vertex;
  // changing one means changing the other and kFloatsPerVertex.
  glVertexAttribPointer(kAttributePosition, 3, GL_FLOAT, GL_FALSE, kStride, FloatOffset(0));
  glEnableVertexAttribArray(kAttributeNormal);
  glVertexAttribPointer(kAttributeNormal, 3, GL_FLOAT, GL_FALSE, kStride, FloatOffset(3));
  glEnableVertexAttribArray(kAttributeColor);
  glVertexAttribPointer(kAttributeColor, 4, GL_FLOAT, GL_FALSE, kStride, FloatOffset(6));
  glEnableVertexAttribArray(kAttributeUv);
  glVertexAttribPointer(kAttributeUv, 4, GL_FLOAT, GL_FALSE, kStride, FloatOffset(10));
  glEnableVertexAttribArray(kAttributeUv2);
  glVertexAttribPointer(kAttributeUv2, 4, GL_FLOAT, GL_FALSE, kStride, FloatOffset(14));
  dirty_ = false;
}

Mesh::DrawRange Mesh::BindForDrawing(int submesh) const {
  if (dirty_) Upload();
  glBindVertexArray(vertex_array_.id());
  // Every draw is instanced: the caller points the instance columns into
  // its instance buffer.
  for (unsigned column = 0; column < 4; ++column) {
    glEnableVertexAttribArray(kAttributeInstance + column);
    // A divisor of 1 moves these columns on once per instance instead of once per vertex.
    glVertexAttribDivisor(kAttributeInstance + column, 1);
  }
  // An unknown submesh gives a count of 0, so there is nothing to draw, though the vertex array
  // stays bound.
  if (submesh < 0 || submesh >= static_cast<int>(ranges_.size())) return {};
  const GpuRange& range = ranges_[submesh];
  return {range.primitive, range.count, range.byte_offset};
}

}  // namespace quillmar
