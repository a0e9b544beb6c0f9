// Decoding and encoding of stored block lists.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <span>
#include <vector>

#include "sim/model.h"

namespace quillmar {
namespace {

struct BenchLevel : Model::ILevel {
  int MinInputSteps() const override { return min_input_steps; }
  void SetMinInputSteps(int value) override { min_input_steps = value; }
  std::span<const int32_t> Blocks() const override { return blocks; }
  void SetBlocks(std::vector<int32_t> value) override { blocks = std::move(value); }
  std::vector<int32_t> blocks;
  int min_input_steps = 0;
};

// A factory-like mix of walls, machines and products, in a slab 100 cells
// wide, as plain records (no box fill).
BenchLevel MakeLevel(int block_count) {
  const int32_t words[] = {-14, 114, 2 * 64 + 23, 5 * 64 + 50, 124 * 64 + 38, 4 * 64 + 61};
  BenchLevel level;
  level.blocks.reserve(static_cast<size_t>(block_count) * 4);
  for (int i = 0; i < block_count; ++i) {
    level.blocks.insert(level.blocks.end(), {words[i % 6], i % 100, i / 10000, (i / 100) % 100});
  }
  return level;
}

void BM_DecodeBlockList(benchmark::State& state) {
  const BenchLevel level = MakeLevel(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    Model model;
    model.Deserialize(level);
    benchmark::DoNotOptimize(model.blocks().size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DecodeBlockList)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_EncodeBlockList(benchmark::State& state) {
  Model model;
  model.Deserialize(MakeLevel(static_cast<int>(state.range(0))));
  BenchLevel out;
  for (auto _ : state) {
    model.Serialize(out, false);
    benchmark::DoNotOptimize(out.blocks.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EncodeBlockList)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A box fill of the same size: one record pair for the whole slab.
void BM_DecodeBoxFill(benchmark::State& state) {
  BenchLevel level;
  level.blocks = {-14, 0, 0, 0, 0, 99, 9, 99};
  for (auto _ : state) {
    Model model;
    model.Deserialize(level);
    benchmark::DoNotOptimize(model.blocks().size());
  }
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_DecodeBoxFill)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillmar
