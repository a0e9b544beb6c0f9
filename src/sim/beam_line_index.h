#pragma once

// Cells sorted by the straight line they stand on, so that a beam finds the
// first stopping cell ahead of it with a binary search instead of visiting
// every empty cell up to the edge of the model's bounds (one block placed far
// away would otherwise make every beam walk a long way each step).

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "grid/int3.h"
#include "grid/unit_vector3_int.h"

namespace quillmar {

class BeamLineIndex {
 public:
  // Forgets every cell.
  void Clear() {
    for (Axis& axis : axes_) {
      axis.entries.clear();
      axis.built = false;
    }
    cells_.clear();
  }
  // Adds a candidate cell; a cell may be added more than once.
  void Add(Int3 cell) { cells_.push_back(cell); }

  // The smallest k in [k_from, k_to] for which origin + k * f is a candidate
  // cell and stops(cell) is true. Every cell that stops a beam must have been
  // added; f is a unit direction.
  template <class Stops>
  std::optional<int32_t> FirstAhead(Int3 origin, UnitVector3Int f, int32_t k_from, int32_t k_to,
                                    Stops&& stops) {
    if (k_from > k_to) return std::nullopt;
    const int axis_index = AxisOf(f);
    Axis& axis = axes_[static_cast<size_t>(axis_index)];
    if (!axis.built) Build(axis_index);
    const uint64_t line = LineKey(axis_index, origin);
    const int32_t t = Along(axis_index, origin);
    const std::vector<Entry>& entries = axis.entries;
    const Int3 step = static_cast<Int3>(f);

    if (Ascending(f)) {
      auto it = std::lower_bound(entries.begin(), entries.end(), Entry{line, t + k_from});
      for (; it != entries.end() && it->first == line && it->second <= t + k_to; ++it) {
        const int32_t k = it->second - t;
        if (stops(origin + step * k)) return k;
      }
      return std::nullopt;
    }
    auto it = std::upper_bound(entries.begin(), entries.end(), Entry{line, t - k_from});
    while (it != entries.begin()) {
      --it;
      if (it->first != line || it->second < t - k_to) break;
      const int32_t k = t - it->second;
      if (stops(origin + step * k)) return k;
    }
    return std::nullopt;
  }

 private:
  // (line of the cell, coordinate of the cell along the line)
  using Entry = std::pair<uint64_t, int32_t>;
  struct Axis {
    std::vector<Entry> entries;
    bool built = false;
  };

  static int AxisOf(UnitVector3Int f) { return (f.ToByte() - 2) / 2; }  // 0 x, 1 y, 2 z
  static bool Ascending(UnitVector3Int f) { return (f.ToByte() & 1) == 0; }
  static uint64_t Pack(int32_t a, int32_t b) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(a)) << 32) | static_cast<uint32_t>(b);
  }
  static uint64_t LineKey(int axis, Int3 c) {
    switch (axis) {
      case 0:
        return Pack(c.y, c.z);
      case 1:
        return Pack(c.x, c.z);
      default:
        return Pack(c.x, c.y);
    }
  }
  static int32_t Along(int axis, Int3 c) { return axis == 0 ? c.x : axis == 1 ? c.y : c.z; }

  void Build(int axis_index) {
    Axis& axis = axes_[static_cast<size_t>(axis_index)];
    axis.entries.reserve(cells_.size());
    for (const Int3 cell : cells_) {
      axis.entries.emplace_back(LineKey(axis_index, cell), Along(axis_index, cell));
    }
    std::sort(axis.entries.begin(), axis.entries.end());
    axis.entries.erase(std::unique(axis.entries.begin(), axis.entries.end()), axis.entries.end());
    axis.built = true;
  }

  std::vector<Int3> cells_;
  std::array<Axis, 3> axes_;
};

}  // namespace quillmar
