/*
 * Does the maths of the cube rotations through tables indexed by byte code. The first call to
 * Tables() builds them: axes give quaternions, and inverses and products are found by rounding
 * quaternion results back to the nearest valid code. Later calls turn their operands into codes,
 * check them and look the answer up, so no rounding error builds up over chains of products.
 * Turning a vector goes through the inverse table and integer dot products.
 */
#include "grid/rotation_int.h"

#include <cmath>

namespace quillmar {
namespace {

struct RotationTables {
  std::array<std::optional<RotationInt>, 64> rotations;
  std::array<std::optional<Quat>, 64> quaternions;
  std::array<uint8_t, 64> inverses{};
  std::array<uint8_t, 4096> products{};
};

// The look rotation turning +z onto forward and +y onto up: the matrix whose
// columns are right, up, forward.
Quat LookQuaternion(RotationInt r) {
  const glm::mat3 m(static_cast<Vec3>(r.right()), static_cast<Vec3>(r.up()),
                    static_cast<Vec3>(r.forward()));
  return glm::normalize(glm::quat_cast(m));
}

// Compares by the absolute dot product, because q and -q are the same rotation. The strict > keeps
// the lowest code on a tie. With NaN no comparison succeeds, so 255 comes back and FromByte
// rejects it.
uint8_t NearestCode(const RotationTables& t, Quat q) {
  int best_code = 255;
  float best = -1.0f;
  for (int c = 0; c < 64; ++c) {
    if (!t.quaternions[c]) continue;
    const Quat p = *t.quaternions[c];
    const float f = std::fabs(q.x * p.x + q.y * p.y + q.z * p.z + q.w * p.w);
    if (f > best) {
      best = f;
      best_code = c;
    }
  }
  return static_cast<uint8_t>(best_code);
}

// Hamilton product, written out so that the table does not depend on the
// maths library's operator conventions.
Quat Hamilton(Quat a, Quat b) {
  Quat r;
  r.x = a.y * b.z + a.w * b.x + a.x * b.w - a.z * b.y;
  r.y = a.z * b.x + a.w * b.y + a.y * b.w - a.x * b.z;
  r.z = a.x * b.y + a.w * b.z + a.z * b.w - a.y * b.x;
  r.w = a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z;
  return r;
}

RotationTables BuildTables() {
  RotationTables t;
  for (int c = 0; c < 64; ++c) {
    if (!RotationInt::ByteValid(c)) continue;
    // Built from the two directions, not by FromByte, which would call Tables() again while its
    // static is still being initialised.
    t.rotations[c] = RotationInt(UnitVector3Int::FromByte(static_cast<uint8_t>(c / 8)),
                                 UnitVector3Int::FromByte(static_cast<uint8_t>(c % 8)));
  }
  for (int c = 0; c < 64; ++c) {
    if (t.rotations[c]) t.quaternions[c] = LookQuaternion(*t.rotations[c]);
  }
  // The conjugate of a unit quaternion is its inverse. This search needs the quaternions of all
  // codes, so the loop above must have finished.
  for (int c = 0; c < 64; ++c) {
    if (t.quaternions[c]) t.inverses[c] = NearestCode(t, glm::conjugate(*t.quaternions[c]));
  }
  for (int a = 0; a < 64; ++a) {
    if (!t.quaternions[a]) continue;
    for (int b = 0; b < 64; ++b) {
      if (!t.quaternions[b]) continue;
      t.products[a * 64 + b] = NearestCode(t, Hamilton(*t.quaternions[a], *t.quaternions[b]));
    }
  }
  return t;
}

const RotationTables& Tables() {
  static const RotationTables tables = BuildTables();
  return tables;
}

}  // namespace

std::string RotationInt::ToString() const {
  return "<" + std::string(_forward.ToString()) + "," + std::string(_right.ToString()) + ">";
}

RotationInt RotationInt::FromByte(int b) {
  if (!ByteValid(b)) throw InvalidRotationError(b);
  return *Tables().rotations[b];
}

RotationInt::operator Quat() const {
  const int code = ToByte();
  if (_up == UnitVector3Int::zero || !ByteValid(code)) throw InvalidRotationError(code);
  return *Tables().quaternions[code];
}

RotationInt RotationInt::RoundToInt(Quat q) { return FromByte(NearestCode(Tables(), q)); }

RotationInt RotationInt::Inverse(RotationInt q) {
  const int code = q.ToByte();
  if (!ByteValid(code)) throw InvalidRotationError(code);
  return FromByte(Tables().inverses[code]);
}

RotationInt operator*(RotationInt q1, RotationInt q2) {
  const int a = q1.ToByte();
  const int b = q2.ToByte();
  if (!RotationInt::ByteValid(a)) throw InvalidRotationError(a);
  if (!RotationInt::ByteValid(b)) throw InvalidRotationError(b);
  return RotationInt::FromByte(Tables().products[a * 64 + b]);
}

// Each component of the result is v dotted with an axis of the inverse, since the inverse's
// columns are the rows of q. With forward = right and right = back, the inverse has right =
// forward, up = up and forward = left, so (1, 2, 3) becomes (3, 2, -1).
Int3 operator*(RotationInt q, Int3 v) {
  const RotationInt inv = RotationInt::Inverse(q);
  return {Vector3IntEx::Dot(v, inv.right()), Vector3IntEx::Dot(v, inv.up()),
          Vector3IntEx::Dot(v, inv.forward())};
}

// A turned unit direction has one non-zero dot product, so the Int3 constructor finds its code;
// zero stays zero.
UnitVector3Int operator*(RotationInt q, UnitVector3Int u) {
  const RotationInt inv = RotationInt::Inverse(q);
  return UnitVector3Int(Int3{UnitVector3Int::Dot(u, inv.right()), UnitVector3Int::Dot(u, inv.up()),
                             UnitVector3Int::Dot(u, inv.forward())});
}

const std::array<uint8_t, 64>& RotationInt::InverseTable() { return Tables().inverses; }
const std::array<uint8_t, 4096>& RotationInt::ProductTable() { return Tables().products; }

}  // namespace quillmar
