/*
 * Loads, merges, orders and compares level stores. LoadStore gives the store to start from, and
 * MergeStoreUpdate folds an update into it: it filters and cleans the new levels, picks the latest
 * record of each codename and writes the scores into the picked records. Unchanged records are
 * shared between the old store and the merged one, so a store that another thread uses has to go
 * through CopyStore first. SortedCategories and SortLevels put levels in order for display, and
 * CompareStores tells two stores apart by codename.
 */
#include "levels/store.h"

#include <algorithm>

#include <tsl/ordered_map.h>

#include "levels/codename.h"
#include "levels/json_io.h"
#include "levels/log.h"
#include "levels/plain_text.h"

namespace quillmar {
namespace {

bool HasLevels(const std::optional<LevelStore>& store) { return store && !store->levels.empty(); }

// Reads a decimal number that may have blanks around it.
std::optional<int> ParseDecimal(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // A blank field, or a sign alone, holds no number; the caller then puts in its own default.
  if (text.empty()) return std::nullopt;
  // Callers pass four characters at most, so the value stays far inside an int.
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

constexpr size_t kScoreCodenameLength = 13;

// Cuts the text at blanks into segments, each a codename of 13 characters followed directly by
// that level's statistics. A segment that is too short throws, but the segments before it have
// already been written into their records.
void AttachScores(std::string_view scores, const tsl::ordered_map<std::string, long>& index_of,
                  std::vector<std::shared_ptr<LevelFile>>& working) {
  while (!scores.empty()) {
    const size_t blank = scores.find(' ');
    const std::string_view segment = scores.substr(0, blank);
    scores = blank == std::string_view::npos ? std::string_view() : scores.substr(blank + 1);
    // Doubled blanks leave empty segments, which are no error.
    if (segment.empty()) continue;
    if (segment.size() < kScoreCodenameLength) {
      throw ScoresError("the scores segment \"" + std::string(segment) + "\" is shorter than a codename");
    }
    const auto it = index_of.find(std::string(segment.substr(0, kScoreCodenameLength)));
    // Levels that the store does not know, or that the update has just removed (-1), are passed
    // over.
    if (it == index_of.end() || it->second < 0) continue;
    working[static_cast<size_t>(it->second)]->score_stats = segment.substr(kScoreCodenameLength);
  }
}

// Texts from the server are shown as they are wherever the game shows a
// level; what could not be shown as text, or would not fit, stays out.
void MakeTextsPlain(LevelFile& level) {
  level.title = PlainText(level.title, kMaxShownTextChars);
  level.author = PlainText(level.author, kMaxShownTextChars);
  level.category = PlainText(level.category, kMaxShownTextChars);
}

}  // namespace

// Null records go too, so the code after a call can dereference every level left.
void DropUnsafeLevels(LevelList& levels, std::string_view source) {
  std::erase_if(levels, [&](const std::shared_ptr<LevelFile>& level) {
    if (!level) return true;
    const std::string problem = CodenameProblem(level->codename);
    if (problem.empty()) return false;
    LogError(std::string(source) + ": refused the level \"" + PrintableCodename(level->codename) +
             "\": " + problem);
    return true;
  });
}

std::shared_ptr<LevelStore> LoadStore(const std::filesystem::path& store_file,
                                      const std::filesystem::path& built_in_file, StoreSource* out_source) {
  StoreSource source = StoreSource::StoreFile;
  std::optional<LevelStore> store = LoadJson<LevelStore>(store_file);
  if (store) DropUnsafeLevels(store->levels, store_file.string());
  // A store file that loads but has no usable level is treated like one that does not load.
  if (!HasLevels(store)) {
    source = StoreSource::BuiltInLevels;
    std::string text;
    bool missing = false;
    if (!json_io_detail::ReadText(built_in_file, text, missing)) {
      store = LoadJsonFromString<LevelStore>(text);
      if (store) DropUnsafeLevels(store->levels, built_in_file.string());
    } else {
      store.reset();
    }
  }
  if (!HasLevels(store)) {
    source = StoreSource::Empty;
    LogError("Resources/BuiltInLevels could not be loaded!");
    // With revision 0, the next update request asks from the very start.
    store = LevelStore{LevelFile::VERSION, 0, {}};
  }
  if (out_source != nullptr) *out_source = source;
  return std::make_shared<LevelStore>(std::move(*store));
}

LevelStore CopyStore(const LevelStore& store) {
  LevelStore copy{store.version, store.latest_revision, {}};
  copy.levels.reserve(store.levels.size());
  // Copying the vector alone would copy the pointers and leave both stores with the same records.
  for (const auto& level : store.levels) copy.levels.push_back(std::make_shared<LevelFile>(*level));
  return copy;
}

LevelStore MergeStoreUpdate(const LevelStore& store, StoreUpdate update) {
  // Only the levels and the revision are held back; the update's scores are still attached below.
  if (update.revision == 0) {
    update.revision = store.latest_revision;
    update.mod_levels.clear();
  }
  DropUnsafeLevels(update.mod_levels, "store update");
  for (const auto& level : update.mod_levels) MakeTextsPlain(*level);

  // Each codename maps to the index of its latest version, or -1 when the
  // update removes it.
  std::vector<std::shared_ptr<LevelFile>> working;
  tsl::ordered_map<std::string, long> index_of;
  for (const auto& level : store.levels) {
    index_of[level->codename] = static_cast<long>(working.size());
    working.push_back(level);
  }
  // With A and B in the store at 0 and 1, an update with a new A and an empty B sets A to 2 and B
  // to -1. The last loop then keeps only entry 2.
  for (const auto& level : update.mod_levels) {
    if (level->IsEmpty()) {
      index_of[level->codename] = -1;
    } else {
      index_of[level->codename] = static_cast<long>(working.size());
      working.push_back(level);
    }
  }

  // This has to follow the loop above, so that a changed level's scores reach its new record and
  // not the one it replaces.
  AttachScores(update.scores, index_of, working);

  LevelStore merged{LevelFile::VERSION, update.revision, {}};
  for (size_t i = 0; i < working.size(); ++i) {
    // An entry survives only if its codename still points at it, which drops replaced and removed
    // levels as well as earlier duplicates. Every entry's codename was put in the map, so at()
    // finds it.
    if (index_of.at(working[i]->codename) == static_cast<long>(i)) merged.levels.push_back(working[i]);
  }
  return merged;
}

// A group has 24 characters: 4 for the bucket width, then 2 for each of the 10 counts. Index 1
// starts at character 24 and therefore needs a text of at least 48.
std::optional<ScoreHistogram> ParseScoreStats(std::string_view score_stats, int index) {
  constexpr size_t kGroup = 24;
  if (index < 0 || score_stats.size() < kGroup * static_cast<size_t>(index + 1)) return std::nullopt;
  const std::string_view group = score_stats.substr(kGroup * static_cast<size_t>(index), kGroup);
  ScoreHistogram histogram;
  const std::optional<int> width = ParseDecimal(group.substr(0, 4));
  // The width must stay above zero because BucketOf divides by it.
  histogram.bucket_width = width && *width > 0 ? *width : 1;
  for (int i = 0; i < ScoreHistogram::kBuckets; ++i) {
    histogram.counts[static_cast<size_t>(i)] = ParseDecimal(group.substr(4 + 2 * static_cast<size_t>(i), 2)).value_or(0);
  }
  return histogram;
}

std::vector<std::string> SortedCategories(const LevelList& levels) {
  // The map keeps the order of first appearance, and the stable sort below keeps it among
  // categories with equal keys.
  tsl::ordered_map<std::string, float> keys;
  for (const auto& level : levels) {
    if (level->category == LevelFile::CATEGORY_CUSTOM) continue;
    if (level->cat_sort != 0) {
      keys[level->category] = level->cat_sort;
    } else {
      // Adds the category with key 0 but leaves a key found earlier alone.
      keys.try_emplace(level->category, 0.0f);
    }
  }
  std::vector<std::pair<std::string, float>> ordered(keys.begin(), keys.end());
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const auto& a, const auto& b) { return a.second < b.second; });
  std::vector<std::string> categories;
  for (auto& [category, key] : ordered) categories.push_back(std::move(category));
  categories.push_back(LevelFile::CATEGORY_CUSTOM);
  return categories;
}

void SortLevels(LevelList& levels) {
  std::stable_sort(levels.begin(), levels.end(), [](const auto& a, const auto& b) {
    if (a->title_sort != b->title_sort) return a->title_sort < b->title_sort;
    // The codename settles equal titles, so the order does not depend on how the list arrived.
    return a->codename < b->codename;
  });
}

// Each level found in both stores is struck from old_levels, so what is left there at the end was
// removed.
StoreChanges CompareStores(const LevelStore& before, const LevelStore& after) {
  tsl::ordered_map<std::string, const LevelFile*> old_levels;
  for (const auto& level : before.levels) old_levels[level->codename] = level.get();
  StoreChanges changes;
  for (const auto& level : after.levels) {
    const auto it = old_levels.find(level->codename);
    if (it == old_levels.end()) {
      changes.added.push_back(level->codename);
    } else {
      if (ToJsonText(*it->second) != ToJsonText(*level)) changes.changed.push_back(level->codename);
      old_levels.erase(it);
    }
  }
  for (const auto& [codename, level] : old_levels) changes.removed.push_back(codename);
  // A second map is needed because old_levels has lost its matched entries by now. Statistics that
  // have become empty are not counted.
  tsl::ordered_map<std::string, std::string> old_scores;
  for (const auto& level : before.levels) old_scores[level->codename] = level->score_stats;
  for (const auto& level : after.levels) {
    const auto it = old_scores.find(level->codename);
    if (!level->score_stats.empty() && (it == old_scores.end() || it->second != level->score_stats)) {
      ++changes.scored;
    }
  }
  return changes;
}

}  // namespace quillmar
