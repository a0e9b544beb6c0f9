/*
 * Builds one mesh from a look description: a box for the body and thin raised boxes for the marks
 * on its faces. BuildLookMesh adds the body first, then works out how far out each marked face
 * lies and has AddMark break the mark into rectangles, each of which ends up as another AddBox
 * call. All boxes share one set of vertex channels, while body and marks keep separate index lists
 * that become submeshes 0 and 1, so each can take its own material. ProductLookShape turns a
 * product's look into such a description, and the two lookup functions turn names into mark shapes
 * and directions.
 */
#include "world/look_meshes.h"

#include <array>
#include <stdexcept>

namespace quillmar {
namespace {

// Triangles of boxes appended to one channel set.
struct MeshParts {
  // These three channels grow in step, one entry each per corner, because an index picks the same
  // position in all of them.
  std::vector<Vec3> vertices;
  std::vector<Vec3> normals;
  std::vector<Vec2> uvs;
  // Both index lists point into the one vertex list above.
  std::vector<uint32_t> body;
  std::vector<uint32_t> marks;

  // A box with its centre and three half-axes (any orthogonal frame).
  void AddBox(Vec3 center, Vec3 a, Vec3 b, Vec3 c, std::vector<uint32_t>& indices) {
    // Each face gets four vertices of its own, so its normal stays flat and edges look hard: 24
    // vertices and 36 indices a box. The half-axes must not have zero length, since each is
    // normalised into a face normal.
    const std::array<Vec3, 3> axes{a, b, c};
    for (int axis = 0; axis < 3; ++axis) {
      for (float sign : {1.0f, -1.0f}) {
        const Vec3 n = axes[axis] * sign;
        Vec3 u = axes[(axis + 1) % 3];
        Vec3 v = axes[(axis + 2) % 3];
        // Taken before the corners are pushed, so the face's indices 0 to 3 can be shifted to
        // where its vertices really start.
        const uint32_t first = static_cast<uint32_t>(vertices.size());
        const std::array<Vec2, 4> corners{Vec2(-1, -1), Vec2(1, -1), Vec2(1, 1), Vec2(-1, 1)};
        for (const Vec2 k : corners) {
          vertices.push_back(center + n + u * k.x + v * k.y);
          normals.push_back(glm::normalize(n));
          uvs.push_back(Vec2(k.x * 0.5f + 0.5f, k.y * 0.5f + 0.5f));
        }
        // Counter-clockwise seen from outside, whichever way u x v points.
        const bool outward = glm::dot(glm::cross(u, v), n) > 0;
        // u and v stay the same for both signs of n, so one of two opposite faces needs its
        // triangles reversed. Testing the direction also lets mirrored frames through, such as
        // those AddRect passes in.
        const std::array<uint32_t, 6> order = outward ? std::array<uint32_t, 6>{0, 1, 2, 0, 2, 3}
                                                      : std::array<uint32_t, 6>{0, 2, 1, 0, 3, 2};
        for (uint32_t i : order) indices.push_back(first + i);
      }
    }
  }
};

// A flat rectangle raised on a face: face-plane coordinates (u along
// `toward`, v across), both in [-0.5, 0.5] of the face.
struct FaceFrame {
  // Unit vectors at right angles to each other; AddRect scales them directly, so its numbers are
  // in cell units and do not shrink with the body.
  Vec3 n, u, v;
  float depth;  // of the face from the cell centre
};

void AddRect(MeshParts& parts, const FaceFrame& f, float u0, float u1, float v0, float v1,
             float height = 0.025f) {
  // The box stands on the face: its underside lies at depth and its top at depth + height, so the
  // centre is half the height further out.
  const Vec3 center = f.n * (f.depth + height * 0.5f) + f.u * ((u0 + u1) * 0.5f) + f.v * ((v0 + v1) * 0.5f);
  parts.AddBox(center, f.u * ((u1 - u0) * 0.5f), f.v * ((v1 - v0) * 0.5f), f.n * (height * 0.5f), parts.marks);
}

// Seven segments a to g of one digit in a box of width w, height h at (cu, cv):
// u is up the digit, v across it.
void AddDigit(MeshParts& parts, const FaceFrame& f, int digit, float cu, float cv, float w, float h) {
  static constexpr std::array<uint8_t, 10> kSegments = {0x3f, 0x06, 0x5b, 0x4f, 0x66,
                                                        0x6d, 0x7d, 0x07, 0x7f, 0x6f};
  // The digit must be 0 to 9, as it indexes the table unchecked; AddMark ensures this with % 10
  // and by clamping negatives.
  const uint8_t on = kSegments[static_cast<size_t>(digit)];
  const float t = w * 0.22f;  // stroke
  // Strokes are centred on the edges of the digit's box, so a digit reaches half a stroke beyond
  // it. With w = 0.3 the stroke is 0.066 and the digit is 0.366 wide overall.
  const float top = cu + h / 2, mid = cu, bottom = cu - h / 2;
  const float left = cv - w / 2, right = cv + w / 2;
  const auto horizontal = [&](float at) { AddRect(parts, f, at - t / 2, at + t / 2, left, right); };
  const auto vertical = [&](float lo, float hi, float side) {
    AddRect(parts, f, lo, hi, side - t / 2, side + t / 2);
  };
  if (on & 0x01) horizontal(top);
  if (on & 0x02) vertical(mid, top, right);
  if (on & 0x04) vertical(bottom, mid, right);
  if (on & 0x08) horizontal(bottom);
  if (on & 0x10) vertical(bottom, mid, left);
  if (on & 0x20) vertical(mid, top, left);
  if (on & 0x40) horizontal(mid);
}

void AddMark(MeshParts& parts, const LookMark& mark, float depth) {
  FaceFrame f;
  f.n = static_cast<Vec3>(mark.face);
  f.u = static_cast<Vec3>(mark.toward);
  // A direction along the face normal, or none at all, cannot orient the mark. The fallback is up,
  // or forward on the up and down faces, where up would itself lie along the normal.
  if (glm::dot(f.n, f.u) != 0 || mark.toward == UnitVector3Int::zero) {
    f.u = static_cast<Vec3>(mark.face == UnitVector3Int::up || mark.face == UnitVector3Int::down
                                ? UnitVector3Int::forward
                                : UnitVector3Int::up);
  }
  f.v = glm::cross(f.n, f.u);
  f.depth = depth;
  switch (mark.shape) {
    case LookMark::Shape::Arrow:
      AddRect(parts, f, -0.34f, 0.06f, -0.07f, 0.07f);
      for (int i = 0; i < 4; ++i) {  // the head, a stepped triangle
        // Each step is 0.07 long and 0.065 narrower per side: half-widths 0.26, 0.195, 0.13 and
        // 0.065, with the tip ending at u = 0.34, as far out as the tail at -0.34.
        const float w = 0.26f - 0.065f * static_cast<float>(i);
        AddRect(parts, f, 0.06f + 0.07f * static_cast<float>(i), 0.13f + 0.07f * static_cast<float>(i), -w, w);
      }
      break;
    case LookMark::Shape::Plate:
      AddRect(parts, f, -0.4f, 0.4f, -0.4f, 0.4f, 0.06f);
      break;
    case LookMark::Shape::Nozzle:
      AddRect(parts, f, -0.12f, 0.12f, -0.12f, 0.12f, 0.16f);
      break;
    case LookMark::Shape::Eye:
      AddRect(parts, f, -0.14f, 0.14f, -0.14f, 0.14f, 0.04f);
      break;
    case LookMark::Shape::Ring:
      AddRect(parts, f, 0.3f, 0.42f, -0.42f, 0.42f);
      AddRect(parts, f, -0.42f, -0.3f, -0.42f, 0.42f);
      // These two sides stop at 0.3 because the first two already fill the corners, so no
      // rectangles overlap.
      AddRect(parts, f, -0.3f, 0.3f, 0.3f, 0.42f);
      AddRect(parts, f, -0.3f, 0.3f, -0.42f, -0.3f);
      break;
    case LookMark::Shape::Spot:
      AddRect(parts, f, -0.16f, 0.16f, -0.16f, 0.16f, 0.02f);
      break;
    case LookMark::Shape::Bar:
      AddRect(parts, f, -0.38f, 0.38f, -0.09f, 0.09f, 0.02f);
      break;
    case LookMark::Shape::Digits:
      if (mark.number >= 10) {
        // Only the last two digits are shown: 123 gives 2 and 3. At this width the digits reach to
        // about 0.036 from the middle, which leaves a gap between them.
        AddDigit(parts, f, mark.number / 10 % 10, 0, -0.17f, 0.22f, 0.5f);
        AddDigit(parts, f, mark.number % 10, 0, 0.17f, 0.22f, 0.5f);
      } else {
        // Negative numbers show as 0, which keeps the table index valid.
        AddDigit(parts, f, std::max(mark.number, 0), 0, 0, 0.3f, 0.56f);
      }
      break;
    case LookMark::Shape::Cross:
      for (int i = -4; i <= 4; ++i) {  // two diagonals of small squares
        // The squares are 0.12 wide but only 0.085 apart, so neighbours overlap and each diagonal
        // is unbroken, reaching 0.4 at i = 4.
        const float s = 0.085f * static_cast<float>(i);
        AddRect(parts, f, s - 0.06f, s + 0.06f, s - 0.06f, s + 0.06f);
        AddRect(parts, f, s - 0.06f, s + 0.06f, -s - 0.06f, -s + 0.06f);
      }
      break;
    case LookMark::Shape::Turn:
      // Three sides of a square and a head: a quarter turn towards +v.
      AddRect(parts, f, -0.3f, -0.18f, -0.3f, 0.3f);
      AddRect(parts, f, -0.3f, 0.3f, -0.3f, -0.18f);
      AddRect(parts, f, 0.18f, 0.3f, -0.3f, 0.1f);
      AddRect(parts, f, 0.08f, 0.4f, 0.1f, 0.18f);
      AddRect(parts, f, 0.14f, 0.34f, 0.18f, 0.26f);
      break;
  }
}

}  // namespace

std::shared_ptr<Mesh> BuildLookMesh(const LookShape& shape) {
  MeshParts parts;
  const Vec3 h = shape.body_size * 0.5f;
  parts.AddBox(shape.body_offset, Vec3(h.x, 0, 0), Vec3(0, h.y, 0), Vec3(0, 0, h.z), parts.body);
  for (const LookMark& mark : shape.marks) {
    const Vec3 n = static_cast<Vec3>(mark.face);
    // Half the body's size along the normal plus its shift that way. A body 0.8 high shifted up by
    // 0.1 has its up face at 0.5 and its down face at 0.3. Sideways shifts are not followed: marks
    // stay centred on the cell's axis.
    const float depth = glm::dot(glm::abs(n), h) + glm::dot(n, shape.body_offset);
    AddMark(parts, mark, depth);
  }
  auto mesh = std::make_shared<Mesh>();
  mesh->SetVertices(std::move(parts.vertices));
  mesh->SetNormals(std::move(parts.normals));
  mesh->SetUvs(std::move(parts.uvs));
  mesh->SetIndices(std::move(parts.body), Topology::Triangles, 0);
  // Set even when there are no marks, so the submesh numbering does not depend on the shape.
  mesh->SetIndices(std::move(parts.marks), Topology::Triangles, 1);
  return mesh;
}

LookShape ProductLookShape(const ProductLook& look) {
  LookShape shape;
  // The faces lie 0.4 from the centre, so the longest product mark, the bar reaching 0.38, stays
  // within its face.
  shape.body_size = Vec3(0.8f);
  for (const ProductMark& m : look.marks) {
    LookMark mark;
    mark.face = m.face;
    mark.toward = m.toward;
    switch (m.pattern) {
      case ProductMark::Pattern::Dot: mark.shape = LookMark::Shape::Spot; break;
      case ProductMark::Pattern::Bar: mark.shape = LookMark::Shape::Bar; break;
      case ProductMark::Pattern::Arrow: mark.shape = LookMark::Shape::Arrow; break;
    }
    shape.marks.push_back(mark);
  }
  return shape;
}

LookMark::Shape MarkShapeNamed(const std::string& name) {
  using S = LookMark::Shape;
  static const std::array<std::pair<const char*, S>, 10> kNames = {{
      {"arrow", S::Arrow}, {"plate", S::Plate}, {"nozzle", S::Nozzle}, {"eye", S::Eye},
      {"ring", S::Ring}, {"spot", S::Spot}, {"bar", S::Bar}, {"digits", S::Digits},
      {"cross", S::Cross}, {"turn", S::Turn}}};
  // The match is exact and case-sensitive; an unknown name throws instead of falling back to some
  // shape.
  for (const auto& [n, s] : kNames) {
    if (name == n) return s;
  }
  throw std::invalid_argument("unknown mark shape \"" + name + "\"");
}

UnitVector3Int DirectionNamed(const std::string& name) {
  static const std::array<std::pair<const char*, UnitVector3Int>, 6> kNames = {{
      {"right", UnitVector3Int::right}, {"left", UnitVector3Int::left}, {"up", UnitVector3Int::up},
      {"down", UnitVector3Int::down}, {"forward", UnitVector3Int::forward}, {"back", UnitVector3Int::back}}};
  // Only the six axis directions have names, so the zero direction that AddMark accepts for toward
  // cannot come from here.
  for (const auto& [n, d] : kNames) {
    if (name == n) return d;
  }
  throw std::invalid_argument("unknown direction \"" + name + "\"");
}

}  // namespace quillmar
