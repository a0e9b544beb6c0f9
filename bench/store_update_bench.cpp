// Reading and merging a store update of thousands of levels, as the update
// thread does it, and the size of such an answer.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "levels/json_io.h"
#include "levels/records.h"
#include "levels/store.h"

namespace quillmar {
namespace {

// A level of a typical size: 150 blocks.
std::shared_ptr<LevelFile> MakeLevel(int index) {
  auto level = std::make_shared<LevelFile>();
  // Adding the index to an eleven-digit base keeps the length fixed and the codenames distinct:
  // index 7 gives W-10000000007.
  level->codename = "W-" + std::to_string(10000000000LL + index).substr(0, 11);
  level->title = "Workshop level " + std::to_string(index);
  level->author = "someone";
  level->category = "Workshop";
  level->version = LevelFile::VERSION;
  level->title_sort = static_cast<float>(index);
  level->min_input_steps = 4;
  level->background = "Red";
  // Four integers per block. The second and third differ as a pair for every i, and the last runs
  // from 0 down to -6, since % keeps the sign of -i: i = 23 appends 114, 3, 2, -2.
  for (int i = 0; i < 150; ++i) level->blocks.insert(level->blocks.end(), {114, i % 10, i / 10, -i % 7});
  return level;
}

std::string UpdateText(int count) {
  StoreUpdate update{12, {}, ""};
  for (int i = 0; i < count; ++i) {
    update.mod_levels.push_back(MakeLevel(i));
    // Each level adds 62 characters here: a 13-character codename, 48 digits and a space.
    update.scores += update.mod_levels.back()->codename + std::string(48, '1') + " ";
  }
  return ToJsonText(update);
}

void BM_ParseAndMergeStoreUpdate(benchmark::State& state) {
  const std::string text = UpdateText(static_cast<int>(state.range(0)));
  // Holds no levels, so every level of the update is new to it.
  const LevelStore store{LevelFile::VERSION, 11, {}};
  for (auto _ : state) {
    JsonRead<StoreUpdate> update = ParseJsonRecord<StoreUpdate>(text);
    // The merge consumes its update, so each pass parses the text again and starts from a new copy
    // of the store.
    LevelStore merged = MergeStoreUpdate(CopyStore(store), std::move(*update.value));
    benchmark::DoNotOptimize(merged.levels.size());
  }
  state.counters["answer_MiB"] = static_cast<double>(text.size()) / (1 << 20);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseAndMergeStoreUpdate)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_SaveStoreText(benchmark::State& state) {
  LevelStore store{LevelFile::VERSION, 12, {}};
  // Built ahead of the loop, so that only the writing is timed.
  for (int i = 0; i < state.range(0); ++i) store.levels.push_back(MakeLevel(i));
  for (auto _ : state) benchmark::DoNotOptimize(ToJsonText(store).size());
}
BENCHMARK(BM_SaveStoreText)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillmar
