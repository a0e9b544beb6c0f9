#pragma once

// A cell map for the step's own tables: a dense array over the model's box
// (where every fixed block and all of cycle zero lies) and a hash map for the
// cells outside it, which products reach only by leaving the factory. At
// 100,000 blocks the hash maps outgrew the cache and every look-up missed it;
// the dense array keeps neighbouring cells together, so the look-ups of one
// machine and its products share their cache lines.

#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "grid/int3.h"
#include "sim/cell_map.h"

namespace quillmar {

// Memory for dense tables, kept by each thread from one step to the next: the
// megabytes of a large factory's tables, given back to the heap after each
// step, came back as fresh pages that had to be faulted in again.
class DenseTableMemory {
 public:
  explicit DenseTableMemory(size_t bytes);
  ~DenseTableMemory();
  DenseTableMemory(const DenseTableMemory&) = delete;
  DenseTableMemory& operator=(const DenseTableMemory&) = delete;

  void* data() const { return buffer_.get(); }

 private:
  struct Free {
    void operator()(std::byte* memory) const;
  };
  using Memory = std::unique_ptr<std::byte[], Free>;
  struct Buffer {
    Memory memory;
    size_t bytes = 0;
  };
  static std::vector<Buffer>& FreeBuffers();
  static Memory Allocate(size_t& bytes);

  Memory buffer_;
  size_t bytes_ = 0;
};

// Maps a cell to a pointer V, as CellMap does (the same errors, no order of
// iteration). Cells are compared as CellMap's packed keys compare them.
template <class V>
class CellTable {
  static_assert(std::is_pointer_v<V>);

 public:
  // A dense array covers min..max when that box is small enough beside the
  // number of cells expected; otherwise every cell goes to the hash map.
  void Cover(Int3 min, Int3 max, size_t expected_cells) {
    const uint64_t sx = Side(min.x, max.x), sy = Side(min.y, max.y), sz = Side(min.z, max.z);
    const uint64_t volume = sx * sy * sz;
    if (volume == 0 || volume > kMaxDenseCells || volume > 32 * expected_cells + 4096) {
      hashed_.Reserve(expected_cells);
      return;
    }
    min_ = Canonical(min);
    size_x_ = static_cast<uint32_t>(sx);
    size_y_ = static_cast<uint32_t>(sy);
    size_z_ = static_cast<uint32_t>(sz);
    const size_t bit_words = (volume + 63) / 64;
    memory_ = std::make_unique<DenseTableMemory>(bit_words * sizeof(uint64_t) +
                                                 volume * sizeof(V));
    present_ = static_cast<uint64_t*>(memory_->data());
    std::memset(present_, 0, bit_words * sizeof(uint64_t));
    values_ = reinterpret_cast<V*>(present_ + bit_words);
  }
  void Reserve(size_t n) { hashed_.Reserve(n); }

  bool Contains(Int3 cell) const {
    const size_t i = Index(cell);
    if (i == kOutside) return hashed_.Contains(cell);
    return Present(i);
  }
  V* Find(Int3 cell) {
    const size_t i = Index(cell);
    if (i == kOutside) return hashed_.Find(cell);
    return Present(i) ? &values_[i] : nullptr;
  }
  const V* Find(Int3 cell) const { return const_cast<CellTable*>(this)->Find(cell); }
  // The value of a key that must be present.
  const V& At(Int3 cell) const {
    const V* value = Find(cell);
    if (value == nullptr) throw KeyNotFoundError(cell);
    return *value;
  }
  // Fails with DuplicateKeyError when the cell is already a key.
  void Add(Int3 cell, V value) {
    const size_t i = Index(cell);
    if (i == kOutside) return hashed_.Add(cell, value);
    if (Present(i)) throw DuplicateKeyError(cell);
    Mark(i);
    values_[i] = value;
  }
  // Adds or overwrites.
  void Set(Int3 cell, V value) {
    const size_t i = Index(cell);
    if (i == kOutside) return hashed_.Set(cell, value);
    Mark(i);
    values_[i] = value;
  }
  bool Erase(Int3 cell) {
    const size_t i = Index(cell);
    if (i == kOutside) return hashed_.Erase(cell);
    if (!Present(i)) return false;
    present_[i / 64] &= ~(uint64_t{1} << (i % 64));
    return true;
  }

 private:
  static constexpr size_t kOutside = ~size_t{0};
  static constexpr uint64_t kMaxDenseCells = uint64_t{1} << 23;

  static uint64_t Side(int32_t lo, int32_t hi) {
    return hi < lo ? 0 : static_cast<uint64_t>(int64_t{hi} - lo + 1);
  }
  // Cells whose packed keys are equal are one cell, as in CellMap: each
  // coordinate counts by its low 21 bits, read as signed.
  static int32_t Canonical(int32_t c) {
    return static_cast<int32_t>(static_cast<uint32_t>(c) << 11) >> 11;
  }
  static Int3 Canonical(Int3 c) { return {Canonical(c.x), Canonical(c.y), Canonical(c.z)}; }

  // Ordered x, y, z from fastest to slowest: a line of belts along x and
  // the products on it take a few cache lines.
  size_t Index(Int3 cell) const {
    const auto dx = static_cast<uint32_t>(Canonical(cell.x) - min_.x);
    const auto dy = static_cast<uint32_t>(Canonical(cell.y) - min_.y);
    const auto dz = static_cast<uint32_t>(Canonical(cell.z) - min_.z);
    if (dx >= size_x_ || dy >= size_y_ || dz >= size_z_) return kOutside;
    return (static_cast<size_t>(dz) * size_y_ + dy) * size_x_ + dx;
  }
  bool Present(size_t i) const { return (present_[i / 64] >> (i % 64)) & 1; }
  void Mark(size_t i) { present_[i / 64] |= uint64_t{1} << (i % 64); }

  Int3 min_;
  uint32_t size_x_ = 0, size_y_ = 0, size_z_ = 0;  // all zero: no dense part
  std::unique_ptr<DenseTableMemory> memory_;
  uint64_t* present_ = nullptr;
  V* values_ = nullptr;
  CellMap<V> hashed_;
};

}  // namespace quillmar
