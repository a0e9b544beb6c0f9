/*
 * Walks the cells of a box and provides wrapping products on grid vectors. CellBox supplies begin
 * and end for a range-based for loop; its iterator carries both corners and makes each cell as it
 * goes, so nothing is stored per cell. The dot product with a direction picks a component by code
 * instead of multiplying.
 */
#pragma once

#include <cstdint>
#include <iterator>

#include "grid/int3.h"
#include "grid/unit_vector3_int.h"

namespace quillmar {

// Every cell of a box, corners included: z outermost, then y, then x fastest.
// Empty when any component of the max is below the min.
class CellBox {
 public:
  class Iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = Int3;
    using difference_type = std::ptrdiff_t;
    using pointer = const Int3*;
    using reference = Int3;

    constexpr Iterator() = default;
    constexpr Iterator(Int3 min, Int3 max, Int3 current, bool done)
        : min_(min), max_(max), current_(current), done_(done) {}
    constexpr Int3 operator*() const { return current_; }
    // Advances like an odometer: x runs to its max, then resets as y steps, and likewise for z.
    // From (0, 0, 0) to (1, 1, 0) the order is (0, 0, 0), (1, 0, 0), (0, 1, 0), (1, 1, 0).
    // Comparing before each increment keeps a max of the largest int32_t from overflowing.
    constexpr Iterator& operator++() {
      if (current_.x < max_.x) {
        ++current_.x;
      } else if (current_.y < max_.y) {
        current_.x = min_.x;
        ++current_.y;
      } else if (current_.z < max_.z) {
        current_.x = min_.x;
        current_.y = min_.y;
        ++current_.z;
      } else {
        done_ = true;
      }
      return *this;
    }
    constexpr void operator++(int) { ++*this; }
    // Finished iterators are equal whatever cell they hold, so end() need not know where the walk
    // stops.
    friend constexpr bool operator==(const Iterator& a, const Iterator& b) {
      return a.done_ == b.done_ && (a.done_ || a.current_ == b.current_);
    }

   private:
    Int3 min_, max_, current_;
    bool done_ = true;
  };

  constexpr CellBox(Int3 min, Int3 max) : min_(min), max_(max) {}
  constexpr Iterator begin() const {
    const bool empty = max_.x < min_.x || max_.y < min_.y || max_.z < min_.z;
    return Iterator(min_, max_, min_, empty);
  }
  constexpr Iterator end() const { return Iterator(min_, max_, max_, true); }

 private:
  Int3 min_, max_;
};

// Static functions on grid vectors; arithmetic wraps as signed 32-bit.
struct Vector3IntEx {
  static constexpr int32_t Dot(Int3 v1, Int3 v2) {
    using namespace wrapping;
    return Add(Add(Mul(v1.x, v2.x), Mul(v1.y, v2.y)), Mul(v1.z, v2.z));
  }
  // The signed component of v1 along u2; zero for the zero direction.
  static constexpr int32_t Dot(Int3 v1, UnitVector3Int u2) {
    // The cases are the UnitVector3Int codes and must change with them.
    switch (u2.ToByte()) {
      case 2: return v1.x;
      case 3: return wrapping::Neg(v1.x);
      case 4: return v1.y;
      case 5: return wrapping::Neg(v1.y);
      case 6: return v1.z;
      case 7: return wrapping::Neg(v1.z);
      default: return 0;
    }
  }
  static constexpr Int3 Cross(Int3 v1, Int3 v2) {
    using namespace wrapping;
    return {Sub(Mul(v1.y, v2.z), Mul(v1.z, v2.y)), Sub(Mul(v1.z, v2.x), Mul(v1.x, v2.z)),
            Sub(Mul(v1.x, v2.y), Mul(v1.y, v2.x))};
  }
  static constexpr CellBox BetweenMinMax(Int3 vmin, Int3 vmax) { return CellBox(vmin, vmax); }
  // Both corners count as inside; nothing is between when a max component is below its min.
  static constexpr bool IsBetweenMinMax(Int3 v, Int3 vmin, Int3 vmax) {
    return vmin.x <= v.x && v.x <= vmax.x && vmin.y <= v.y && v.y <= vmax.y && vmin.z <= v.z &&
           v.z <= vmax.z;
  }
};

}  // namespace quillmar
