// Score reports on a level that already has many results: each report is a
// new device's first result (the costly case), against the real database
// file. The figure is reports a second at 10,000 and 1,000,000 results.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "server/level_database.h"
#include "server/sqlite_db.h"

namespace {

using quillmar::server::SqliteDatabase;
using quillmar::server::LevelDatabase;
using quillmar::server::Transaction;

constexpr const char* kLevel = "B-FIRSTSTEPS1";

std::filesystem::path FreshDir() {
  const auto dir = std::filesystem::temp_directory_path() / ("quillmar-bench-reports-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// A database whose one level has `results` results of other devices.
std::unique_ptr<LevelDatabase> DatabaseWithResults(const std::filesystem::path& file, long results) {
  auto database = std::make_unique<LevelDatabase>(file);
  quillmar::LevelStore store;
  auto level = std::make_shared<quillmar::LevelFile>();
  level->codename = kLevel;
  level->title = "First steps";
  level->blocks = {114, 0, 0, 0};
  store.levels.push_back(level);
  database->Seed(store);
  SqliteDatabase db(file);
  Transaction fill(db, Transaction::Kind::Write);
  db.Prepare(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ?2) "
        "INSERT INTO results (codename, device, ncycles, nblocks) "
        "SELECT ?1, 'filler' || i, 10 + i % 500, 1 + i % 90 FROM n")
      .Bind(1, std::string_view(kLevel))
      .Bind(2, int64_t{results})
      .Run();
  fill.Commit();
  // The first report after a fill counts the level's results once.
  database->AddScore(kLevel, "warm-up", 50, 5);
  return database;
}

void BM_NewDeviceReport(benchmark::State& state) {
  const auto dir = FreshDir();
  auto database = DatabaseWithResults(dir / "levels.sqlite3", state.range(0));
  long device = 0;
  for (auto _ : state) {
    ++device;
    benchmark::DoNotOptimize(
        database->AddScore(kLevel, "bench" + std::to_string(device), 10 + static_cast<int>(device % 300), 7));
  }
  state.counters["reports_per_second"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                            benchmark::Counter::kIsRate);
  database.reset();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_NewDeviceReport)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
