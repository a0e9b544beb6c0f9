#pragma once

// The class tree of everything that occupies one cell: walls, machines and
// products. Tags identify the kinds in files and in the display.

#include <cstdint>
#include <memory>
#include <memory_resource>

#include "grid/int3.h"
#include "grid/rotation_int.h"
#include "grid/unit_vector3_int.h"
#include "sim/group.h"

namespace quillmar {

// One bit per block class, for class tests without dynamic_cast
// (block_cast.h): a class's kClassMask holds its own bit and those of its
// bases.
enum BlockClassBit : uint32_t {
  kWallBit = 1u << 0,
  kBlockBit = 1u << 1,
  kProductBit = 1u << 2,
  kPlatformBit = 1u << 3,
  kConveyorBit = 1u << 4,
  kInputConveyorBit = 1u << 5,
  kWelderBit = 1u << 6,
  kSensorBit = 1u << 7,
  kConduitBit = 1u << 8,
  kPusherBit = 1u << 9,
  kBlockerBit = 1u << 10,
  kPusherExtensionBit = 1u << 11,
  kBlockerExtensionBit = 1u << 12,
  kEvisceratorBit = 1u << 13,
  kMillerBit = 1u << 14,
  kOutputNumberBit = 1u << 15,
  kRotatorBit = 1u << 16,
  kArrowBit = 1u << 17,
  kArrowStopBit = 1u << 18,
};

class BaseBlock {
 public:
  virtual ~BaseBlock() = default;

  // A block of the same class with default position, rotation and group;
  // only the kind of walls and products is copied.
  virtual std::unique_ptr<BaseBlock> Dup1() const = 0;
  // The same, allocated from an arena that is released as a whole (the
  // destructor is never run, so blocks hold no resources).
  virtual BaseBlock* Dup1(std::pmr::memory_resource& arena) const = 0;

  // Whether this block sticks to the neighbour in in_direction (the block's
  // own axes come from its rotation). Two blocks stick when each accepts.
  virtual bool BuildAttachedToNeighbor(UnitVector3Int in_direction) const;
  // Invisible markers dropped when a level is combined with a solution.
  virtual bool IsRemoved() const { return false; }
  virtual int Tag() const = 0;
  // The kClassMask of the block's own class.
  virtual uint32_t ClassMask() const = 0;
  static constexpr uint32_t kClassMask = 0;

  Int3 position;
  RotationInt rotation = RotationInt::identity;

 protected:
  BaseBlock() = default;
  BaseBlock(const BaseBlock&) = default;
  BaseBlock& operator=(const BaseBlock&) = default;
};

class Wall : public BaseBlock {
 public:
  static constexpr uint32_t kClassMask = kWallBit;
  uint32_t ClassMask() const override { return kClassMask; }
  static constexpr uint8_t KIND_CENTER = 3;
  static constexpr uint8_t KIND_PREVIEW_BOUNDS = 7;

  explicit Wall(uint8_t in_kind = 0) : kind(in_kind) {}

  std::unique_ptr<BaseBlock> Dup1() const override { return std::make_unique<Wall>(kind); }
  BaseBlock* Dup1(std::pmr::memory_resource& arena) const override;
  bool IsRemoved() const override { return kind == KIND_CENTER || kind == KIND_PREVIEW_BOUNDS; }
  // NOT kind, that is -(kind + 1): -1 to -256.
  int Tag() const override { return ~static_cast<int>(kind); }

  uint8_t kind;
};

class Block : public BaseBlock {
 public:
  static constexpr uint32_t kClassMask = kBlockBit;
  virtual bool ReceiveElectricity(UnitVector3Int /*in_direction*/) const { return false; }
  virtual bool CanBeDestroyed() const { return false; }
  virtual bool IsAlwaysFixed() const { return false; }

  // Where the block stood one cycle before.
  Int3 GetOldPosition() const {
    return group != nullptr ? position - static_cast<Int3>(group->movement) : position;
  }

