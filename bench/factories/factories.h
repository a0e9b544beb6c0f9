#pragma once

// Factories of any size that keep moving for hundreds of cycles: tiles of a
// conveyor loop carrying products round and round, beside an input line
// whose products are milled, sensed, pushed off by a pusher and destroyed by
// an eviscerator every four cycles, a rotator turning a cube every other
// cycle, a blocker, and two welders that join their cubes early on and keep
// drawing the seam. The benchmark measures them; a test pins their traces.

#include <cstdint>
#include <span>
#include <vector>

#include "sim/model.h"

namespace quillmar::bench {

// The sizes the benchmark measures, in blocks of the running geometry.
inline constexpr int kFactorySizes[] = {1'000, 10'000, 100'000};

// The stored block list (four integers per block) of a factory whose
// geometry holds about target_blocks blocks once its inputs have released.
std::vector<int32_t> FactoryBlockList(int target_blocks);

// A level holding a block list, as the game reads it from a file.
class FactoryLevel : public Model::ILevel {
 public:
  explicit FactoryLevel(std::vector<int32_t> in_blocks) : blocks(std::move(in_blocks)) {}
  int MinInputSteps() const override { return min_input_steps; }
  void SetMinInputSteps(int value) override { min_input_steps = value; }
  std::span<const int32_t> Blocks() const override { return blocks; }
  void SetBlocks(std::vector<int32_t> value) override { blocks = std::move(value); }

  std::vector<int32_t> blocks;
  int min_input_steps = 0;
};

// The decoded model of FactoryBlockList(target_blocks).
Model MakeFactory(int target_blocks);

}  // namespace quillmar::bench
