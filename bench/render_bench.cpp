// Drawing a frame of instanced cubes headless, and the CPU work of the
// World's display before it: building one matrix per block from its cell
// position, rotation byte and movement byte, in batches of 500.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <glm/gtc/matrix_transform.hpp>
#include <memory>
#include <vector>

#include "engine/render/mesh_builders.h"
#include "engine/render/render_backend.h"
#include "engine/render/renderer.h"
#include "grid/rotation_int.h"
#include "grid/unit_vector3_int.h"

namespace quillmar {
namespace {

constexpr int kSide = 100;  // 100 x 100 = 10,000 cubes

// One block as the World keeps it: a cell position and two bytes.
struct Entry {
  Vec3 position;
  uint8_t rotation;
  uint8_t movement;
};

std::vector<Entry> MakeEntries(int count) {
  std::vector<Entry> entries;
  entries.reserve(static_cast<std::size_t>(count));
  std::vector<uint8_t> valid;
  for (int b = 0; b < 64; ++b) {
    if (RotationInt::ByteValid(b)) valid.push_back(static_cast<uint8_t>(b));
  }
  for (int i = 0; i < count; ++i) {
    entries.push_back({Vec3(static_cast<float>(i % kSide), static_cast<float>((i / kSide) % 3),
                            static_cast<float>(i / kSide)),
                       valid[static_cast<std::size_t>(i) % valid.size()],
                       i % 4 == 0 ? uint8_t{0} : UnitVector3Int::steps[static_cast<std::size_t>(i) % 6].ToByte()});
  }
  return entries;
}

// The 64 rotation matrices by byte (a tilted one for invalid bytes) and the
// 8 offsets by movement byte, as the World's display builds them once.
struct Tables {
  Tables() {
    for (int b = 0; b < 64; ++b) {
      rotate[static_cast<std::size_t>(b)] =
          RotationInt::ByteValid(b) ? glm::mat4_cast(Quat(RotationInt::FromByte(b)))
                                    : glm::mat4_cast(Quat(Vec3(glm::quarter_pi<float>())));
    }
    for (const UnitVector3Int u : UnitVector3Int::steps) delta[u.ToByte()] = Vec3(u) * -0.4f;
  }
  std::array<Mat4, 64> rotate;
  std::array<Vec3, 8> delta{};
};

// Fills `batch` with up to 500 world matrices and hands each full batch on.
template <class Flush>
void BuildMatrices(const std::vector<Entry>& entries, const Tables& tables, const Mat4& world,
                   std::array<Mat4, kMaxInstancesPerDraw>& batch, Flush flush) {
  int filled = 0;
  for (const Entry& entry : entries) {
    Mat4 local = tables.rotate[entry.rotation];
    local[3] = Vec4(entry.position + tables.delta[entry.movement], 1);
    batch[static_cast<std::size_t>(filled++)] = world * local;
    if (filled == kMaxInstancesPerDraw) {
      flush(std::span<const Mat4>(batch.data(), static_cast<std::size_t>(filled)));
      filled = 0;
    }
  }
  if (filled > 0) flush(std::span<const Mat4>(batch.data(), static_cast<std::size_t>(filled)));
}

void BM_PrepareInstanceMatrices(benchmark::State& state) {
  const std::vector<Entry> entries = MakeEntries(static_cast<int>(state.range(0)));
  const Tables tables;
  const Mat4 world = glm::scale(glm::translate(Mat4(1), Vec3(0.5f, 1, 2)), Vec3(0.1f));
  std::array<Mat4, kMaxInstancesPerDraw> batch;
  for (auto _ : state) {
    BuildMatrices(entries, tables, world, batch,
                  [](std::span<const Mat4> matrices) { benchmark::DoNotOptimize(matrices.data()); });
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PrepareInstanceMatrices)->Arg(1001)->Arg(10000);

// The same, and the batches copied into a camera's draw list, as issuing
// DrawMeshInstanced does.
void BM_PrepareAndIssueInstancedDraws(benchmark::State& state) {
  const std::vector<Entry> entries = MakeEntries(static_cast<int>(state.range(0)));
  const Tables tables;
  const Mat4 world(1);
  std::array<Mat4, kMaxInstancesPerDraw> batch;
  auto backend = CreateHeadlessBackend({16, 16});
  Renderer renderer(*backend);
  const Mesh cube;  // never drawn here
  const auto material = renderer.NewMaterial("standard");
  DrawList list;
  for (auto _ : state) {
    list.Clear();
    BuildMatrices(entries, tables, world, batch,
                  [&](std::span<const Mat4> matrices) { list.Add(cube, 0, *material, matrices, 10); });
    benchmark::DoNotOptimize(list.instances().data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PrepareAndIssueInstancedDraws)->Arg(10000);

// A whole frame of 10,000 lit cubes at 1280 x 720 on Mesa's software
// renderer: 20 instanced calls of 500, a sky, the GPU waited for; with the
// argument 1 the cubes also cast and receive shadows (a larger argument:
// through a shadow map of that size instead of the default).
void BM_FrameOf10000InstancedCubes(benchmark::State& state) {
  auto backend = CreateHeadlessBackend({1280, 720});
  Renderer renderer(*backend);
  renderer.lighting().shadows = state.range(0) != 0;
  if (state.range(0) > 1) renderer.lighting().shadow_map_size = static_cast<int>(state.range(0));
  Camera camera;
  camera.position = Vec3(kSide / 2.0f, 40, -30);
  camera.rotation = glm::quatLookAtLH(glm::normalize(Vec3(kSide / 2.0f, 0, kSide / 2.0f) - camera.position),
                                      Vec3(0, 1, 0));
  camera.clear = ClearMode::Sky;
  auto sky = renderer.NewMaterial("sky");
  sky->properties().SetColor("zenith_color", Color(0.2f, 0.4f, 0.8f, 1));
  sky->properties().SetColor("horizon_color", Color(0.8f, 0.8f, 0.85f, 1));
  renderer.set_sky(sky);
  renderer.lighting().ambient_mode = AmbientMode::Sky;
  renderer.Add(camera);
  const Mesh cube = MakeBox(Vec3(0.8f));
  auto material = renderer.NewMaterial("standard");
  material->set_color(Color(0.9f, 0.5f, 0.1f, 1));

  const std::vector<Entry> entries = MakeEntries(kSide * kSide);
  const Tables tables;
  std::array<Mat4, kMaxInstancesPerDraw> batch;
  renderer.before_cull().Add([&](Camera& drawing) {
    BuildMatrices(entries, tables, Mat4(1), batch, [&](std::span<const Mat4> matrices) {
      renderer.DrawMeshInstanced(drawing, cube, 0, *material, matrices, 0);
    });
  });
  for (auto _ : state) {
    renderer.RenderFrame();
    renderer.Finish();
  }
  state.counters["draw_calls"] = static_cast<double>(renderer.stats().calls.size());
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FrameOf10000InstancedCubes)->Arg(0)->Arg(1)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same frame read back as RGBA, as an off-screen preview picture is.
void BM_ReadBack1280x720(benchmark::State& state) {
  auto backend = CreateHeadlessBackend({1280, 720});
  Renderer renderer(*backend);
  Camera camera;
  renderer.Add(camera);
  for (auto _ : state) {
    renderer.RenderFrame();
    benchmark::DoNotOptimize(backend->ReadWindow(PixelFormat::Rgba8).bytes().data());
  }
}
BENCHMARK(BM_ReadBack1280x720)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quillmar
