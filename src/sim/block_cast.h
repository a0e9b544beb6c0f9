#pragma once

// Class tests on blocks through the class masks of blocks.h: the step asks
// them of every block in several phases, and dynamic_cast compares type
// names.

#include <cstdint>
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
// order, as T pointers, read through a parallel list of their class masks so
// that a scan touches one word per block. A hand-written view: clang's
// concepts do not accept the standard library's range adaptors of this
// compiler generation.
template <class T>
class BlocksOfClass {
 public:
  using List = std::vector<Block*>;
  using Masks = std::vector<uint32_t>;

  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T*;
    using difference_type = std::ptrdiff_t;

    Iterator() = default;
    Iterator(const BlocksOfClass* view, size_t index) : view_(view), index_(index) { SkipOthers(); }
    T* operator*() const { return static_cast<T*>((*view_->blocks_)[index_]); }
    Iterator& operator++() {
      ++index_;
      SkipOthers();
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const Iterator& other) const { return index_ == other.index_; }

   private:
    void SkipOthers() {
      const Masks& masks = *view_->masks_;
      while (index_ < masks.size() && (masks[index_] & T::kClassMask) != T::kClassMask) ++index_;
    }
    const BlocksOfClass* view_ = nullptr;
    size_t index_ = 0;
  };

  // masks[i] is blocks[i]->ClassMask(); both outlive the view.
  BlocksOfClass(const List& blocks, const Masks& masks) : blocks_(&blocks), masks_(&masks) {}
  Iterator begin() const { return Iterator(this, 0); }
  Iterator end() const { return Iterator(this, masks_->size()); }

 private:
  const List* blocks_;
  const Masks* masks_;
};

// Pushers include blockers, extensions include blocker extensions.
inline bool IsPusher(const BaseBlock* block) { return IsBlock<PusherBlock>(block); }
inline bool IsPusherExtension(const BaseBlock* block) {
  return IsBlock<PusherExtensionBlock>(block);
}
inline bool IsProduct(const BaseBlock* block) { return IsBlock<ProductBlock>(block); }

}  // namespace quillmar
