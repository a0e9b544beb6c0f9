// A server's answer to a store update, merged into a small store: the merge
// either refuses the answer or gives a store with one level per codename,
// every codename a plain file name, and score statistics that parse.

#include <memory>
#include <set>

#include "json_record_round_trip.h"
#include "levels/codename.h"
#include "levels/store.h"

namespace {

quillmar::LevelStore StoreBeforeTheUpdate() {
  quillmar::LevelStore store;
  store.version = quillmar::LevelFile::VERSION;
  store.latest_revision = 7;
  for (const char* codename : {"B-FIRSTSTEPS1", "B-LONGBELT001", "W-ABCDEF"}) {
    auto level = std::make_shared<quillmar::LevelFile>();
    level->codename = codename;
    level->title = codename;
    level->category = "Tutorial";
    level->blocks = {-14, 0, 0, 0};
    store.levels.push_back(level);
  }
  return store;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quillmar::StoreUpdate update;
  if (ReadsBackTheSame(data, size, update) == nullptr) return 0;
  const quillmar::LevelStore before = StoreBeforeTheUpdate();
  quillmar::LevelStore after;
  try {
    after = quillmar::MergeStoreUpdate(before, update);
  } catch (const quillmar::ScoresError&) {
    return 0;
  }
  std::set<std::string> codenames;
  for (const auto& level : after.levels) {
    FUZZ_CHECK(level != nullptr);
    FUZZ_CHECK(quillmar::CodenameProblem(level->codename).empty());
    FUZZ_CHECK(codenames.insert(level->codename).second);
    FUZZ_CHECK(!level->IsEmpty());  // a removal leaves no empty record behind
    quillmar::ParseScoreStats(level->score_stats, 0);
    quillmar::ParseScoreStats(level->score_stats, 1);
  }
  if (update.revision == 0) FUZZ_CHECK(after.latest_revision == before.latest_revision);
  return 0;
}
