/*
 * Lets blocks stick on every side by default and copies walls and products, kind included, into an
 * arena.
 */
#include "sim/blocks.h"

namespace quillmar {

bool BaseBlock::BuildAttachedToNeighbor(UnitVector3Int) const { return true; }

BaseBlock* Wall::Dup1(std::pmr::memory_resource& arena) const {
  // The memory belongs to the arena, so never delete the result.
  return new (arena.allocate(sizeof(Wall), alignof(Wall))) Wall(kind);
}

BaseBlock* ProductBlock::Dup1(std::pmr::memory_resource& arena) const {
  return new (arena.allocate(sizeof(ProductBlock), alignof(ProductBlock))) ProductBlock(kind);
}

}  // namespace quillmar
