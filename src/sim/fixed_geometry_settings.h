#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "grid/int3.h"
#include "sim/blocks.h"
#include "sim/product_definition.h"

namespace quillmar {

// What stays the same for a whole run: the inputs, the outputs, the model's
// bounds and the product definitions the outputs judge by.
struct FixedGeometrySettings {
  // Releases its products step times every denominator cycles.
  struct Input {
    std::vector<ProductBlock*> input_product;  // templates at their cells, sorted by y, z, x
    int64_t step = 1;
    int64_t denominator = 0;
  };
  struct Output {
    std::vector<ProductBlock*> output_product;  // expected products, sorted by y, z, x
    int output_index = 0;                       // 1 for the first output
  };

  std::vector<Input> inputs;
  std::vector<Output> outputs;
  Int3 model_bounds_min;
  Int3 model_bounds_max;
  // Null when no definitions are loaded: every orientation is acceptable.
  ProductDefinitions product_definitions;
};

}  // namespace quillmar
