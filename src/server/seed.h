#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "server/level_database.h"
#include "server/record_checks.h"

namespace quillmar::server {

struct SeedReport {
  int levels_in_file = 0;
  int added = 0;
  int changed = 0;
  // One line per level that was not filed, with the reason.
  std::vector<std::string> skipped;
};

// Files the levels of a store file (a LevelStore in JSON, such as the
// built-in levels) as store levels. Levels that a game could not use (a
// codename that does not fit the scores text, blocks that do not decode, no
// blocks at all, a title, author or category a game could not show) are
// skipped and named. Throws std::runtime_error when the
// file cannot be read or is not a store.
SeedReport SeedFromStoreFile(LevelDatabase& database, const std::filesystem::path& store_file,
                             const ServerLimits& limits);

}  // namespace quillmar::server