  // The rigid body this block belongs to; none for a block that never moves.
  // Groups are owned by the geometry that made them.
  Group* group = nullptr;
};

// Implements Dup1 for a concrete class whose fields all take their defaults.
template <class Self, class Base>
class BlockClass : public Base {
 public:
  std::unique_ptr<BaseBlock> Dup1() const override { return std::make_unique<Self>(); }
  BaseBlock* Dup1(std::pmr::memory_resource& arena) const override {
    return new (arena.allocate(sizeof(Self), alignof(Self))) Self();
  }
  uint32_t ClassMask() const override {
    static_assert(Self::kClassMask != Base::kClassMask, "each block class needs a bit of its own");
    return Self::kClassMask;
  }
};

class ProductBlock : public Block {
 public:
  static constexpr uint32_t kClassMask = Block::kClassMask | kProductBit;
  uint32_t ClassMask() const override { return kClassMask; }
  static constexpr uint8_t KIND_EXTRUDED_METAL = 9;
  static constexpr uint8_t KIND_MILLABLE_1 = 10;
  static constexpr uint8_t KIND_MILLED_1 = 11;
  static constexpr uint8_t KIND_MILLABLE_2 = 0;
  static constexpr uint8_t KIND_MILLED_2 = 7;
  static constexpr uint8_t KIND_MISSING = 12;

  explicit ProductBlock(uint8_t in_kind = 0) : kind(in_kind) {}

  std::unique_ptr<BaseBlock> Dup1() const override { return std::make_unique<ProductBlock>(kind); }
  BaseBlock* Dup1(std::pmr::memory_resource& arena) const override;
  int Tag() const override { return 127 - static_cast<int>(kind); }
  bool CanBeDestroyed() const override { return true; }

