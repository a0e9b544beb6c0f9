#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "levels/records.h"

namespace quillmar {

// A scores text that cannot be cut into codenames and statistics.
class ScoresError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using LevelList = std::vector<std::shared_ptr<LevelFile>>;

// Drops (with a logged error) the levels whose codename cannot be a file name.
void DropUnsafeLevels(LevelList& levels, std::string_view source);

enum class StoreSource { StoreFile, BuiltInLevels, Empty };

// The store file, else the built-in levels, else an empty store (logged).
std::shared_ptr<LevelStore> LoadStore(const std::filesystem::path& store_file,
                                      const std::filesystem::path& built_in_file,
                                      StoreSource* out_source = nullptr);

// A copy whose level records are new objects: a request thread works on it
// while the main thread goes on writing the originals' score statistics.
LevelStore CopyStore(const LevelStore& store);

// The longest title, author or category the game takes from the server, in
// code points: twice what the level server accepts.
inline constexpr size_t kMaxShownTextChars = 128;

// The store after an update: changed and new levels after the unchanged
// ones, removed ones gone, score statistics written into the level records
// (so the store passed in is a private copy). A revision of 0 keeps the
// levels and the revision. Throws ScoresError on a malformed scores text;
// levels with unsafe codenames are dropped; the new levels' titles, authors
// and categories lose their control and text-direction characters and are
// cut to kMaxShownTextChars.
LevelStore MergeStoreUpdate(const LevelStore& store, StoreUpdate update);

// One half of a level's score statistics: bucket i holds the results from
// i * bucket_width + 1 to (i + 1) * bucket_width.
struct ScoreHistogram {
  static constexpr int kBuckets = 10;
  int bucket_width = 1;
  std::array<int, kBuckets> counts{};

  // The bucket of a result (kBuckets or more: beyond the bars).
  int BucketOf(int result) const { return (result - 1) / bucket_width; }
};

// index 0: cycles, 1: blocks. None when the text is too short for it.
std::optional<ScoreHistogram> ParseScoreStats(std::string_view score_stats, int index);

// The picker's categories: by sort key ascending, then "Custom" last. A
// category's key is the cat_sort of its last level with a non-zero one, or 0.
std::vector<std::string> SortedCategories(const LevelList& levels);

// The order of the levels inside a category: title_sort, then codename.
void SortLevels(LevelList& levels);

// What an update changed, by codename.
struct StoreChanges {
  std::vector<std::string> added;
  std::vector<std::string> changed;
  std::vector<std::string> removed;
  int scored = 0;  // levels whose score statistics are new or different
};
StoreChanges CompareStores(const LevelStore& before, const LevelStore& after);

}  // namespace quillmar
