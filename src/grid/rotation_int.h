#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "grid/int3.h"
#include "grid/math.h"
#include "grid/unit_vector3_int.h"
#include "grid/vector3_int_ex.h"

namespace quillmar {

// Raised for a rotation code that is not one of the 24 rotations of the cube.
class InvalidRotationError : public std::runtime_error {
 public:
  explicit InvalidRotationError(int code)
      : std::runtime_error("invalid rotation code " + std::to_string(code)) {}
};

namespace detail {
// A code is valid when its forward and right parts are perpendicular unit
// directions.
constexpr std::array<bool, 64> BuildValidRotationTable() {
  std::array<bool, 64> valid{};
  for (int c = 0; c < 64; ++c) {
    if (c <= 15 || c % 8 <= 1) continue;
    const auto f = UnitVector3Int::FromByte(static_cast<uint8_t>(c / 8));
    const auto r = UnitVector3Int::FromByte(static_cast<uint8_t>(c % 8));
    valid[c] = static_cast<bool>(UnitVector3Int::Cross(f, r));
  }
  return valid;
}
}  // namespace detail

// One of the 24 rotations that carry the grid onto itself: where a block's
// own forward, right and up axes point. Its byte code is forward * 8 + right;
// the identity is 50.
class RotationInt {
 public:
  static const RotationInt identity;

  // The default value (all axes zero) is not a valid rotation.
  constexpr RotationInt() = default;
  // Not validated: parallel arguments give up = zero, an invalid value.
  constexpr RotationInt(UnitVector3Int in_forward, UnitVector3Int in_right)
      : _forward(in_forward), _right(in_right), _up(UnitVector3Int::Cross(in_forward, in_right)) {}

  constexpr UnitVector3Int forward() const { return _forward; }
  constexpr UnitVector3Int right() const { return _right; }
  constexpr UnitVector3Int up() const { return _up; }
  constexpr UnitVector3Int back() const { return -_forward; }
  constexpr UnitVector3Int left() const { return -_right; }
  constexpr UnitVector3Int down() const { return -_up; }

  // Equal when forward and right are equal; up follows from them.
  friend constexpr bool operator==(RotationInt a, RotationInt b) {
    return a._forward == b._forward && a._right == b._right;
  }
  constexpr bool Equals(RotationInt other) const { return *this == other; }
  constexpr int GetHashCode() const { return (_forward.ToByte() << 3) | _right.ToByte(); }

  // "<forward,right>" for the identity.
  std::string ToString() const;

  constexpr uint8_t ToByte() const {
    return static_cast<uint8_t>(_forward.ToByte() * 8 + _right.ToByte());
  }
  // Fails with InvalidRotationError unless b is one of the 24 valid codes.
  static RotationInt FromByte(int b);
  static constexpr bool ByteValid(int b) { return b >= 0 && b < 64 && kValid[b]; }

  // The unit quaternion of the rotation; fails for an invalid value.
  operator Quat() const;
  // The valid rotation nearest to q (ties to the lowest code); fails for NaN.
  static RotationInt RoundToInt(Quat q);

  static RotationInt Inverse(RotationInt q);
  // The rotation that applies q2 first, then q1.
  friend RotationInt operator*(RotationInt q1, RotationInt q2);
  // v turned by q: v.x * right + v.y * up + v.z * forward.
  friend Int3 operator*(RotationInt q, Int3 v);
  friend UnitVector3Int operator*(RotationInt q, UnitVector3Int u);

  // The code tables, exposed for tests: code of the inverse, code of a * b
  // (index a * 64 + b), 0 where a code is invalid.
  static const std::array<uint8_t, 64>& InverseTable();
  static const std::array<uint8_t, 4096>& ProductTable();

 private:
  static constexpr std::array<bool, 64> kValid = detail::BuildValidRotationTable();

  UnitVector3Int _forward;
  UnitVector3Int _right;
  UnitVector3Int _up;
};

inline constexpr RotationInt RotationInt::identity{UnitVector3Int::forward, UnitVector3Int::right};

}  // namespace quillmar
