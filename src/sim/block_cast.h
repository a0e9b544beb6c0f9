#pragma once

// Class tests on blocks through the class masks of blocks.h: the step asks
// them of every block in several phases, and dynamic_cast compares type
// names.

#include <iterator>
#include <vector>

#include "sim/blocks.h"

namespace quillmar {

// Whether block is of class T or of a subclass of it.
template <class T>
bool HasClass(const BaseBlock* block) {
  return block != nullptr && (block->ClassMask() & T::kClassMask) == T::kClassMask;
}

template <class T, class B>
T* AsBlock(B* block) {
  return HasClass<T>(block) ? static_cast<T*>(block) : nullptr;
}
template <class T, class B>
const T* AsBlock(const B* block) {
  return HasClass<T>(block) ? static_cast<const T*>(block) : nullptr;
}
template <class T, class B>
bool IsBlock(const B* block) {
  return HasClass<T>(block);
}

// The blocks of a list that are of class T (subclasses included), in list
// order, as T pointers. A hand-written view: clang's concepts do not accept
// the standard library's range adaptors of this compiler generation.
template <class T>
class BlocksOfClass {
 public:
  using List = std::vector<Block*>;

  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T*;
    using difference_type = std::ptrdiff_t;

    Iterator() = default;
    Iterator(List::const_iterator at, List::const_iterator end) : at_(at), end_(end) { SkipOthers(); }
    T* operator*() const { return static_cast<T*>(*at_); }
    Iterator& operator++() {
      ++at_;
      SkipOthers();
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const Iterator& other) const { return at_ == other.at_; }

   private:
    void SkipOthers() {
      while (at_ != end_ && !HasClass<T>(*at_)) ++at_;
    }
    List::const_iterator at_;
    List::const_iterator end_;
  };

  explicit BlocksOfClass(const List& blocks) : blocks_(&blocks) {}
  Iterator begin() const { return Iterator(blocks_->begin(), blocks_->end()); }
  Iterator end() const { return Iterator(blocks_->end(), blocks_->end()); }

 private:
  const List* blocks_;
};

// Pushers include blockers, extensions include blocker extensions.
inline bool IsPusher(const BaseBlock* block) { return IsBlock<PusherBlock>(block); }
inline bool IsPusherExtension(const BaseBlock* block) {
  return IsBlock<PusherExtensionBlock>(block);
}
inline bool IsProduct(const BaseBlock* block) { return IsBlock<ProductBlock>(block); }

}  // namespace quillmar
