#include "server/update_answers.h"

#include <nlohmann/json.hpp>

#include "levels/json_io.h"
#include "server/gzip.h"

namespace quillmar::server {
namespace {

constexpr int kBuildsAtOnce = 2;

}  // namespace

void WriteStoreUpdateJson(StoreUpdate update, GzipWriter& out) {
  out.Write("{\"revision\":" + std::to_string(update.revision) + ",\"mod_levels\":[");
  for (size_t i = 0; i < update.mod_levels.size(); ++i) {
    if (i > 0) out.Write(",");
    out.Write(ToJsonText(*update.mod_levels[i]));
    update.mod_levels[i].reset();
  }
  out.Write("],\"scores\":");
  out.Write(nlohmann::ordered_json(update.scores).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
  out.Write("}");
}

UpdateAnswers::UpdateAnswers(LevelDatabase& database, size_t max_bytes) : database_(database), max_bytes_(max_bytes) {}

std::shared_ptr<const SharedAnswer> UpdateAnswers::Since(int64_t since) {
  const int64_t read = database_.CurrentRevision();
  std::promise<std::shared_ptr<const SharedAnswer>> promise;
  Building waiting;
  int64_t revision = 0;
  {
    std::lock_guard lock(mutex_);
    if (read > revision_) {
      // The database changed: no answer kept is true any more.
      kept_.clear();
      kept_bytes_ = 0;
      revision_ = read;
    }
    // A request that read the revision just before another changed it is
    // answered as of the newer one.
    revision = revision_;
    // Every revision beyond the server's has the answer from 0.
    if (since > revision) since = 0;
    const auto [found, added] = kept_.try_emplace(since);
    found->second.last_use = ++uses_;
    if (added) {
      found->second.answer = promise.get_future().share();
    } else {
      waiting = found->second.answer;
    }
  }
  if (waiting.valid()) return waiting.get();

  try {
    std::shared_ptr<const SharedAnswer> answer = Build(since);
    promise.set_value(answer);
    Keep(revision, since, *answer);
    return answer;
  } catch (...) {
    promise.set_exception(std::current_exception());
    Forget(revision, since);
    throw;
  }
}

std::shared_ptr<const SharedAnswer> UpdateAnswers::Build(int64_t since) {
  {
    std::unique_lock lock(build_mutex_);
    build_done_.wait(lock, [this] { return building_ < kBuildsAtOnce; });
    ++building_;
  }
  const auto done = [this] {
    {
      std::lock_guard lock(build_mutex_);
      --building_;
    }
    build_done_.notify_one();
  };
  try {
    GzipWriter writer;
    WriteStoreUpdateJson(database_.UpdateSince(since), writer);
    auto answer = std::make_shared<SharedAnswer>();
    answer->plain_size = writer.plain_size();
    answer->gzip = writer.Finish();
    done();
    return answer;
  } catch (...) {
    done();
    throw;
  }
}

void UpdateAnswers::Keep(int64_t revision, int64_t since, const SharedAnswer& answer) {
  std::lock_guard lock(mutex_);
  const auto kept = kept_.find(since);
  // The database changed while it was built: it was let go with the rest.
  if (revision != revision_ || kept == kept_.end()) return;
  kept->second.bytes = answer.gzip.size() + kKeptOverhead;
  kept_bytes_ += kept->second.bytes;
  while (kept_bytes_ > max_bytes_) {
    // The least recently used answer that is built (one being built has no
    // bytes yet and is needed by whoever waits for it).
    auto oldest = kept_.end();
    for (auto it = kept_.begin(); it != kept_.end(); ++it) {
      if (it->second.bytes > 0 && (oldest == kept_.end() || it->second.last_use < oldest->second.last_use)) {
        oldest = it;
      }
    }
    if (oldest == kept_.end()) break;
    kept_bytes_ -= oldest->second.bytes;
    kept_.erase(oldest);
  }
}

void UpdateAnswers::Forget(int64_t revision, int64_t since) {
  std::lock_guard lock(mutex_);
  if (revision == revision_) kept_.erase(since);
}

}  // namespace quillmar::server
