#pragma once

// The small records a geometry carries for the display and the sound.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "grid/int3.h"
#include "grid/math.h"
#include "grid/rotation_int.h"
#include "grid/unit_vector3_int.h"

namespace quillmar {

// Sound effects of a step, by index into FX_NAMES.
enum class Fx : uint8_t {
  Weld = 0,
  Laser = 1,
  Push = 2,
  Retract = 3,
  PusherStop = 4,
  Eviscerate = 5,
  IncorrectOutput = 6,
  Output = 7,
  Rotate = 8,
  _Count = 9,
};

// The names the display plays the effects by.
inline constexpr std::array<std::string_view, static_cast<size_t>(Fx::_Count)> FX_NAMES = {
    "Fx Weld",   "Fx Laser",     "Fx Push",             "Fx Retract", "Fx Pusher Stop",
    "Fx Eviscerate", "Fx Incorrect Output", "Fx Output", "Fx Rotate"};

// Line segments in drawable form: each segment is a quad of zero width whose
// vertices carry the segment's direction and a signed side/end value that
// the line material widens on screen. Empty lists for an empty mesh.
struct LineMesh {
  LineMesh() = default;
  // Segments from vertices[indices[i]] to vertices[indices[i + 1]], i even.
  LineMesh(const std::vector<Vec3>& vertices, const std::vector<int>& indices);

  bool NonEmpty() const { return !l_vertices.empty(); }

  std::vector<Vec3> l_vertices;
  std::vector<Vec4> l_uvs;
  std::vector<int> l_triangles;
};

// A group that turned during a step: about which cell, and by what rotation.
struct GroupRotationInfo {
  Int3 center;
  RotationInt rotation;
  Mat4 rendering_matrix{1.0f};  // filled by the display
};

// A face of a cell: a weld seam from position towards direction.
struct Surface3Int {
  Int3 position;
  UnitVector3Int direction;
  friend bool operator==(const Surface3Int&, const Surface3Int&) = default;
};

struct SoundEffect {
  Vec3 position{0.0f};
  Fx sound_name = Fx::Weld;
};

}  // namespace quillmar
