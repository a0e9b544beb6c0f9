#pragma once

// Hash maps and sets keyed by cell (through the packed 64-bit key of the
// cell), and the errors of a key that is added twice or looked up in vain.

#include <cstdint>
#include <stdexcept>
#include <utility>

#include <absl/container/flat_hash_map.h>
#include <tsl/ordered_set.h>

#include "grid/int3.h"

namespace quillmar {

// Adding a key that a map already holds.
class DuplicateKeyError : public std::runtime_error {
 public:
  explicit DuplicateKeyError(Int3 cell)
      : std::runtime_error("an item with the key " + cell.ToString() +
                           " has already been added") {}
  explicit DuplicateKeyError(const std::string& what) : std::runtime_error(what) {}
};

// Looking up a key that must be present.
class KeyNotFoundError : public std::runtime_error {
 public:
  explicit KeyNotFoundError(Int3 cell)
      : std::runtime_error("the key " + cell.ToString() + " was not present") {}
};

// splitmix64 finaliser on the packed cell: no seed, so lookups cost the same
// in every run.
struct PackedCellHash {
  size_t operator()(uint64_t key) const noexcept {
    uint64_t h = key + 0x9e3779b97f4a7c15ull;
    h = (h ^ (h >> 30)) * 0xbf58476d1ce4e5b9ull;
    h = (h ^ (h >> 27)) * 0x94d049bb133111ebull;
    return static_cast<size_t>(h ^ (h >> 31));
  }
};

// A map from cell to V for look-ups only: its order of iteration is not
// defined, so nothing may depend on it.
template <class V>
class CellMap {
 public:
  void Reserve(size_t n) { map_.reserve(n); }
  size_t size() const { return map_.size(); }
  bool empty() const { return map_.empty(); }

  bool Contains(Int3 cell) const { return map_.contains(PackCell(cell)); }
  V* Find(Int3 cell) {
    const auto it = map_.find(PackCell(cell));
    return it == map_.end() ? nullptr : &it->second;
  }
  const V* Find(Int3 cell) const {
    const auto it = map_.find(PackCell(cell));
    return it == map_.end() ? nullptr : &it->second;
  }
  // The value of a key that must be present.
  const V& At(Int3 cell) const {
    const V* value = Find(cell);
    if (value == nullptr) throw KeyNotFoundError(cell);
    return *value;
  }
  // Fails with DuplicateKeyError when the cell is already a key.
  void Add(Int3 cell, V value) {
    if (!map_.try_emplace(PackCell(cell), std::move(value)).second) throw DuplicateKeyError(cell);
  }
  // Adds or overwrites.
  void Set(Int3 cell, V value) { map_.insert_or_assign(PackCell(cell), std::move(value)); }
  bool Erase(Int3 cell) { return map_.erase(PackCell(cell)) != 0; }

 private:
  absl::flat_hash_map<uint64_t, V, PackedCellHash> map_;
};

// A set of cells that enumerates in insertion order.
using CellSet = tsl::ordered_set<Int3, Int3Hash>;

}  // namespace quillmar
