// The store file reader fed with any text: a store that reads keeps only
// levels whose codename can be a file name once the unsafe ones are dropped.

#include "json_record_round_trip.h"
#include "levels/codename.h"
#include "levels/store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quillmar::LevelStore store;
  if (ReadsBackTheSame(data, size, store) == nullptr) return 0;
  quillmar::DropUnsafeLevels(store.levels, "fuzz input");
  for (const auto& level : store.levels) {
    FUZZ_CHECK(level != nullptr);
    FUZZ_CHECK(quillmar::CodenameProblem(level->codename).empty());
  }
  return 0;
}
