// The block-list decoder fed with raw integers: a model that decodes must
// encode and decode again to the same blocks.

#include <cstring>
#include <vector>

#include "fuzz_target.h"
#include "sim/model.h"

namespace {

struct RawLevel : quillmar::Model::ILevel {
  int MinInputSteps() const override { return min_input_steps; }
  void SetMinInputSteps(int value) override { min_input_steps = value; }
  std::span<const int32_t> Blocks() const override { return blocks; }
  void SetBlocks(std::vector<int32_t> value) override { blocks = std::move(value); }
  std::vector<int32_t> blocks;
  int min_input_steps = 0;
};

bool SameBlocks(const quillmar::Model& a, const quillmar::Model& b) {
  if (a.blocks().size() != b.blocks().size()) return false;
  for (const auto& [cell, block] : a.blocks()) {
    const quillmar::BaseBlock* other = b.BlockAt(cell);
    if (other == nullptr || other->Tag() != block->Tag() || other->rotation != block->rotation) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RawLevel level;
  level.blocks.resize(size / 4);
  if (!level.blocks.empty()) std::memcpy(level.blocks.data(), data, level.blocks.size() * 4);

  // A lower block limit than the game's keeps each run short; the limit is
  // checked by the same code either way.
  constexpr size_t kFuzzMaxBlocks = 20000;
  quillmar::Model model;
  try {
    model.Deserialize(level, kFuzzMaxBlocks);
  } catch (const quillmar::BlockListError&) {
    FUZZ_CHECK(model.blocks().size() <= kFuzzMaxBlocks);
    return 0;
  }
  RawLevel encoded;
  model.Serialize(encoded, false);
  FUZZ_CHECK(encoded.blocks.size() == model.blocks().size() * 4);

  quillmar::Model again;
  again.Deserialize(encoded, kFuzzMaxBlocks);  // a model that was written must always read back
  FUZZ_CHECK(SameBlocks(model, again));
  RawLevel encoded_again;
  again.Serialize(encoded_again, false);
  FUZZ_CHECK(encoded_again.blocks == encoded.blocks);
  return 0;
}
