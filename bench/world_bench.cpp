// The per-frame CPU cost of the World's display of a 10,000-block factory:
// taking a new Geometry (UpdateBlocks), building the instance matrices of
// every cell for one camera at an interpolated time (moving and turning
// groups included), and the World's whole before-cull work for a camera
// (the draws handed to the renderer). A whole headless frame is measured
// too, though on a software GL driver the drawing itself dominates it.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "world/factory_stage.h"
#include "levels/settings.h"
#include "sim/blocks.h"

namespace quillmar {
namespace {

constexpr int kSide = 100;  // 100 x 100 cells, 10,000 blocks

struct TenThousandBlocks {
  std::shared_ptr<Geometry> geom = std::make_shared<Geometry>();
  std::vector<std::unique_ptr<Block>> owned;

  TenThousandBlocks() {
    // A quarter still machines, a quarter products sliding right, a
    // quarter products in turning groups of four, a quarter conveyors.
    Group* sliding = geom->NewGroup();
    sliding->movement = UnitVector3Int::right;
    Group* turning = nullptr;
    for (int i = 0; i < kSide * kSide; ++i) {
      const Int3 cell(i % kSide, 0, i / kSide);
      std::unique_ptr<Block> block;
      switch (i % 4) {
        case 0: block = std::make_unique<PusherBlock>(); break;
        case 1: block = std::make_unique<ProductBlock>(uint8_t{1}); block->group = sliding; break;
        case 2:
          if (i % 16 == 2) {
            turning = geom->NewGroup();
            geom->group_rotations[turning] =
                std::make_shared<GroupRotationInfo>(GroupRotationInfo{cell, RotationInt::identity});
          }
          block = std::make_unique<ProductBlock>(uint8_t{2});
          block->group = turning;
          break;
        default: block = std::make_unique<ConveyorBlock>(); break;
      }
      block->position = cell;
      geom->blocks.push_back(block.get());
      owned.push_back(std::move(block));
    }
  }
};

FactoryStage& Stage() {
  static FactoryStage* stage = [] {
    auto* s = new FactoryStage({640, 480}, DefaultResourcesDir());
    s->Open(std::make_shared<Model>(), std::make_shared<Model>(), "Blue");
    return s;
  }();
  return *stage;
}

void BM_UpdateBlocks10k(benchmark::State& state) {
  FactoryStage& stage = Stage();
  TenThousandBlocks blocks;
  for (auto _ : state) stage.world().UpdateBlocks(blocks.geom, false);
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_UpdateBlocks10k)->Unit(benchmark::kMicrosecond);

void BM_BuildMatrices10k(benchmark::State& state) {
  FactoryStage& stage = Stage();
  TenThousandBlocks blocks;
  stage.world().UpdateBlocks(blocks.geom, false);
  const Mat4 world_matrix = stage.world().node().LocalToWorld();
  float checksum = 0;
  float delta = -0.5f;
  for (auto _ : state) {
    stage.world().SetShiftTime(delta);
    for (const WorldColl* cell : stage.world().all_cells()) {
      cell->DrawMeshInstanced(world_matrix, [&](const DrawCall&, const Mesh&, std::span<const Mat4> m) {
        checksum += m.back()[3][0];
      });
    }
    delta = delta < -0.9f ? 0.0f : delta - 0.01f;
  }
  benchmark::DoNotOptimize(checksum);
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_BuildMatrices10k)->Unit(benchmark::kMicrosecond);

void BM_BeforeCullForOneCamera10k(benchmark::State& state) {
  FactoryStage& stage = Stage();
  TenThousandBlocks blocks;
  stage.world().UpdateBlocks(blocks.geom, false);
  for (auto _ : state) {
    stage.world().SetShiftTime(-0.5f);
    stage.world().DrawForCamera(stage.camera());
    state.PauseTiming();
    stage.renderer().Render(stage.camera());  // takes this camera's queued draws
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_BeforeCullForOneCamera10k)->Unit(benchmark::kMicrosecond)->Iterations(50);

void BM_WholeHeadlessFrame10k(benchmark::State& state) {
  FactoryStage& stage = Stage();
  TenThousandBlocks blocks;
  stage.world().UpdateBlocks(blocks.geom, false);
  for (auto _ : state) {
    stage.world().SetShiftTime(-0.5f);
    stage.engine().RunFrame(SecondsToTicks(1.0 / 90));
    stage.renderer().Finish();
  }
}
BENCHMARK(BM_WholeHeadlessFrame10k)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
}  // namespace quillmar
