// The simulation's speed on factories of about 1,000, 10,000 and 100,000
// blocks that keep moving (bench/factories): one step, cycle zero, decoding
// the block list, and the floor kernel, the least work any correct step must
// do: copy every block of the geometry once and insert every cell into one
// hash map. The step reports block-steps per second, its time over the floor
// kernel's (both timed in the same iterations, so that a loaded machine
// slows them alike) and the heap allocations it makes.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <memory_resource>

#include "allocation_counter.h"
#include "factories/factories.h"
#include "sim/cell_map.h"
#include "sim/geometry.h"
#include "sim/geometry_updater.h"
#include "sim/model.h"

namespace quillmar::bench {
namespace {

using Clock = std::chrono::steady_clock;

// Cycles into the run: the inputs have released, the pushers fire, the
// eviscerators destroy, the rotators turn.
constexpr int kWarmUpCycles = 20;

struct Factory {
  std::vector<int32_t> block_list;
  Model model;
  std::shared_ptr<const Geometry> running;
};

// Built once per size for the whole program: the largest takes seconds.
const Factory& FactoryOf(int blocks) {
  static std::map<int, std::unique_ptr<Factory>> factories;
  std::unique_ptr<Factory>& f = factories[blocks];
  if (f == nullptr) {
    f = std::make_unique<Factory>();
    f->block_list = FactoryBlockList(blocks);
    f->model.Deserialize(FactoryLevel(f->block_list));
    f->running = f->model.BuildInitialGeometry();
    for (int i = 0; i < kWarmUpCycles; ++i) f->running = Geometry::ComputeNextStep(*f->running);
  }
  return *f;
}

constexpr size_t kBlockBytes =
    std::max({sizeof(ProductBlock), sizeof(OutputNumberBlock), sizeof(PusherBlock), sizeof(Wall)});

// Copies every block of g into one arena and files each copy by cell.
void FloorKernel(const Geometry& g) {
  std::pmr::monotonic_buffer_resource arena(g.blocks.size() * kBlockBytes);
  CellMap<Block*> cells;
  cells.Reserve(g.blocks.size());
  for (const Block* b : g.blocks) {
    auto* copy = static_cast<Block*>(b->Dup1(arena));
    copy->position = b->position;
    copy->rotation = b->rotation;
    copy->group = b->group;
    cells.Set(copy->position, copy);
  }
  benchmark::DoNotOptimize(cells);
}

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

void BM_Step(benchmark::State& state) {
  const Geometry& g = *FactoryOf(static_cast<int>(state.range(0))).running;
  const auto blocks = static_cast<int64_t>(g.blocks.size());
  Clock::duration step_time{}, release_time{}, floor_time{};
  int64_t allocations = 0;
  for (auto _ : state) {
    const int64_t allocations_before = HeapAllocations();
    const Clock::time_point t0 = Clock::now();
    std::shared_ptr<const Geometry> next = Geometry::ComputeNextStep(g);
    benchmark::DoNotOptimize(next);
    // Freeing the new geometry counts with the step, as a run that keeps a
    // window of cycles frees one per step; its share is reported apart.
    const Clock::time_point computed = Clock::now();
    next.reset();
    const Clock::time_point t1 = Clock::now();
    allocations += HeapAllocations() - allocations_before;
    state.PauseTiming();
    const Clock::time_point t2 = Clock::now();
    FloorKernel(g);
    floor_time += Clock::now() - t2;
    step_time += t1 - t0;
    release_time += t1 - computed;
    state.ResumeTiming();
  }
  const auto n = static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * blocks);
  state.counters["blocks"] = static_cast<double>(blocks);
  state.counters["block_steps_per_s"] = static_cast<double>(blocks) * n / Seconds(step_time);
  state.counters["ns_per_block"] = Seconds(step_time) * 1e9 / (n * static_cast<double>(blocks));
  state.counters["release_ns_per_block"] =
      Seconds(release_time) * 1e9 / (n * static_cast<double>(blocks));
  state.counters["step_over_floor"] = Seconds(step_time) / Seconds(floor_time);
  state.counters["allocs_per_step"] = static_cast<double>(allocations) / n;
  state.counters["allocs_per_block"] =
      static_cast<double>(allocations) / (n * static_cast<double>(blocks));
}

// Where a step's time goes: nanoseconds per block of each phase.
void BM_StepPhases(benchmark::State& state) {
  const Geometry& g = *FactoryOf(static_cast<int>(state.range(0))).running;
  std::array<Clock::duration, GeometryUpdater::kPhases.size()> phase_time{};
  for (auto _ : state) {
    GeometryUpdater updater(g);
    for (size_t i = 0; i < GeometryUpdater::kPhases.size(); ++i) {
      const Clock::time_point t0 = Clock::now();
      (updater.*GeometryUpdater::kPhases[i].run)();
      phase_time[i] += Clock::now() - t0;
    }
    benchmark::DoNotOptimize(updater.TakeFinal());
  }
  const double block_steps =
      static_cast<double>(state.iterations()) * static_cast<double>(g.blocks.size());
  for (size_t i = 0; i < GeometryUpdater::kPhases.size(); ++i) {
    state.counters[GeometryUpdater::kPhases[i].name] = Seconds(phase_time[i]) * 1e9 / block_steps;
  }
}

void BM_FloorKernel(benchmark::State& state) {
  const Geometry& g = *FactoryOf(static_cast<int>(state.range(0))).running;
  for (auto _ : state) FloorKernel(g);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(g.blocks.size()));
  state.counters["blocks"] = static_cast<double>(g.blocks.size());
}

