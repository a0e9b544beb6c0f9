/*
 * Pins down the per-class rules of the blocks: tags, copying, which faces stick, electricity,
 * fixedness and old positions, plus the rotation masks of products. Several tests walk a table of
 * blocks and expected answers, so a changed rule shows up as a failing row. Directions passed to
 * the attachment check are world directions, and the block's rotation decides which of its own
 * faces is meant. The last test compares the fast class checks IsBlock and AsBlock with
 * dynamic_cast over a wide range of blocks.
 */
#include "sim/blocks.h"

#include <gtest/gtest.h>

#include "sim/block_cast.h"

#include <functional>
#include <memory_resource>

#include "sim/model.h"
#include "grid/unit_set.h"
#include "sim/product_definition.h"

namespace quillmar {
namespace {

using U = UnitVector3Int;

TEST(Blocks, TagsOfEveryKind) {
  // Rows hold factories, so each check gets a fresh block with default position and rotation. Some
  // tags carry a kind: a product's is 127 - kind, so kind 12 gives 115, and a wall's is -1 - kind,
  // so kind 255 gives -256.
  const struct {
    std::function<std::unique_ptr<BaseBlock>()> make;
    int tag;
  } kinds[] = {
      {[] { return std::make_unique<PlatformBlock>(); }, 0},
      {[] { return std::make_unique<ConveyorBlock>(); }, 1},
      {[] { return std::make_unique<WelderBlock>(); }, 2},
      {[] { return std::make_unique<SensorBlock>(); }, 3},
      {[] { return std::make_unique<ConduitBlock>(); }, 4},
      {[] { return std::make_unique<PusherBlock>(); }, 5},
      {[] { return std::make_unique<BlockerBlock>(); }, 6},
      {[] { return std::make_unique<PusherExtensionBlock>(); }, 7},
      {[] { return std::make_unique<BlockerExtensionBlock>(); }, 8},
      {[] { return std::make_unique<EvisceratorBlock>(); }, 9},
      {[] { return std::make_unique<InputConveyorBlock>(); }, 10},
      {[] { return std::make_unique<OutputNumberBlock>(); }, 23},
      {[] { return std::make_unique<RotatorBlock>(); }, 25},
      {[] { return std::make_unique<ArrowBlock>(); }, 28},
      {[] { return std::make_unique<ArrowStopBlock>(); }, 29},
      {[] { return std::make_unique<MillerBlock>(); }, 30},
      {[] { return std::make_unique<ProductBlock>(12); }, 115},
      {[] { return std::make_unique<ProductBlock>(0); }, 127},
      {[] { return std::make_unique<Wall>(0); }, -1},
      {[] { return std::make_unique<Wall>(255); }, -256},
  };
  for (const auto& kind : kinds) {
    const auto block = kind.make();
    EXPECT_EQ(block->Tag(), kind.tag);
    // The copy is of the same class (and kind) with the defaults.
    EXPECT_EQ(block->Dup1()->Tag(), kind.tag);
    EXPECT_EQ(block->position, Int3());
    EXPECT_EQ(block->rotation, RotationInt::identity);
  }
}

TEST(Blocks, WallMarkersAreRemoved) {
  // Removal does not follow the size of the kind: 3 and 7 are removed, but 4 between them is not.
  const struct {
    uint8_t kind;
    int tag;
    bool removed;
  } walls[] = {{0, -1, false}, {3, -4, true}, {4, -5, false}, {7, -8, true}};
  for (const auto& w : walls) {
    const Wall wall(w.kind);
    EXPECT_EQ(wall.Tag(), w.tag);
    EXPECT_EQ(wall.IsRemoved(), w.removed) << int(w.kind);
  }
}

// The fields checked are first set away from their defaults, so one that Dup1 carried over would
// show. The output index counts as state and goes back to 0, while a product's kind survives.
TEST(Blocks, Dup1KeepsKindOnlyAndResetsTheRest) {
  OutputNumberBlock number;
  number.output_index = 3;
  number.rotation = RotationInt::FromByte(23);
  number.position = {4, 5, 6};
  Group group;
  number.group = &group;
  const auto copy = number.Dup1();
  const auto& copied = dynamic_cast<const OutputNumberBlock&>(*copy);
  EXPECT_EQ(copied.output_index, 0);
  EXPECT_EQ(copied.rotation, RotationInt::identity);
  EXPECT_EQ(copied.position, Int3());
  EXPECT_EQ(copied.group, nullptr);

  ProductBlock product(5);
  product.rotation = RotationInt::FromByte(20);
  // The arena holds the memory of the copies, so they are not deleted here and must not be used
  // after it is gone.
  std::pmr::monotonic_buffer_resource arena;
  BaseBlock* in_arena = product.Dup1(arena);
  EXPECT_EQ(dynamic_cast<ProductBlock*>(in_arena)->kind, 5);
  EXPECT_EQ(in_arena->rotation, RotationInt::identity);
  EXPECT_NE(dynamic_cast<InputConveyorBlock*>(InputConveyorBlock().Dup1(arena)), nullptr);
}

// Which of its own faces each kind sticks by, with the identity rotation.
TEST(Blocks, AttachmentFacesWithIdentityRotation) {
  const struct {
    std::unique_ptr<Block> block;
    UnitSet refused;  // faces that do not stick
  } cases[] = {
      {std::make_unique<ProductBlock>(1), UnitSet()},
      {std::make_unique<PlatformBlock>(), UnitSet()},
      {std::make_unique<ConveyorBlock>(), UnitSet(U::up)},
      {std::make_unique<InputConveyorBlock>(), UnitSet(U::up)},
      {std::make_unique<WelderBlock>(), UnitSet(U::down)},
      {std::make_unique<SensorBlock>(), UnitSet(U::forward)},
      {std::make_unique<ConduitBlock>(), UnitSet(U::forward)},
      {std::make_unique<PusherBlock>(), UnitSet(U::forward)},
      {std::make_unique<BlockerBlock>(), UnitSet(U::forward)},
      {std::make_unique<PusherExtensionBlock>(), UnitSet(U::forward).Inverse()},
      {std::make_unique<BlockerExtensionBlock>(), UnitSet(U::forward).Inverse()},
      {std::make_unique<EvisceratorBlock>(), UnitSet(U::forward)},
      {std::make_unique<MillerBlock>(), UnitSet(U::forward)},
      {std::make_unique<OutputNumberBlock>(), UnitSet(U::up) | UnitSet(U::down)},
      {std::make_unique<RotatorBlock>(), UnitSet(U::forward)},
      {std::make_unique<ArrowBlock>(), UnitSet::all},
      {std::make_unique<ArrowStopBlock>(), UnitSet::all},
  };
  for (const auto& c : cases) {
    // Trying each direction also proves that the faces missing from refused do stick.
    for (U d : U::steps) {
      EXPECT_EQ(c.block->BuildAttachedToNeighbor(d), !c.refused.Contains(d))
          << c.block->Tag() << " " << d.ToString();
    }
  }
  EXPECT_TRUE(Wall(0).BuildAttachedToNeighbor(U::up));
}

// The refused face turns with the block: a conveyor's own up points down under code 22, so world
// up now sticks and world down does not.
TEST(Blocks, AttachmentFollowsTheRotation) {
  ConveyorBlock conveyor;
  conveyor.rotation = RotationInt::FromByte(22);  // forward right, right forward, up down
  EXPECT_TRUE(conveyor.BuildAttachedToNeighbor(U::up));
  EXPECT_FALSE(conveyor.BuildAttachedToNeighbor(U::down));

  PusherExtensionBlock extension;
  extension.rotation = RotationInt::FromByte(23);  // forward right
  EXPECT_TRUE(extension.BuildAttachedToNeighbor(U::right));
  EXPECT_FALSE(extension.BuildAttachedToNeighbor(U::forward));
}

TEST(Blocks, FlagsAndElectricity) {
  EXPECT_TRUE(ProductBlock(3).CanBeDestroyed());
  EXPECT_FALSE(PlatformBlock().CanBeDestroyed());
  const struct {
    std::unique_ptr<Block> block;
    bool always_fixed;
  } fixed[] = {
      {std::make_unique<InputConveyorBlock>(), true}, {std::make_unique<ConveyorBlock>(), false},
      {std::make_unique<MillerBlock>(), true},        {std::make_unique<OutputNumberBlock>(), true},
      {std::make_unique<ArrowBlock>(), true},         {std::make_unique<ArrowStopBlock>(), true},
      {std::make_unique<PusherBlock>(), false},       {std::make_unique<ProductBlock>(1), false},
  };
  for (const auto& f : fixed) EXPECT_EQ(f.block->IsAlwaysFixed(), f.always_fixed) << f.block->Tag();

  // Conduit and blocker accept a face other than forward and refuse forward; a sensor refuses even
  // its back.
  EXPECT_TRUE(ConduitBlock().ReceiveElectricity(U::back));
  EXPECT_FALSE(ConduitBlock().ReceiveElectricity(U::forward));
  EXPECT_TRUE(BlockerBlock().ReceiveElectricity(U::up));
  EXPECT_FALSE(BlockerBlock().ReceiveElectricity(U::forward));
  EXPECT_FALSE(SensorBlock().ReceiveElectricity(U::back));
}

TEST(Blocks, OldPositionComesFromTheGroupMovement) {
  ProductBlock product(1);
  product.position = {2, 3, 4};
  EXPECT_EQ(product.GetOldPosition(), Int3(2, 3, 4));
  Group group;
  group.movement = U::left;
  product.group = &group;
  // The old position is the position minus the group's movement: x = 2 - (-1) = 3. Without a group
  // it is the position itself.
  EXPECT_EQ(product.GetOldPosition(), Int3(3, 3, 4));
}

TEST(ProductDefinition, RotationMasks) {
  const ProductDefinition any{0};
  // A set bit forbids a code, and code c sits at bit 63 - c: 63 - 50 = 13 is the one bit left
  // clear.
  const ProductDefinition exact{~(uint64_t{1} << 13)};  // only code 50 acceptable
  for (int c = 0; c < 64; ++c) {
    if (!RotationInt::ByteValid(c)) continue;
    const RotationInt r = RotationInt::FromByte(c);
    EXPECT_TRUE(any.RotationIsAcceptable(r));
    EXPECT_EQ(exact.RotationIsAcceptable(r), c == 50) << c;
    // Same orientation on both sides is always the identity.
    EXPECT_TRUE(exact.RotationIsAcceptable(r, r));
  }
  const RotationInt quarter = RotationInt::FromByte(23);
  // The two-argument form judges how the orientations differ, so a quarter turn against the
  // identity fails under the strict mask.
  EXPECT_FALSE(exact.RotationIsAcceptable(RotationInt::identity, quarter));
  // Masks of 2^63 and above are in use: bit 63 is code 0, never a rotation.
  const ProductDefinition high{uint64_t{1} << 63};
  EXPECT_TRUE(high.RotationIsAcceptable(quarter));
}

// The cheap class tests agree with the language's for every pair of classes.
template <class... Ts>
struct ClassList {};

// Takes the first class off the list, compares both checks with dynamic_cast, and recurses on the
// remainder. The if constexpr is required: an empty list has no T, so the last call would not
// compile without it.
template <class T, class... Ts>
void ExpectClassTestsLikeDynamicCast(const BaseBlock* block, ClassList<T, Ts...>) {
  EXPECT_EQ(IsBlock<T>(block), dynamic_cast<const T*>(block) != nullptr)
      << "tag " << block->Tag() << " as " << T::kClassMask;
  EXPECT_EQ(AsBlock<T>(block), dynamic_cast<const T*>(block));
  if constexpr (sizeof...(Ts) > 0) ExpectClassTestsLikeDynamicCast(block, ClassList<Ts...>{});
}

TEST(Blocks, ClassTestsAgreeWithDynamicCast) {
  const ClassList<BaseBlock, Wall, Block, ProductBlock, PlatformBlock, ConveyorBlock,
                  InputConveyorBlock, WelderBlock, SensorBlock, ConduitBlock, PusherBlock,
                  BlockerBlock, PusherExtensionBlock, BlockerExtensionBlock, EvisceratorBlock,
                  MillerBlock, OutputNumberBlock, RotatorBlock, ArrowBlock, ArrowStopBlock>
      all;
  std::vector<std::unique_ptr<BaseBlock>> blocks;
  // Adds 34 blocks, tags -2 to 31, each copied by Dup1 so that the vector owns it. The two
  // extensions follow by hand, so covering them does not depend on what the model returns for
  // their tags.
  for (int tag = -2; tag <= 31; ++tag) blocks.push_back(Model::DeserializeBlock(tag)->Dup1());
  blocks.push_back(std::make_unique<PusherExtensionBlock>());
  blocks.push_back(std::make_unique<BlockerExtensionBlock>());
  for (const auto& block : blocks) ExpectClassTestsLikeDynamicCast(block.get(), all);
  // A null pointer comes back as null; the cast gives it a block type for AsBlock to work with.
  EXPECT_EQ(AsBlock<ConveyorBlock>(static_cast<BaseBlock*>(nullptr)), nullptr);
}

}  // namespace
}  // namespace quillmar
