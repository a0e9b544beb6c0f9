// A whole game frame on the main thread while the 10,000-block bench
// factory runs at the speed box's highest speed: the engine's frame (the
// scene loader, the run loop taking its Geometries, the controllers) and the
// World's before-cull work for the two eye cameras, without the GPU's
// drawing (the eyes have no image to draw into). The Geometries are
// computed ahead on the run's own thread, as in the game; pinned to one core
// with the main thread, it computes while the main thread waits for a due
// Geometry (the replay's wait, which a 90 Hz game spends waiting for the
// display): the CPU time counted is the main thread's. A 90 Hz frame lasts
// 11.1 ms, of which at least half is to stay free for the drawing.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/camera.h"
#include "factories/factories.h"
#include "game/cmd_play.h"
#include "game/cmd_speed.h"
#include "game/game_components.h"
#include "game/play_level.h"
#include "game/scene_loader.h"
#include "tools/tool_selection_ui.h"
#include "game/scene_setup.h"
#include "levels/level.h"
#include "levels/settings.h"
#include "ombrellui/ombrell.h"
#include "ombrellui/scripted_manager.h"
#include "ombrellui/vr_program.h"

namespace quillmar {
namespace {

constexpr double kFrameSeconds = 1.0 / 90;

// The game with the factory open and running, made once.
class RunningFactory {
 public:
  RunningFactory() {
    LevelSettings settings;
    settings.data_dir = std::filesystem::temp_directory_path() / "quillmar_game_frame_bench";
    settings.resources_dir = DefaultResourcesDir();
    Level::ResetForTests(settings);
    VrProgramOptions options;
    options.headless = true;
    options.size = {64, 64};
    options.data_root = DefaultResourcesDir();
    program_ = std::make_unique<VrProgram>(options);
    program_->OpenDisplay();
    Engine& engine = program_->engine();
    RegisterGameComponents(engine.component_types());
    SceneLoader::Configure({&program_->renderer(), DefaultResourcesDir(), nullptr});
    program_->StartVr([](Engine& e) { return std::make_unique<ScriptedVRManager>(e); });
    // The picture is not drawn: the eyes below take the World's draws.
    engine.set_renderer(nullptr);
    World::services.geometry_wait = std::chrono::seconds(60);
    engine.LoadScene("Bkgnd Red");
    Frame();

    PlayLevel level;
    level.level_file = std::make_shared<LevelFile>();
    level.level_file->codename = "BENCH-FACTORY";
    level.level_file->background = "Red";
    level.level_file->blocks = bench::FactoryBlockList(10'000);
    level.solution_file = std::make_shared<SolutionFile>();
    level.model_base = std::make_shared<Model>(bench::MakeFactory(10'000));
    level.model = std::make_shared<Model>();
    SceneSetup::LoadLevel(level, /*level_editor=*/false);
    for (int i = 0; i < 5; ++i) Frame();

    for (Camera* eye : {&left_, &right_}) {
      eye->target = CameraTarget{CameraTarget::Kind::Offscreen, nullptr, 0};
      eye->position = Vec3(eye == &left_ ? -0.032f : 0.032f, 1.6f, -1.5f);
      eye->near_plane = 0.05f;
    }
    CmdPlay& play = engine.CreateNode("play").AddComponent<CmdPlay>();
    play.Execute(*Ombrell::GetControllers()[1]);
    Frame();
    // The speed box's highest speed.
    for (CmdSpeed* item : SceneLoader::tsel_ui()->node().GetComponentsInChildren<CmdSpeed>()) {
      highest_speed_ = std::max(highest_speed_, item->selectGameSpeed);
    }
    CmdPlay::current_game_speed = highest_speed_;
    // Twenty cycles into the run, the products released.
    while (CmdPlay::current_cycles < 20) Frame();
  }

  // One game frame without the GPU.
  void Frame() {
    program_->engine().RunFrame(SecondsToTicks(kFrameSeconds));
    program_->renderer().Render(left_);
    program_->renderer().Render(right_);
  }

  float highest_speed() const { return highest_speed_; }

 private:
  std::unique_ptr<VrProgram> program_;
  Camera left_, right_;
  float highest_speed_ = 0;
};

RunningFactory& Factory() {
  static RunningFactory* factory = new RunningFactory;
  return *factory;
}

void BM_GameFrameRunning10k(benchmark::State& state) {
  RunningFactory& factory = Factory();
  const int cycles_before = CmdPlay::current_cycles;
  for (auto _ : state) factory.Frame();
  state.counters["cycles_per_second"] = factory.highest_speed();
  state.counters["cycles_per_frame"] =
      static_cast<double>(CmdPlay::current_cycles - cycles_before) / static_cast<double>(state.iterations());
  state.counters["blocks"] = static_cast<double>(CmdPlay::run()->past_geometries.back()->blocks.size());
}
// The main thread's time, then the process's: with the Geometries'
// computation on the same core.
BENCHMARK(BM_GameFrameRunning10k)->Unit(benchmark::kMillisecond)->Iterations(900);
BENCHMARK(BM_GameFrameRunning10k)->Unit(benchmark::kMillisecond)->Iterations(900)->MeasureProcessCPUTime();

}  // namespace
}  // namespace quillmar