void BM_BuildInitialGeometry(benchmark::State& state) {
  const Factory& f = FactoryOf(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(f.model.BuildInitialGeometry());
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(f.model.blocks().size()));
  state.counters["model_blocks"] = static_cast<double>(f.model.blocks().size());
}

void BM_DecodeBlockList(benchmark::State& state) {
  const FactoryLevel level(FactoryOf(static_cast<int>(state.range(0))).block_list);
  for (auto _ : state) {
    Model model;
    model.Deserialize(level);
    benchmark::DoNotOptimize(model);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(level.blocks.size() / 4));
}

// What the game holds of a run at most: the geometries computed ahead of the
// one shown and those kept for rewinding, all from cycle zero on.
constexpr int kComputedAhead = 15;
constexpr int kKeptForRewinding = 501;

void BM_MemoryOfKeptGeometries(benchmark::State& state) {
  const Model& model = FactoryOf(static_cast<int>(state.range(0))).model;
  for (auto _ : state) {
    const int64_t bytes_before = HeapBytesInUse();
    std::deque<std::shared_ptr<const Geometry>> kept;
    kept.push_back(model.BuildInitialGeometry());
    double rewinding_bytes = 0;  // the run's history alone
    while (kept.size() < kComputedAhead + kKeptForRewinding) {
      kept.push_back(Geometry::ComputeNextStep(*kept.back()));
      if (kept.size() == kKeptForRewinding) rewinding_bytes = static_cast<double>(HeapBytesInUse() - bytes_before);
    }
    const auto bytes = static_cast<double>(HeapBytesInUse() - bytes_before);
    state.counters["MB_of_501_kept"] = rewinding_bytes / 1e6;
    state.counters["geometries"] = static_cast<double>(kept.size());
    state.counters["MB"] = bytes / 1e6;
    state.counters["KB_per_geometry"] = bytes / 1e3 / static_cast<double>(kept.size());
  }
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (const int blocks : kFactorySizes) b->Arg(blocks);
}

BENCHMARK(BM_Step)->Apply(Sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StepPhases)->Apply(Sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FloorKernel)->Apply(Sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildInitialGeometry)->Apply(Sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeBlockList)->Apply(Sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryOfKeptGeometries)->Arg(10'000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillmar::bench
