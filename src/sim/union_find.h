#pragma once

#include <functional>

#include <absl/container/flat_hash_map.h>

namespace quillmar {

// Disjoint sets with union by weight and path compression. T is compared
// with Eq (identity for pointers to groups).
template <class T, class Hash = std::hash<T>, class Eq = std::equal_to<T>>
class UnionFind {
 public:
  // The root of obj's set; points every element on the way directly at it.
  T FindRep(T obj) {
    T root = obj;
    for (auto it = link_to_parent_.find(root); it != link_to_parent_.end();
         it = link_to_parent_.find(root)) {
      root = it->second;
    }
    while (!Eq{}(obj, root)) {
      auto it = link_to_parent_.find(obj);
      const T next = it->second;
      it->second = root;
      obj = next;
    }
    return root;
  }

  // Merges the two sets; the heavier root wins, a tie keeps obj1's root.
  T Union(T obj1, T obj2) {
    T r1 = FindRep(obj1);
    T r2 = FindRep(obj2);
    if (Eq{}(r1, r2)) return r1;
    int w1 = Weight(r1);
    int w2 = Weight(r2);
    if (w1 < w2) {
      std::swap(r1, r2);
      std::swap(w1, w2);
    }
    link_to_parent_[r2] = r1;
    weight_.erase(r2);
    weight_[r1] = w1 + w2 + 1;
    return r1;
  }

 private:
  // The number of other members of a root's set.
  int Weight(const T& root) const {
    const auto it = weight_.find(root);
    return it == weight_.end() ? 0 : it->second;
  }

  absl::flat_hash_map<T, T, Hash, Eq> link_to_parent_;
  absl::flat_hash_map<T, int, Hash, Eq> weight_;
};

}  // namespace quillmar