  uint8_t kind;
};

class PlatformBlock : public BlockClass<PlatformBlock, Block> {
 public:
  static constexpr uint32_t kClassMask = Block::kClassMask | kPlatformBit;
  static constexpr int TAG = 0;
  int Tag() const override { return TAG; }
};

class ConveyorBlock : public BlockClass<ConveyorBlock, Block> {
 public:
  static constexpr uint32_t kClassMask = Block::kClassMask | kConveyorBit;
  static constexpr int TAG = 1;
  int Tag() const override { return TAG; }
  bool BuildAttachedToNeighbor(UnitVector3Int d) const override { return d != rotation.up(); }
};

class InputConveyorBlock : public BlockClass<InputConveyorBlock, ConveyorBlock> {
 public:
  static constexpr uint32_t kClassMask = ConveyorBlock::kClassMask | kInputConveyorBit;
  static constexpr int TAG = 10;
  int Tag() const override { return TAG; }
  bool IsAlwaysFixed() const override { return true; }
};

class WelderBlock : public BlockClass<WelderBlock, Block> {
 public:
  static constexpr uint32_t kClassMask = Block::kClassMask | kWelderBit;
  static constexpr int TAG = 2;
  int Tag() const override { return TAG; }
  bool BuildAttachedToNeighbor(UnitVector3Int d) const override { return d != rotation.down(); }
};

class SensorBlock : public BlockClass<SensorBlock, Block> {
 public:
  static constexpr uint32_t kClassMask = Block::kClassMask | kSensorBit;
  static constexpr int TAG = 3;
  static constexpr int TAG_INACTIVE = 11;  // shown without electricity
  int Tag() const override { return TAG; }
  bool BuildAttachedToNeighbor(UnitVector3Int d) const override { return d != rotation.forward(); }
};

class ConduitBlock : public BlockClass<ConduitBlock, Block> {
 public:
  static constexpr uint32_t kClassMask = Block::kClassMask | kConduitBit;
  static constexpr int TAG = 4;
  static constexpr int TAG_ACTIVE = 12;  // shown with electricity
  int Tag() const override { return TAG; }
  bool BuildAttachedToNeighbor(UnitVector3Int d) const override { return d != rotation.forward(); }
  bool ReceiveElectricity(UnitVector3Int d) const override { return d != rotation.forward(); }
};

class PusherBlock : public BlockClass<PusherBlock, Block> {
 public:
  static constexpr uint32_t kClassMask = Block::kClassMask | kPusherBit;
  static constexpr int TAG = 5;
  int Tag() const override { return TAG; }
  bool BuildAttachedToNeighbor(UnitVector3Int d) const override { return d != rotation.forward(); }
  bool ReceiveElectricity(UnitVector3Int d) const override { return d != rotation.forward(); }
};

class BlockerBlock : public BlockClass<BlockerBlock, PusherBlock> {
 public:
  static constexpr uint32_t kClassMask = PusherBlock::kClassMask | kBlockerBit;
  static constexpr int TAG = 6;
  int Tag() const override { return TAG; }
};

class PusherExtensionBlock : public BlockClass<PusherExtensionBlock, Block> {
 public:
  static constexpr uint32_t kClassMask = Block::kClassMask | kPusherExtensionBit;
  static constexpr int TAG = 7;
  int Tag() const override { return TAG; }
  bool BuildAttachedToNeighbor(UnitVector3Int d) const override { return d == rotation.forward(); }
};

class BlockerExtensionBlock : public BlockClass<BlockerExtensionBlock, PusherExtensionBlock> {
 public:
  static constexpr uint32_t kClassMask = PusherExtensionBlock::kClassMask | kBlockerExtensionBit;
  static constexpr int TAG = 8;
  int Tag() const override { return TAG; }
};

class EvisceratorBlock : public BlockClass<EvisceratorBlock, Block> {
 public:
  static constexpr uint32_t kClassMask = Block::kClassMask | kEvisceratorBit;
  static constexpr int TAG = 9;
  int Tag() const override { return TAG; }
  bool BuildAttachedToNeighbor(UnitVector3Int d) const override { return d != rotation.forward(); }
};

class MillerBlock : public BlockClass<MillerBlock, Block> {
 public:
  static constexpr uint32_t kClassMask = Block::kClassMask | kMillerBit;
  static constexpr int TAG = 30;
  int Tag() const override { return TAG; }
  bool BuildAttachedToNeighbor(UnitVector3Int d) const override { return d != rotation.forward(); }
  bool IsAlwaysFixed() const override { return true; }
};

class OutputNumberBlock : public BlockClass<OutputNumberBlock, Block> {
 public:
  static constexpr uint32_t kClassMask = Block::kClassMask | kOutputNumberBit;
  static constexpr int TAG = 23;
  static constexpr int TAG0 = 13;   // no deliveries left
  static constexpr int TAG10 = 23;  // ten deliveries left; one tag per count
  static constexpr int TAGX = 24;   // a wrong product arrived
  int Tag() const override { return TAG; }
  bool BuildAttachedToNeighbor(UnitVector3Int d) const override {
    return d != rotation.up() && d != rotation.down();
  }
  bool IsAlwaysFixed() const override { return true; }

  int output_index = 0;  // 0: not attached to any output
};

class RotatorBlock : public BlockClass<RotatorBlock, Block> {
 public:
  static constexpr uint32_t kClassMask = Block::kClassMask | kRotatorBit;
  static constexpr int TAG = 25;
  static constexpr int TAG_ACTIVE = 26;     // while turning
  static constexpr int TAG_AFTERGLOW = 27;  // just after turning
  int Tag() const override { return TAG; }
  bool BuildAttachedToNeighbor(UnitVector3Int d) const override { return d != rotation.forward(); }
};

class ArrowBlock : public BlockClass<ArrowBlock, Block> {
 public:
  static constexpr uint32_t kClassMask = Block::kClassMask | kArrowBit;
  static constexpr int TAG = 28;
  int Tag() const override { return TAG; }
  bool BuildAttachedToNeighbor(UnitVector3Int) const override { return false; }
  bool IsAlwaysFixed() const override { return true; }
};

class ArrowStopBlock : public BlockClass<ArrowStopBlock, ArrowBlock> {
 public:
  static constexpr uint32_t kClassMask = ArrowBlock::kClassMask | kArrowStopBit;
  static constexpr int TAG = 29;
  int Tag() const override { return TAG; }
};

}  // namespace quillmar
