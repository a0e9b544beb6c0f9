/*
 * Checks how a Model is written to the flat integer list of a StoredLevel and read back. A block
 * is one record of four integers: a word of tag * 64 + rotation code, then x, y and z. A record
 * with word 0 after a block record instead fills a box with copies of that block. Some tests build
 * a model with AddBlock(), serialize it and compare the integers; others pass hand-written records
 * through Decode(). A bad record ends the load with a BlockListError that names it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "sim/model.h"
#include "sim/stored_level.h"

namespace quillmar {
namespace {

using testing::StoredLevel;

// Rotation code 50 is the identity, so a block made with the default has the word tag * 64 + 50.
template <class T>
std::shared_ptr<T> At(Int3 cell, int rotation_code = 50) {
  auto block = std::make_shared<T>();
  block->position = cell;
  block->rotation = RotationInt::FromByte(rotation_code);
  return block;
}

// Keeps the order of blocks() unsorted, because the box fill tests compare the sequence as well as
// the set of cells.
std::vector<Int3> Cells(const Model& model) {
  std::vector<Int3> cells;
  for (const auto& [cell, block] : model.blocks()) cells.push_back(cell);
  return cells;
}

// A BlockListError passes through to the caller and the partly loaded model is lost with it, so
// tests that inspect what remains call Deserialize() on a model of their own.
Model Decode(std::vector<int32_t> records, int min_input_steps = 0) {
  Model model;
  model.Deserialize(StoredLevel(std::move(records), min_input_steps));
  return model;
}

TEST(ModelEncoding, BlockWords) {
  const struct {
    std::shared_ptr<BaseBlock> block;
    // The conveyor has tag 1: 1 * 64 + 50 = 114. A wall of kind 0 has tag -1: -64 + 50 = -14. A
    // product of kind 3 has tag 127 - 3 = 124: 7936 + 50 = 7986.
    int32_t word;
  } cases[] = {
      {std::make_shared<ConveyorBlock>(), 114},
      {std::make_shared<Wall>(0), -14},
      {std::make_shared<ProductBlock>(3), 7986},
  };
  for (const auto& c : cases) EXPECT_EQ(Model::BlockWord(*c.block), c.word);
}

TEST(ModelEncoding, SerializeWritesRawInputPeriodAndSortsByYThenZThenX) {
  Model model;
  model.AddBlock(At<ConveyorBlock>({1, 2, 3}));
  StoredLevel level;
  model.Serialize(level, false);
  EXPECT_EQ(level.blocks, (std::vector<int32_t>{114, 1, 2, 3}));
  // The raw field is stored: an unset period is written as 0, not as the 4 that MinInputSteps()
  // reports for it.
  EXPECT_EQ(level.min_input_steps, 0);

  Model three;
  three.AddBlock(At<PlatformBlock>({0, 1, 0}));
  three.AddBlock(At<PlatformBlock>({0, 0, 1}));
  three.AddBlock(At<PlatformBlock>({5, 0, 0}));
  three.ChangeMinInputSteps(6, false);
  // The records from the first model are replaced, not appended to. The cells come out in reverse
  // of how they were added: y puts (0, 1, 0) last, then z puts (5, 0, 0) ahead of (0, 0, 1).
  three.Serialize(level, false);
  EXPECT_EQ(level.blocks, (std::vector<int32_t>{50, 5, 0, 0, 50, 0, 0, 1, 50, 0, 1, 0}));
  EXPECT_EQ(level.min_input_steps, 6);
}

TEST(ModelEncoding, SerializeRecentersOnTheMiddleOfTheBounds) {
  Model model;
  model.AddBlock(At<PlatformBlock>({-3, 0, 2}));
  model.AddBlock(At<PlatformBlock>({4, 2, 6}));
  StoredLevel level;
  // The middle is subtracted from each cell, so (-3, 0, 2) becomes (-3, -1, -2) and (4, 2, 6)
  // becomes (4, 1, 2).
  model.Serialize(level, true);
  // Middle (0, 1, 4), integer division truncating toward zero.
  EXPECT_EQ(level.blocks, (std::vector<int32_t>{50, -3, -1, -2, 50, 4, 1, 2}));
}

TEST(ModelEncoding, RoundTripKeepsKindsRotationsAndCells) {
  Model model;
  model.AddBlock(At<PusherBlock>({0, 0, 0}, 23));
  model.AddBlock(At<RotatorBlock>({1, 0, 0}, 61));
  auto product = std::make_shared<ProductBlock>(11);
  product->position = {2, 0, 0};
  product->rotation = RotationInt::FromByte(38);
  model.AddBlock(product);
  // Kind 127 gives tag -128, the lowest that fits into eight tag bits.
  auto wall = std::make_shared<Wall>(127);
  wall->position = {-1, -1, -1};
  model.AddBlock(wall);
  StoredLevel level;
  model.Serialize(level, false);

  const Model decoded = Decode(level.blocks);
  ASSERT_EQ(decoded.blocks().size(), 4u);
  for (const auto& [cell, block] : model.blocks()) {
    // BlockAt() gives null for an empty cell, so the assertion must end the test before the copy
    // is read.
    const BaseBlock* copy = decoded.BlockAt(cell);
    ASSERT_NE(copy, nullptr) << cell.ToString();
    EXPECT_EQ(copy->Tag(), block->Tag());
    EXPECT_EQ(copy->rotation, block->rotation);
    EXPECT_EQ(copy->position, cell);
  }
  // Writing the decoded model again must reproduce the same integers, record order included.
  StoredLevel again;
  decoded.Serialize(again, false);
  EXPECT_EQ(again.blocks, level.blocks);
}

TEST(ModelEncoding, TagsReadBackAsTheirKinds) {
  // Machine tags decode to their class; every other non-negative tag is a
  // product of kind 127 - tag, and negative tags are walls.
  const int machine_tags[] = {0, 1, 2, 3, 4, 5, 6, 9, 10, 23, 25, 28, 29, 30};
  for (int tag : machine_tags) {
    // Tag 0 gives word 50, which keeps it apart from word 0, the mark of a box fill.
    const Model model = Decode({tag * 64 + 50, 0, 0, 0});
    const BaseBlock* block = model.BlockAt({0, 0, 0});
    EXPECT_EQ(block->Tag(), tag);
    EXPECT_EQ(dynamic_cast<const ProductBlock*>(block), nullptr) << tag;
  }
  const struct {
    int tag;
    int kind;
  } products[] = {{7, 120}, {8, 119}, {11, 116}, {22, 105}, {24, 103},
                  {31, 96}, {115, 12}, {127, 0}};
  for (const auto& p : products) {
    const Model model = Decode({p.tag * 64 + 50, 0, 0, 0});
    const auto* product = dynamic_cast<const ProductBlock*>(model.BlockAt({0, 0, 0}));
    ASSERT_NE(product, nullptr) << p.tag;
    EXPECT_EQ(product->kind, p.kind);
  }
  const Model walls = Decode({-128 * 64 + 50, 0, 0, 0});
  const auto* wall = dynamic_cast<const Wall*>(walls.BlockAt({}));
  ASSERT_NE(wall, nullptr);
  EXPECT_EQ(wall->kind, 127);
  // Only bits 6 to 13 carry the tag: a wall of kind 200 (tag -201) reads back
  // as the low byte of its tag, 55, a product of kind 72.
  const Model wide_walls = Decode({-201 * 64 + 50, 0, 0, 0});
  const auto* wrapped = dynamic_cast<const ProductBlock*>(wide_walls.BlockAt({}));
  ASSERT_NE(wrapped, nullptr);
  EXPECT_EQ(wrapped->kind, 72);
}

TEST(ModelEncoding, BoxFillCopiesThePreviousBlockWithXOuterAndZInner) {
  // The second record has word 0 and the corner (1, 1, 0), so the conveyor is copied to the cells
  // between its own and that corner. Its own cell is passed over, or the fill would fail on a
  // taken cell. In the order used by Serialize(), (1, 0, 0) would come second.
  const Model model = Decode({114, 0, 0, 0, 0, 1, 1, 0});
  EXPECT_EQ(Cells(model), (std::vector<Int3>{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}}));
  for (const auto& [cell, block] : model.blocks()) {
    EXPECT_EQ(block->Tag(), ConveyorBlock::TAG);
    EXPECT_EQ(block->rotation, RotationInt::identity);
  }
  // With x fixed at 0, this shows z running faster than y.
  const Model deep = Decode({50, 0, 0, 0, 0, 0, 1, 1});
  EXPECT_EQ(Cells(deep), (std::vector<Int3>{{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 1, 1}}));
}

TEST(ModelEncoding, BoxFillEdgeCases) {
  // A corner below the previous record in x adds nothing; in y or z likewise.
  EXPECT_EQ(Decode({114, 3, 0, 0, 0, 2, 5, 5}).blocks().size(), 1u);
  // The y range from 3 to 2 is empty, which empties the whole box although x spans 0 to 2.
  EXPECT_EQ(Decode({114, 0, 3, 0, 0, 2, 2, 0}).blocks().size(), 1u);
  // A box empty in z alone, however wide in x and y, adds nothing at once.
  EXPECT_EQ(Decode({114, -1000000, -1000000, 5, 0, 1000000, 1000000, 0}).blocks().size(), 1u);
  // A fill as the very first record is a plain word 0: rotation code 0 fails.
  EXPECT_THROW(Decode({0, 0, 0, 0}), BlockListError);
  // Trailing integers that do not fill a record are ignored.
  EXPECT_EQ(Decode({114, 0, 0, 0, 7, 7}).blocks().size(), 1u);
  EXPECT_TRUE(Decode({}).blocks().empty());
}

TEST(ModelEncoding, FailuresNameTheRecord) {
  // Records count from 0. In the third case the fill starts at (0, 0, 0) and runs into (0, 0, 1),
  // taken by record 0. In the last, record 1 fills only its start cell and adds nothing; the word
  // 0 after it has no block record before it and is read as a plain word, with rotation code 0.
  const struct {
    std::vector<int32_t> records;
    size_t record_index;
    const char* message;
  } cases[] = {
      {{114, 0, 0, 0, 64 + 9, 1, 0, 0}, 1, "block record 1: invalid rotation code 9"},
      {{114, 0, 0, 0, 114, 1, 0, 0, 50, 0, 0, 0}, 2, "block record 2: cell (0, 0, 0) is already taken"},
      {{114, 0, 0, 1, 114, 0, 0, 0, 0, 0, 0, 1}, 2, "block record 2: cell (0, 0, 1) is already taken"},
      {{114, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}, 2, "block record 2: invalid rotation code 0"},
  };
  for (const auto& c : cases) {
    try {
      Decode(c.records);
      ADD_FAILURE() << c.message;
    } catch (const BlockListError& e) {
      EXPECT_EQ(e.record_index, c.record_index);
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(ModelEncoding, FailedLoadKeepsTheBlocksAddedSoFar) {
  Model model;
  // Word 9 is tag 0 with the invalid rotation code 9, so record 2 fails after two blocks were
  // added. The load does not roll back: a caller that needs all or nothing must load into a
  // separate model.
  EXPECT_THROW(model.Deserialize(StoredLevel({114, 0, 0, 0, 114, 1, 0, 0, 9, 2, 0, 0})),
               BlockListError);
  EXPECT_EQ(model.blocks().size(), 2u);
}

TEST(ModelEncoding, HugeOrFarAwayBlocksFailTheLoadBeforeAnythingIsAllocated) {
  // The second box has 2097151 cells along each axis; their product is just below 2^63, far too
  // large for 32 bits. The third has 2000001 cells, under the count limit, so the coordinate limit
  // stops it, and the message names the corner instead of the first cell outside.
  const struct {
    std::vector<int32_t> records;
    const char* message;
  } cases[] = {
      {{50, 0, 0, 0, 0, 100000, 100000, 100000},
       "block record 1: box fill of more than 4194304 blocks"},
      {{50, -1048575, -1048575, -1048575, 0, 1048575, 1048575, 1048575},
       "block record 1: box fill of more than 4194304 blocks"},
      {{50, 0, 0, 0, 0, 2000000, 0, 0},
       "block record 1: cell (2000000, 0, 0) is outside the grid (coordinates are limited to "
       "+-1048575)"},
      {{114, 0, 0, 0, 114, 0, -1048576, 0},
       "block record 1: cell (0, -1048576, 0) is outside the grid (coordinates are limited to "
       "+-1048575)"},
  };
  for (const auto& c : cases) {
    Model model;
    try {
      model.Deserialize(StoredLevel(c.records));
      ADD_FAILURE() << c.message;
    } catch (const BlockListError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    // The block of record 0 may remain, but no copy made by the fill.
    EXPECT_LE(model.blocks().size(), 1u);
  }
  // The largest cells within the limits still load.
  EXPECT_EQ(Decode({114, 1048575, -1048575, 0}).blocks().size(), 1u);
}

TEST(ModelEncoding, InputPeriodIsKeptWhenTheLevelHasNone) {
  Model model;
  model.ChangeMinInputSteps(5, false);
  // A stored period of 0 means none and leaves the 5 in place, while 3 below replaces it. Loading
  // also resets modified() to No, after ChangeMinInputSteps() had raised it.
  model.Deserialize(StoredLevel({}, 0));
  EXPECT_EQ(model.min_input_steps(), 5);
  EXPECT_EQ(model.modified(), Model::Modified::No);
  model.Deserialize(StoredLevel({}, 3));
  EXPECT_EQ(model.min_input_steps(), 3);
  EXPECT_EQ(Model().MinInputSteps(), 4);
}

}  // namespace
}  // namespace quillmar
