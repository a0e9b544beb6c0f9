#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include <tsl/ordered_map.h>

#include "grid/int3.h"
#include "grid/math.h"
#include "sim/blocks.h"
#include "sim/product_definition.h"

namespace quillmar {

class Geometry;

// Raised when a block is added to a cell that already holds one.
class CellTakenError : public std::runtime_error {
 public:
  explicit CellTakenError(Int3 cell)
      : std::runtime_error("cell " + cell.ToString() + " is already taken") {}
};

// Raised by Model::Deserialize; names the four-integer record that failed.
class BlockListError : public std::runtime_error {
 public:
  BlockListError(size_t in_record_index, const std::string& reason)
      : std::runtime_error("block record " + std::to_string(in_record_index) + ": " + reason),
        record_index(in_record_index) {}
  size_t record_index;
};

// The editable content of a level or a solution: blocks by cell and the
// level's input period.
class Model {
 public:
  using BlockPtr = std::shared_ptr<BaseBlock>;
  // Enumerates in insertion order; replacing a value keeps its place.
  using BlockMap = tsl::ordered_map<Int3, BlockPtr, Int3Hash>;

  enum class Modified { No = 0, SolutionsRemainValid = 1, Yes = 2 };

  // A stored level or solution that a model is read from and written to.
  class ILevel {
   public:
    virtual ~ILevel() = default;
    virtual int MinInputSteps() const = 0;
    virtual void SetMinInputSteps(int value) = 0;
    // An absent array reads as empty.
    virtual std::span<const int32_t> Blocks() const = 0;
    virtual void SetBlocks(std::vector<int32_t> blocks) = 0;
  };

  // A decoded model never holds more blocks than this; a box-fill record that
  // would exceed it fails the load instead of exhausting memory.
  static constexpr size_t kMaxDecodedBlocks = size_t{1} << 22;
  // Stored cells keep every coordinate within this distance of the origin,
  // so that a cell always packs into one 64-bit key.
  static constexpr int32_t kMaxStoredCoordinate = (1 << 20) - 1;

  Model() = default;

  const BlockMap& blocks() const { return blocks_; }
  int min_input_steps() const { return min_input_steps_; }
  Modified modified() const { return modified_; }
  // min_input_steps when set (1 or more), else 4.
  int MinInputSteps() const { return min_input_steps_ >= 1 ? min_input_steps_ : 4; }

  // Fails with CellTakenError when the block's cell is taken.
  void AddBlock(BlockPtr block);
  bool RemoveBlock(Int3 position);
  void RemoveAllBlocks();
  const BaseBlock* BlockAt(Int3 position) const;

  void ChangeMinInputSteps(int n, bool solutions_remain_valid);
  // Never lowers Yes to SolutionsRemainValid.
  void Modify(bool solutions_remain_valid);
  void MarkNoLongerModified() { modified_ = Modified::No; }

  void Serialize(ILevel& level, bool auto_recenter) const;
  // Replaces the content by the level's blocks. Fails with BlockListError on
  // an invalid rotation code, a taken cell, a cell outside the stored limits
  // or more than max_blocks blocks, leaving the blocks added so far.
  void Deserialize(const ILevel& level, size_t max_blocks = kMaxDecodedBlocks);
  // A new block of the kind that a stored tag names.
  static BlockPtr DeserializeBlock(int tag);
  // The block word of a record: tag in bits 6 and up, rotation code below.
  static int32_t BlockWord(const BaseBlock& block);

  // Sorts by y, then z, then x. Stable, so a pusher stays before the
  // extension that shares its cell.
  template <class BlockPointer>
  static void SortBaseBlocks(std::vector<BlockPointer>& list);
  static bool PositionLess(Int3 a, Int3 b) {
    if (a.y != b.y) return a.y < b.y;
    if (a.z != b.z) return a.z < b.z;
    return a.x < b.x;
  }

  // The level's model1 combined with the solution's model2, sharing their
  // blocks; the level wins a shared cell.
  static Model MakeUnion(const Model& model1, Model& model2, bool remove_invisible_blocks);

  void GetBounds(Int3& out_min, Int3& out_max) const;
  bool LocateCenter(Int3& out_center) const;
  Vec3 LocateCenter() const;
  void LocatePreviewBounds(Int3& out_min, Int3& out_max) const;

  // The state of cycle zero: rigid groups, fixed blocks, the templates of
  // inputs and outputs, output numbers and release rates. The outputs judge
  // orientations by product_definitions (null: every orientation passes).
  std::shared_ptr<const Geometry> BuildInitialGeometry(
      ProductDefinitions product_definitions = nullptr) const;

 private:
  void AddDecodedBlock(size_t record_index, int32_t word, Int3 cell, size_t max_blocks);
  void ApplyBoxFill(size_t record_index, std::span<const int32_t> previous, Int3 corner,
                    size_t max_blocks);

  BlockMap blocks_;
  int min_input_steps_ = 0;
  Modified modified_ = Modified::No;
};

template <class BlockPointer>
void Model::SortBaseBlocks(std::vector<BlockPointer>& list) {
  std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
    return PositionLess(a->position, b->position);
  });
}

}  // namespace quillmar
