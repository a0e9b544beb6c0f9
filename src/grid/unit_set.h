#pragma once

#include <cstdint>
#include <string>

#include "grid/unit_vector3_int.h"

namespace quillmar {

// A set of directions: bit n is set when the direction of code n is a member.
class UnitSet {
 public:
  static constexpr int32_t ALL = 252;  // bits 2 to 7: the six unit directions
  static const UnitSet all;

  constexpr UnitSet() = default;
  constexpr explicit UnitSet(UnitVector3Int singleton) : _set(1 << singleton.ToByte()) {}

  // The unit directions not in the set; bits 0 and 1 are kept as they were.
  constexpr UnitSet Inverse() const { return FromBits(_set ^ ALL); }
  constexpr bool Contains(UnitVector3Int key) const { return (_set >> key.ToByte()) & 1; }
  friend constexpr UnitSet operator|(UnitSet a, UnitSet b) { return FromBits(a._set | b._set); }
  constexpr bool Multiple() const { return (_set & (_set - 1)) != 0; }
  friend constexpr bool operator==(UnitSet a, UnitSet b) { return a._set == b._set; }

  constexpr int32_t bits() const { return _set; }
  static constexpr UnitSet FromBits(int32_t bits) {
    UnitSet s;
    s._set = bits;
    return s;
  }

  // "UnitSet(right,up)": members in neighbour-walk order; bit 0 is never listed.
  std::string ToString() const;

 private:
  int32_t _set = 0;
};

inline constexpr UnitSet UnitSet::all = UnitSet::FromBits(UnitSet::ALL);

}  // namespace quillmar
