// One step of the simulation on factories of growing size.

#include <benchmark/benchmark.h>

#include <memory>

#include "sim/blocks.h"
#include "sim/geometry.h"
#include "sim/model.h"

namespace quillmar {
namespace {

template <class T>
void Add(Model& model, Int3 cell, RotationInt rotation = RotationInt::identity) {
  auto block = std::make_shared<T>();
  block->position = cell;
  block->rotation = rotation;
  model.AddBlock(std::move(block));
}

void AddProduct(Model& model, Int3 cell, uint8_t kind) {
  auto product = std::make_shared<ProductBlock>(kind);
  product->position = cell;
  model.AddBlock(std::move(product));
}

// `lines` parallel belt lines on a floor of walls, each an input releasing
// to the right onto 20 belts that end at an output, stepped until products
// fill the belts.
std::shared_ptr<const Geometry> BeltLines(int lines) {
  const RotationInt right(UnitVector3Int::right, UnitVector3Int::back);
  Model model;
  for (int z = 0; z < lines * 2; z += 2) {
    for (int x = 0; x <= 21; ++x) {
      auto wall = std::make_shared<Wall>(0);
      wall->position = {x, 0, z};
      model.AddBlock(std::move(wall));
    }
    Add<InputConveyorBlock>(model, {0, 1, z}, right);
    AddProduct(model, {0, 2, z}, 3);
    for (int x = 1; x <= 20; ++x) Add<ConveyorBlock>(model, {x, 1, z}, right);
    Add<OutputNumberBlock>(model, {21, 1, z});
    AddProduct(model, {21, 2, z}, 3);
  }
  model.ChangeMinInputSteps(2, false);
  std::shared_ptr<const Geometry> g = model.BuildInitialGeometry(nullptr);
  for (int i = 0; i < 30; ++i) g = Geometry::ComputeNextStep(*g);
  return g;
}

void BM_StepOfBeltLines(benchmark::State& state) {
  const auto g = BeltLines(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(Geometry::ComputeNextStep(*g));
  state.counters["blocks"] = static_cast<double>(g->blocks.size());
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(g->blocks.size()));
}
BENCHMARK(BM_StepOfBeltLines)->Arg(1)->Arg(10)->Arg(100);

void BM_BuildInitialGeometry(benchmark::State& state) {
  const RotationInt right(UnitVector3Int::right, UnitVector3Int::back);
  Model model;
  for (int z = 0; z < static_cast<int>(state.range(0)); ++z) {
    for (int x = 0; x < 20; ++x) {
      auto wall = std::make_shared<Wall>(0);
      wall->position = {x, 0, z};
      model.AddBlock(std::move(wall));
      Add<ConveyorBlock>(model, {x, 1, z}, right);
      AddProduct(model, {x, 2, z}, 3);
    }
  }
  for (auto _ : state) benchmark::DoNotOptimize(model.BuildInitialGeometry(nullptr));
}
BENCHMARK(BM_BuildInitialGeometry)->Arg(10)->Arg(100);

}  // namespace
}  // namespace quillmar
