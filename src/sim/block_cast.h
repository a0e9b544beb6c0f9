#pragma once

// Class tests on blocks, in one place so that the simulation's hot loops can
// be given a cheaper test than dynamic_cast without touching their callers.

#include "sim/blocks.h"

namespace quillmar {

template <class T, class B>
T* AsBlock(B* block) {
  return dynamic_cast<T*>(block);
}
template <class T, class B>
const T* AsBlock(const B* block) {
  return dynamic_cast<const T*>(block);
}
template <class T, class B>
bool IsBlock(const B* block) {
  return dynamic_cast<const T*>(block) != nullptr;
}

// Pushers include blockers, extensions include blocker extensions.
inline bool IsPusher(const BaseBlock* block) { return IsBlock<PusherBlock>(block); }
inline bool IsPusherExtension(const BaseBlock* block) {
  return IsBlock<PusherExtensionBlock>(block);
}
inline bool IsProduct(const BaseBlock* block) { return IsBlock<ProductBlock>(block); }

}  // namespace quillmar
