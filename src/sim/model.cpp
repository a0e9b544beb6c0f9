/*
 * Keeps blocks in a map keyed by cell, and turns that map into a flat list of four-integer records
 * (a block word, then x, y, z) and back. Reading goes through Deserialize, which sends a record
 * either straight to AddDecodedBlock or first through ApplyBoxFill, and both routes end in
 * AddBlock, where a taken cell is refused. Edits raise modified_, which a completed load sets back
 * to No. The remaining methods overlay two models and derive bounds and centres by walking the
 * map.
 */
#include "sim/model.h"

#include <algorithm>
#include <cmath>

namespace quillmar {

namespace {

bool WithinStoredLimits(Int3 cell) {
  const auto ok = [](int32_t c) {
    return c >= -Model::kMaxStoredCoordinate && c <= Model::kMaxStoredCoordinate;
  };
  return ok(cell.x) && ok(cell.y) && ok(cell.z);
}

std::string OutsideLimitsReason(Int3 cell) {
  return "cell " + cell.ToString() + " is outside the grid (coordinates are limited to +-" +
         std::to_string(Model::kMaxStoredCoordinate) + ")";
}

// The number of cells from min to max (0 when any side is empty), capped so
// that it cannot overflow.
uint64_t BoxVolume(Int3 min, Int3 max) {
  constexpr uint64_t kCap = uint64_t{1} << 40;
  uint64_t volume = 1;
  for (const auto& [lo, hi] : {std::pair{min.x, max.x}, {min.y, max.y}, {min.z, max.z}}) {
    // Both ends belong to the box, so min (0,0,0) and max (1,2,0) give 2 * 3 * 1 = 6, and equal
    // ends still count as one cell. The side is widened to 64 bits before subtracting, as the
    // difference of two int32_t values may not fit in 32.
    if (hi < lo) return 0;
    volume *= std::min<uint64_t>(static_cast<uint64_t>(int64_t{hi} - lo + 1), kCap);
    volume = std::min(volume, kCap);
  }
  return volume;
}

}  // namespace

// The block is filed under its own position, so that must be set beforehand and must not change
// while the block is in the map. When the cell is taken, the block already there stays and
// modified_ is left alone.
void Model::AddBlock(BlockPtr block) {
  const Int3 cell = block->position;
  if (!blocks_.try_emplace(cell, std::move(block)).second) throw CellTakenError(cell);
  modified_ = Modified::Yes;
}

bool Model::RemoveBlock(Int3 position) {
  if (blocks_.erase(position) == 0) return false;
  modified_ = Modified::Yes;
  return true;
}

void Model::RemoveAllBlocks() {
  if (blocks_.empty()) return;
  blocks_.clear();
  modified_ = Modified::Yes;
}

const BaseBlock* Model::BlockAt(Int3 position) const {
  const auto it = blocks_.find(position);
  return it == blocks_.end() ? nullptr : it->second.get();
}

void Model::ChangeMinInputSteps(int n, bool solutions_remain_valid) {
  if (n == min_input_steps_) return;
  min_input_steps_ = n;
  Modify(solutions_remain_valid);
}

// Moves modified_ only towards the stronger state: an edit that keeps solutions valid turns No
// into SolutionsRemainValid but never lowers Yes, while one that invalidates them sets Yes from
// any state.
void Model::Modify(bool solutions_remain_valid) {
  if (!solutions_remain_valid || modified_ == Modified::No) {
    modified_ = solutions_remain_valid ? Modified::SolutionsRemainValid : Modified::Yes;
  }
}

// The rotation takes the low six bits and the tag the bits above, so tag 3 with rotation byte 5
// gives 3 * 64 + 5 = 197. AddDecodedBlock relies on this layout. A negative tag survives too: tag
// -1 with the same rotation gives -59, whose bits 6 to 13 read back as -1.
int32_t Model::BlockWord(const BaseBlock& block) {
  return static_cast<int32_t>(block.Tag() * 64) | block.rotation.ToByte();
}

void Model::Serialize(ILevel& level, bool auto_recenter) const {
  Int3 shift;
  if (auto_recenter) {
    Int3 min, max;
    GetBounds(min, max);
    // The division truncates towards zero: x from -3 to 0 gives a shift of -1, and the records run
    // from -2 to 1. The shift goes into the records alone; the blocks keep their positions.
    shift = {(min.x + max.x) / 2, (min.y + max.y) / 2, (min.z + max.z) / 2};
  }
  std::vector<const BaseBlock*> sorted;
  sorted.reserve(blocks_.size());
  for (const auto& [cell, block] : blocks_) sorted.push_back(block.get());
  // Sorting makes the record order independent of the map's iteration order.
  SortBaseBlocks(sorted);

  std::vector<int32_t> records;
  records.reserve(sorted.size() * 4);
  for (const BaseBlock* block : sorted) {
    const Int3 cell = block->position - shift;
    records.insert(records.end(), {BlockWord(*block), cell.x, cell.y, cell.z});
  }
  level.SetBlocks(std::move(records));
  level.SetMinInputSteps(min_input_steps_);
}

Model::BlockPtr Model::DeserializeBlock(int tag) {
  // Negative tags are walls, with the kind stored as the bitwise complement: -1 is kind 0 and -3
  // is kind 2.
  if (tag < 0) return std::make_shared<Wall>(static_cast<uint8_t>(~tag & 0xFF));
  switch (tag) {
    case PlatformBlock::TAG: return std::make_shared<PlatformBlock>();
    case ConveyorBlock::TAG: return std::make_shared<ConveyorBlock>();
    case WelderBlock::TAG: return std::make_shared<WelderBlock>();
    case SensorBlock::TAG: return std::make_shared<SensorBlock>();
    case ConduitBlock::TAG: return std::make_shared<ConduitBlock>();
    case PusherBlock::TAG: return std::make_shared<PusherBlock>();
    case BlockerBlock::TAG: return std::make_shared<BlockerBlock>();
    case EvisceratorBlock::TAG: return std::make_shared<EvisceratorBlock>();
    case InputConveyorBlock::TAG: return std::make_shared<InputConveyorBlock>();
    case OutputNumberBlock::TAG: return std::make_shared<OutputNumberBlock>();
    case RotatorBlock::TAG: return std::make_shared<RotatorBlock>();
    case ArrowBlock::TAG: return std::make_shared<ArrowBlock>();
    case ArrowStopBlock::TAG: return std::make_shared<ArrowStopBlock>();
    case MillerBlock::TAG: return std::make_shared<MillerBlock>();
    // A tag that no case claims becomes a product of kind 127 - tag, so 127 gives kind 0 and 120
    // gives kind 7. A new block type therefore needs its own case here.
    default: return std::make_shared<ProductBlock>(static_cast<uint8_t>((127 - tag) & 0xFF));
  }
}

void Model::AddDecodedBlock(size_t record_index, int32_t word, Int3 cell, size_t max_blocks) {
  if (blocks_.size() >= max_blocks) {
    throw BlockListError(record_index, "more than " + std::to_string(max_blocks) + " blocks");
  }
  if (!WithinStoredLimits(cell)) throw BlockListError(record_index, OutsideLimitsReason(cell));
  // Bits 6 to 13 of the word, read as a signed byte.
  const int tag = static_cast<int8_t>(static_cast<uint8_t>((word >> 6) & 0xFF));
  BlockPtr block = DeserializeBlock(tag);
  // A std::runtime_error from these steps is rethrown with the record's index, so the caller
  // learns which record failed.
  try {
    block->rotation = RotationInt::FromByte(word & 63);
    block->position = cell;
    AddBlock(std::move(block));
  } catch (const std::runtime_error& e) {
    throw BlockListError(record_index, e.what());
  }
}

// Fills the box from the previous record's cell to corner with copies of the
// previous record's block; the previous cell itself is already there.
void Model::ApplyBoxFill(size_t record_index, std::span<const int32_t> previous, Int3 corner,
                         size_t max_blocks) {
  const int32_t word = previous[0];
  // The start needs no limit check, because Deserialize has already put the previous record's cell
  // through one.
  const Int3 start{previous[1], previous[2], previous[3]};
  if (!WithinStoredLimits(corner)) throw BlockListError(record_index, OutsideLimitsReason(corner));
  // An empty box adds nothing; returning here also keeps a box that is empty
  // in z alone from walking every x and y of its other sides.
  const uint64_t volume = BoxVolume(start, corner);
  if (volume == 0) return;
  // The first test keeps the unsigned subtraction from wrapping. Testing the whole volume up front
  // refuses a huge box before a single block is made.
  if (blocks_.size() > max_blocks || volume > max_blocks - blocks_.size()) {
    throw BlockListError(record_index,
                         "box fill of more than " + std::to_string(max_blocks) + " blocks");
  }
  for (int64_t x = start.x; x <= corner.x; ++x) {
    for (int64_t y = start.y; y <= corner.y; ++y) {
      const bool first_column = x == start.x && y == start.y;
      // Skips the start cell, which AddBlock would reject as taken. From (0,0,0) to (0,1,1) this
      // adds (0,0,1), (0,1,0) and (0,1,1).
      for (int64_t z = first_column ? int64_t{start.z} + 1 : start.z; z <= corner.z; ++z) {
        AddDecodedBlock(record_index, word,
                        Int3(static_cast<int32_t>(x), static_cast<int32_t>(y),
                             static_cast<int32_t>(z)),
                        max_blocks);
      }
    }
  }
}

void Model::Deserialize(const ILevel& level, size_t max_blocks) {
  const std::span<const int32_t> records = level.Blocks();
  blocks_.clear();
  // Leftover integers that do not fill a record are ignored: 10 integers make 2 records.
  const size_t record_count = records.size() / 4;
  blocks_.reserve(std::min(record_count, max_blocks));
  for (size_t i = 0; i < record_count; ++i) {
    const std::span<const int32_t> record = records.subspan(i * 4, 4);
    const Int3 cell{record[1], record[2], record[3]};
    // A zero word marks a box fill whose far corner is this record's cell. The first record has no
    // predecessor to copy, so it is decoded as a block even when its word is zero.
    if (i > 0 && record[0] == 0) {
      ApplyBoxFill(i, records.subspan((i - 1) * 4, 4), cell, max_blocks);
    } else {
      AddDecodedBlock(i, record[0], cell, max_blocks);
    }
  }
  if (level.MinInputSteps() >= 1) min_input_steps_ = level.MinInputSteps();
  // Must come last, since AddBlock has set Yes for the blocks just loaded.
  modified_ = Modified::No;
}

// Blocks of model1 replace those of model2 in shared cells. With remove_invisible_blocks, a
// removed block of model1 is skipped, so whatever model2 has in that cell shows through. The
// result shares the block objects with both models.
Model Model::MakeUnion(const Model& model1, Model& model2, bool remove_invisible_blocks) {
  Model result;
  for (const auto& [cell, block] : model2.blocks_) result.AddBlock(block);
  for (const auto& [cell, block] : model1.blocks_) {
    if (remove_invisible_blocks && block->IsRemoved()) continue;
    result.blocks_.insert_or_assign(cell, block);
    result.modified_ = Modified::Yes;
  }
  // A solution without an input period of its own takes the level's, and keeps it.
  if (model2.min_input_steps_ == 0) model2.min_input_steps_ = model1.min_input_steps_;
  result.min_input_steps_ = model2.min_input_steps_;
  return result;
}

// Both corners are inclusive. An empty model yields the origin twice, the same answer as one block
// at the origin.
void Model::GetBounds(Int3& out_min, Int3& out_max) const {
  out_min = out_max = Int3();
  bool first = true;
  for (const auto& [cell, block] : blocks_) {
    // Starting from the first cell keeps the origin out of the result: blocks at x = 5 and 7 give
    // 5 to 7, not 0 to 7.
    if (first) {
      out_min = out_max = cell;
      first = false;
      continue;
    }
    out_min = {std::min(out_min.x, cell.x), std::min(out_min.y, cell.y),
               std::min(out_min.z, cell.z)};
    out_max = {std::max(out_max.x, cell.x), std::max(out_max.y, cell.y),
               std::max(out_max.z, cell.z)};
  }
}

bool Model::LocateCenter(Int3& out_center) const {
  for (const auto& [cell, block] : blocks_) {
    const auto* wall = dynamic_cast<const Wall*>(block.get());
    if (wall != nullptr && wall->kind == Wall::KIND_CENTER) {
      out_center = cell;
      return true;
    }
  }
  out_center = Int3();
  return false;
}

// Without a centre wall this falls back to the middle of the bounds and keeps halves, so x from 0
// to 3 gives 1.5.
Vec3 Model::LocateCenter() const {
  Int3 center;
  if (LocateCenter(center)) {
    return Vec3(static_cast<float>(center.x), static_cast<float>(center.y),
                static_cast<float>(center.z));
  }
  Int3 min, max;
  GetBounds(min, max);
  const Int3 sum = min + max;
  return Vec3(static_cast<float>(sum.x), static_cast<float>(sum.y), static_cast<float>(sum.z)) *
         0.5f;
}

void Model::LocatePreviewBounds(Int3& out_min, Int3& out_max) const {
  out_min = out_max = Int3();
  int markers = 0;
  for (const auto& [cell, block] : blocks_) {
    const auto* wall = dynamic_cast<const Wall*>(block.get());
    if (wall == nullptr || wall->kind != Wall::KIND_PREVIEW_BOUNDS) continue;
    if (markers == 0) {
      out_min = out_max = cell;
    } else {
      out_min = {std::min(out_min.x, cell.x), std::min(out_min.y, cell.y),
                 std::min(out_min.z, cell.z)};
      out_max = {std::max(out_max.x, cell.x), std::max(out_max.y, cell.y),
                 std::max(out_max.z, cell.z)};
    }
    ++markers;
  }
  Int3 center;
  bool have_center = false;
  // A box needs two markers; with fewer, a lone one is disregarded and the whole model's bounds
  // are used. A centre wall is consulted only in that case, as two or more markers imply their own
  // middle.
  if (markers < 2) {
    GetBounds(out_min, out_max);
    have_center = LocateCenter(center);
  }
  if (!have_center) {
    const auto middle = [](int32_t a, int32_t b) {
      // Floor rounds down for negative sums as well: -3 and 0 give -2, where integer division
      // would give -1.
      return static_cast<int32_t>(std::floor(static_cast<float>(a + b) * 0.5f));
    };
    center = {middle(out_min.x, out_max.x), middle(out_min.y, out_max.y),
              middle(out_min.z, out_max.z)};
  }
  // Trims the box to at most 23 by 17 by 13 cells around the centre and never enlarges it: x from
  // -20 to 4 around 0 becomes -11 to 4.
  out_min = {std::max(out_min.x, center.x - 11), std::max(out_min.y, center.y - 8),
             std::max(out_min.z, center.z - 6)};
  out_max = {std::min(out_max.x, center.x + 11), std::min(out_max.y, center.y + 8),
             std::min(out_max.z, center.z + 6)};
}

}  // namespace quillmar
