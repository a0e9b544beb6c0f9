#pragma once

#include <condition_variable>
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "server/level_database.h"

namespace quillmar::server {

// A store update's answer as the server keeps and sends it: its JSON,
// gzip-compressed (a tenth of its size), shared by every request it answers.
struct SharedAnswer {
  std::string gzip;
  size_t plain_size = 0;
};

// Store update answers, each built once per database revision and shared.
// An answer from revision R is the same for every game at R until the
// database changes, and one from revision 0 holds every level: built anew
// per request, sixteen games starting at once held sixteen copies of the
// whole store (and its JSON) at once. Here the first request from R builds
// it, the others wait for that one, and the answer stays kept while the
// revision stands and the answers kept fit in `max_bytes` (the least
// recently used go first). At most two answers are built at a time, so
// requests from many revisions at once cannot multiply the store either.
// Safe to call from many threads at once.
class UpdateAnswers {
 public:
  // What keeping an answer costs beside its compressed bytes.
  static constexpr size_t kKeptOverhead = 256;

  UpdateAnswers(LevelDatabase& database, size_t max_bytes);

  // The answer to an update from `since` (a revision the server never
  // reached is answered as from 0). Throws what the database throws.
  std::shared_ptr<const SharedAnswer> Since(int64_t since);

 private:
  using Building = std::shared_future<std::shared_ptr<const SharedAnswer>>;
  struct Kept {
    Building answer;
    size_t bytes = 0;  // 0 while it is built
    uint64_t last_use = 0;
  };

  std::shared_ptr<const SharedAnswer> Build(int64_t since);
  void Keep(int64_t revision, int64_t since, const SharedAnswer& answer);
  void Forget(int64_t revision, int64_t since);

  LevelDatabase& database_;
  const size_t max_bytes_;

  std::mutex mutex_;
  int64_t revision_ = -1;  // the database revision the kept answers are of
  std::map<int64_t, Kept> kept_;
  size_t kept_bytes_ = 0;
  uint64_t uses_ = 0;

  std::mutex build_mutex_;
  std::condition_variable build_done_;
  int building_ = 0;
};

// The JSON of a store update, written a level at a time into `out` (each
// level's record is let go once written): the same text as ToJsonText.
class GzipWriter;
void WriteStoreUpdateJson(StoreUpdate update, GzipWriter& out);

}  // namespace quillmar::server
