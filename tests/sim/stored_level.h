#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "sim/model.h"

namespace quillmar::testing {

// A level as a file stores it: the block list and the input period.
struct StoredLevel : Model::ILevel {
  StoredLevel() = default;
  StoredLevel(std::vector<int32_t> in_blocks, int in_min_input_steps = 0)
      : blocks(std::move(in_blocks)), min_input_steps(in_min_input_steps) {}

  int MinInputSteps() const override { return min_input_steps; }
  void SetMinInputSteps(int value) override { min_input_steps = value; }
  std::span<const int32_t> Blocks() const override { return blocks; }
  void SetBlocks(std::vector<int32_t> value) override { blocks = std::move(value); }

  std::vector<int32_t> blocks;
  int min_input_steps = 0;
};

}  // namespace quillmar::testing
