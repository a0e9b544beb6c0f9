// What a durable save costs: the editor saves the player's solution every
// 30 seconds and before each run, each save syncing the file and its folder.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "levels/json_io.h"
#include "levels/records.h"

namespace quillmar {
namespace {

namespace fs = std::filesystem;

void BM_SaveSolution(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / ("quillmar-save-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  SolutionFile solution;
  solution.min_input_steps = 4;
  for (int i = 0; i < state.range(0); ++i) solution.blocks.insert(solution.blocks.end(), {114, i % 10, i / 10, -i % 7});
  const fs::path path = dir / "C-ABCDEFGHIJK.s1.jsl";
  for (auto _ : state) {
    solution.solved_cycles = static_cast<int>(state.iterations());
    if (!SaveJson(path, solution, false)) state.SkipWithError("the save failed");
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_SaveSolution)->Arg(150)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quillmar
