#pragma once

// Class tests on blocks through the class masks of blocks.h: the step asks
// them of every block in several phases, and dynamic_cast compares type
// names.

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

// Pushers include blockers, extensions include blocker extensions.
inline bool IsPusher(const BaseBlock* block) { return IsBlock<PusherBlock>(block); }
inline bool IsPusherExtension(const BaseBlock* block) {
  return IsBlock<PusherExtensionBlock>(block);
}
inline bool IsProduct(const BaseBlock* block) { return IsBlock<ProductBlock>(block); }

}  // namespace quillmar
