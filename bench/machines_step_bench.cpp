// Steps of a factory in which every machine works: the corner of a level
// with an input line (belts, a miller, a sensor and conduit powering a
// pusher, an eviscerator), welders, a rotator and a blocker, repeated side
// by side.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "grid/int3.h"
#include "sim/geometry.h"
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

struct Record {
  int32_t word;
  Int3 cell;
};

// One corner, as stored in a level file: cells within x -1..30, z -4..1.
const Record kCorner[] = {
    {-14, {1, 0, -4}},
    {-14, {1, 0, -3}},
    {-14, {1, 0, -2}},
    {-14, {1, 0, -1}},
    {-14, {1, 0, 0}},
    {690, {1, 1, -4}},
    {7538, {1, 2, -4}},
    {114, {1, 1, -3}},
    {114, {1, 1, -2}},
    {114, {1, 1, -1}},
    {114, {1, 1, 0}},
    {1962, {1, 3, -2}},
    {-14, {1, 4, 0}},
    {234, {1, 3, 0}},
    {-14, {-1, 3, 0}},
    {298, {0, 3, 0}},
    {-14, {0, 1, 0}},
    {343, {0, 2, 0}},
    {-14, {5, 2, 0}},
    {606, {4, 2, 0}},
    {-14, {10, 0, 0}},
    {87, {10, 1, 0}},
    {7986, {10, 2, 0}},
    {7986, {12, 2, 0}},
    {-14, {11, 4, 0}},
    {178, {11, 3, 0}},
    {-14, {12, 4, 0}},
    {178, {12, 3, 0}},
    {-14, {20, 0, 0}},
    {1650, {20, 1, 0}},
    {7922, {20, 1, 1}},
    {-14, {23, 0, 0}},
    {407, {23, 1, 0}},
    {1522, {30, 0, 0}},
    {7474, {30, 1, 0}},
};

// corners x corners copies of the corner, 40 cells apart along x and 10
// along z.
BenchLevel MakeLevel(int corners) {
  BenchLevel level;
  for (int i = 0; i < corners; ++i) {
    for (int j = 0; j < corners; ++j) {
      for (const Record& r : kCorner) {
        level.blocks.insert(level.blocks.end(),
                            {r.word, r.cell.x + 40 * i, r.cell.y, r.cell.z + 10 * j});
      }
    }
  }
  return level;
}

void BM_StepWithMachines(benchmark::State& state) {
  Model model;
  model.Deserialize(MakeLevel(static_cast<int>(state.range(0))));
  std::shared_ptr<const Geometry> g = model.BuildInitialGeometry();
  // Into the run, where pushers, welds, millers and eviscerators have acted.
  for (int i = 0; i < 6; ++i) g = Geometry::ComputeNextStep(*g);
  for (auto _ : state) {
    std::shared_ptr<const Geometry> next = Geometry::ComputeNextStep(*g);
    benchmark::DoNotOptimize(next);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(g->blocks.size()));
  state.counters["blocks"] = static_cast<double>(g->blocks.size());
}
BENCHMARK(BM_StepWithMachines)->Arg(1)->Arg(8)->Arg(32);

void BM_InitialGeometryWithWeldMesh(benchmark::State& state) {
  Model model;
  model.Deserialize(MakeLevel(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    std::shared_ptr<const Geometry> g = model.BuildInitialGeometry();
    benchmark::DoNotOptimize(g);
  }
}
BENCHMARK(BM_InitialGeometryWithWeldMesh)->Arg(8)->Arg(32);

}  // namespace
}  // namespace quillmar
