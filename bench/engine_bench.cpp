// The engine's per-frame costs: component updates and tasks in a frame, and
// the two collision queries the controllers ask every frame.

#include <benchmark/benchmark.h>

#include "engine/engine.h"
#include "engine/log.h"

namespace quillmar {
namespace {

struct Spinner : SceneComponent {
  float angle = 0;
  void Update() override { angle += engine().clock().delta_time(); }
};

EngineOptions HeadlessOptions() {
  EngineOptions options;
  options.audio.output = AudioOutput::Null;
  return options;
}

constexpr Ticks kFrame = 11'111'111;  // 90 frames per second

// One frame with N updating components and N/10 tasks waiting a frame each.
void BM_FrameWithComponentsAndTasks(benchmark::State& state) {
  Log::SetEcho(false);
  Engine engine(HeadlessOptions());
  const int count = static_cast<int>(state.range(0));
  for (int i = 0; i < count; ++i) {
    SceneNode& node = engine.CreateNode("spinner");
    Spinner& spinner = node.AddComponent<Spinner>();
    if (i % 10 == 0) {
      spinner.StartTask([](Spinner& self) -> FrameTask {
        for (;;) {
          co_await NextFrame();
          self.angle = -self.angle;
        }
      }(spinner));
    }
  }
  for (auto _ : state) engine.RunFrame(kFrame);
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_FrameWithComponentsAndTasks)->Arg(100)->Arg(1000)->Arg(10000);

// N shapes of the three kinds on rotated, scaled nodes in a 10 m cube.
void AddShapes(Engine& engine, int count) {
  for (int i = 0; i < count; ++i) {
    SceneNode& node = engine.CreateNode("shape");
    node.set_position(Vec3(float(i % 10), float(i / 10 % 10), float(i / 100 % 10)));
    node.set_rotation(EulerDegrees(Vec3(float(i * 7 % 90), float(i * 13 % 90), 0)));
    node.set_local_scale(Vec3(0.3f, 0.2f, 0.4f));
    CollisionShape& shape = node.AddComponent<CollisionShape>();
    shape.kind = static_cast<CollisionShape::Kind>(i % 3);
  }
}

void BM_OverlapSphere(benchmark::State& state) {
  Log::SetEcho(false);
  Engine engine(HeadlessOptions());
  AddShapes(engine, static_cast<int>(state.range(0)));
  float x = 0;
  for (auto _ : state) {
    x = x > 9 ? 0 : x + 0.37f;
    benchmark::DoNotOptimize(engine.physics().OverlapSphere(Vec3(x, 4.5f, 4.5f), 0.02f));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OverlapSphere)->Arg(100)->Arg(1000);

void BM_Raycast(benchmark::State& state) {
  Log::SetEcho(false);
  Engine engine(HeadlessOptions());
  AddShapes(engine, static_cast<int>(state.range(0)));
  float y = 0;
  for (auto _ : state) {
    y = y > 9 ? 0 : y + 0.37f;
    benchmark::DoNotOptimize(engine.physics().Raycast(Vec3(-1, y, 4.5f), Vec3(1, 0, 0.01f), 100));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Raycast)->Arg(100)->Arg(1000);

}  // namespace
}  // namespace quillmar
