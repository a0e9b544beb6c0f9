/*
 * Reads a store file, sets aside the levels that fail a check and files the rest with a single
 * Seed call, reporting what was added, changed and skipped.
 */
#include "server/seed.h"

#include <stdexcept>

#include "levels/codename.h"
#include "levels/json_io.h"

namespace quillmar::server {

SeedReport SeedFromStoreFile(LevelDatabase& database, const std::filesystem::path& store_file,
                             const ServerLimits& limits) {
  JsonRead<LevelStore> read = ReadJsonFile<LevelStore>(store_file);
  if (!read.value) throw std::runtime_error("cannot seed from " + store_file.string() + ": " + read.error);

  SeedReport report;
  LevelStore usable;
  report.levels_in_file = static_cast<int>(read.value->levels.size());
  for (auto& level : read.value->levels) {
    if (!level) {
      report.skipped.push_back("a null entry in the level list");
      continue;
    }
    // Each check runs only while no problem has been found, so a skipped level is reported with
    // its first problem alone.
    std::string problem = StoreCodenameProblem(level->codename);
    if (problem.empty() && level->IsEmpty()) problem = "it has no blocks";
    if (problem.empty()) problem = ShownTextProblem(*level, limits);
    if (problem.empty()) problem = BlockListProblem(*level, limits);
    if (!problem.empty()) {
      report.skipped.push_back(PrintableCodename(level->codename) + ": " + problem);
      continue;
    }
    usable.levels.push_back(std::move(level));
  }
  const LevelDatabase::SeedResult result = database.Seed(usable);
  report.added = result.added;
  report.changed = result.changed;
  // Seed may refuse levels that passed the checks above; its reasons are added after theirs, so
  // levels_in_file can exceed the number handed to Seed.
  report.skipped.insert(report.skipped.end(), result.refused.begin(), result.refused.end());
  return report;
}

}  // namespace quillmar::server
