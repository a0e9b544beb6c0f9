/*
 * Holds an axis direction as a one-byte code and does its maths on the code: negation flips a bit,
 * and the dot product compares codes. Cross products come from a table computed at compile time,
 * which turns codes into vectors, multiplies them and classifies the result with the Int3
 * constructor. That constructor and BuildCrossTable must therefore be defined above kCross. The
 * code also indexes the vector and name tables, so it has to stay within 0 to 7.
 */
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "grid/int3.h"
#include "grid/int_ex.h"
#include "grid/math.h"

namespace quillmar {

// One of the six axis directions, or zero, in one byte. The codes are stored
// inside rotation codes and are bit positions of UnitSet; opposite directions
// differ only in the lowest bit.
class UnitVector3Int {
 public:
  // Only declared here, because the class is still incomplete at this point; the constexpr
  // definitions follow the class.
  static const UnitVector3Int zero;
  static const UnitVector3Int right;
  static const UnitVector3Int left;
  static const UnitVector3Int up;
  static const UnitVector3Int down;
  static const UnitVector3Int forward;
  static const UnitVector3Int back;

  // The six unit directions in the order every neighbour walk uses.
  static const std::array<UnitVector3Int, 6> steps;

  constexpr UnitVector3Int() = default;

  // Zero unless v is exactly one unit step along an axis.
  constexpr explicit UnitVector3Int(Int3 v);

  constexpr operator Int3() const { return kArrayInt[_dir]; }
  explicit operator Vec3() const {
    const Int3 v = kArrayInt[_dir];
    return Vec3(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z));
  }
  constexpr explicit operator bool() const { return _dir != 0; }

  friend constexpr bool operator==(UnitVector3Int a, UnitVector3Int b) { return a._dir == b._dir; }
  constexpr bool Equals(UnitVector3Int other) const { return _dir == other._dir; }
  constexpr int GetHashCode() const { return _dir; }

  // Flipping the lowest bit swaps a pair, as in forward 6 to back 7. Zero is handled apart because
  // 0 ^ 1 would give code 1, which is no direction.
  constexpr UnitVector3Int operator-() const {
    return _dir == 0 ? UnitVector3Int() : FromByte(static_cast<uint8_t>(_dir ^ 1));
  }

  static constexpr UnitVector3Int Cross(UnitVector3Int u1, UnitVector3Int u2);
  // Zero is tested first, so that zero with zero gives 0 and not the 1 of two equal directions.
  static constexpr int Dot(UnitVector3Int u1, UnitVector3Int u2) {
    if (u1._dir == 0) return 0;
    if (u1 == u2) return 1;
    if (u2 == -u1) return -1;
    return 0;
  }
  // The unit direction nearest to v; ties go to x, then z, then y.
  static constexpr UnitVector3Int Closest(Int3 v);

  std::string_view ToString() const { return kStrings[_dir]; }

  constexpr uint8_t ToByte() const { return _dir; }
  // No validation: callers pass codes 0 to 7 only.
  static constexpr UnitVector3Int FromByte(uint8_t b) {
    UnitVector3Int u;
    u._dir = b;
    return u;
  }

 private:
  // Indexed by code, in the same order as kStrings. Even codes from 2 up are the positive
  // directions, and the odd code after each is its opposite.
  static constexpr std::array<Int3, 8> kArrayInt = {
      Int3{0, 0, 0}, Int3{0, 0, 0}, Int3{1, 0, 0},  Int3{-1, 0, 0},
      Int3{0, 1, 0}, Int3{0, -1, 0}, Int3{0, 0, 1}, Int3{0, 0, -1}};
  static constexpr std::array<std::string_view, 8> kStrings = {
      "zero", "INVALID1", "right", "left", "up", "down", "forward", "back"};
  static constexpr std::array<uint8_t, 64> BuildCrossTable();
  // Code of the cross product of a and b at index a * 8 + b.
  static const std::array<uint8_t, 64> kCross;

  uint8_t _dir = 0;
};

inline constexpr UnitVector3Int UnitVector3Int::zero = UnitVector3Int::FromByte(0);
inline constexpr UnitVector3Int UnitVector3Int::right = UnitVector3Int::FromByte(2);
inline constexpr UnitVector3Int UnitVector3Int::left = UnitVector3Int::FromByte(3);
inline constexpr UnitVector3Int UnitVector3Int::up = UnitVector3Int::FromByte(4);
inline constexpr UnitVector3Int UnitVector3Int::down = UnitVector3Int::FromByte(5);
inline constexpr UnitVector3Int UnitVector3Int::forward = UnitVector3Int::FromByte(6);
inline constexpr UnitVector3Int UnitVector3Int::back = UnitVector3Int::FromByte(7);
inline constexpr std::array<UnitVector3Int, 6> UnitVector3Int::steps = {
    UnitVector3Int::right, UnitVector3Int::left,    UnitVector3Int::up,
    UnitVector3Int::down,  UnitVector3Int::forward, UnitVector3Int::back};

constexpr UnitVector3Int::UnitVector3Int(Int3 v) {
  // Just one component may be non-zero, so the sum equals that component; (1, -1, 1) also sums to
  // 1 but fails the count. The sum is evaluated only after the count passes, so it cannot
  // overflow.
  const bool unit = (v.x != 0) + (v.y != 0) + (v.z != 0) == 1 &&
                    IntEx::AbsoluteValue(v.x + v.y + v.z) == 1;
  if (!unit) return;
  if (v.x != 0) {
    _dir = v.x > 0 ? 2 : 3;
  } else if (v.y != 0) {
    _dir = v.y > 0 ? 4 : 5;
  } else {
    _dir = v.z > 0 ? 6 : 7;
  }
}

constexpr std::array<uint8_t, 64> UnitVector3Int::BuildCrossTable() {
  std::array<uint8_t, 64> table{};
  for (int a = 0; a < 8; ++a) {
    for (int b = 0; b < 8; ++b) {
      const Int3 v1 = kArrayInt[a];
      const Int3 v2 = kArrayInt[b];
      const Int3 c{v1.y * v2.z - v1.z * v2.y, v1.z * v2.x - v1.x * v2.z,
                   v1.x * v2.y - v1.y * v2.x};
      // Parallel or zero operands give a zero vector, hence code 0. For forward and right, index 6
      // * 8 + 2 = 50 holds 4, which is up.
      table[a * 8 + b] = UnitVector3Int(c).ToByte();
    }
  }
  return table;
}

inline constexpr std::array<uint8_t, 64> UnitVector3Int::kCross = UnitVector3Int::BuildCrossTable();

constexpr UnitVector3Int UnitVector3Int::Cross(UnitVector3Int u1, UnitVector3Int u2) {
  return FromByte(kCross[u1._dir * 8 + u2._dir]);
}

constexpr UnitVector3Int UnitVector3Int::Closest(Int3 v) {
  // Without this, zero would count as a tie won by x and come back as left.
  if (v == Int3{}) return zero;
  const int32_t ax = IntEx::AbsoluteValue(v.x);
  const int32_t ay = IntEx::AbsoluteValue(v.y);
  const int32_t az = IntEx::AbsoluteValue(v.z);
  // The >= tests and their order settle ties: (2, -3, 3) fails here, then z wins over y and the
  // result is forward.
  if (ax >= ay && ax >= az) return v.x >= 1 ? right : left;
  if (az >= ay) return v.z >= 1 ? forward : back;
  return v.y >= 1 ? up : down;
}

}  // namespace quillmar
