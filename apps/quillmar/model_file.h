#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sim/model.h"

namespace quillmar::cli {

// The two keys of a level (.jlv) or solution (.jsl) file that hold its model.
class StoredModel : public Model::ILevel {
 public:
  int MinInputSteps() const override { return min_input_steps; }
  void SetMinInputSteps(int value) override { min_input_steps = value; }
  std::span<const int32_t> Blocks() const override { return blocks; }
  void SetBlocks(std::vector<int32_t> value) override { blocks = std::move(value); }

  std::vector<int32_t> blocks;
  int min_input_steps = 0;
};

struct ModelFileResult {
  std::optional<StoredModel> stored;
  std::optional<Model> model;
  std::string error;  // one line naming the file and the reason, when model is empty
};

// Reads the blocks and min_input_steps of a level or solution file and
// decodes the model.
ModelFileResult ReadModelFile(const std::string& path);

}  // namespace quillmar::cli
