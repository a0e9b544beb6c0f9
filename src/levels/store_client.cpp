/*
 * Runs the game's exchanges with the level server: store refreshes, level uploads and score
 * reports. The Start methods queue an Exchange, and each Poll advances the queued ones and drops
 * those that have finished. Requests work in the background on data captured for them, while their
 * results are taken, stored and handed to listeners inside Poll. The shared ClientState has no
 * lock, so StoreClient's methods belong on one thread. WaitForProgress relies on the signal
 * generation read by the last Poll, so a waiting loop alternates the two.
 */
#include "levels/store_client.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <string>

#include "levels/background_request.h"
#include "levels/json_io.h"
#include "levels/level.h"
#include "levels/log.h"
#include "levels/server_requests.h"

namespace quillmar {
namespace {

using Clock = std::chrono::steady_clock;

// One exchange with the server, advanced by Poll until it has finished.
class Exchange {
 public:
  // Exchanges are deleted through pointers to this base.
  virtual ~Exchange() = default;
  // True once finished.
  virtual bool Advance(Clock::time_point now) = 0;
  // When a delayed exchange wants to start.
  virtual std::optional<Clock::time_point> StartTime() const { return std::nullopt; }
};

struct ClientState {
  std::shared_ptr<LevelStore> store;
  std::string current_category;
  std::function<void()> store_updated;
  // Destroying an exchange whose request still runs waits for its thread.
  std::vector<std::unique_ptr<Exchange>> exchanges;
  // The signal's count as the last Poll read it; WaitForProgress waits for it to move on.
  uint64_t polled_generation = 0;
  // One store update runs at a time: a later one then starts from the store
  // the earlier one made, so an older answer never replaces a newer store and
  // the store file always holds the store of the run.
  bool update_running = false;
};

// The service's one instance, made on first use and never destroyed (a
// request may still run while the program exits).
ClientState& State() {
  static ClientState* state = new ClientState;
  return *state;
}

// A handler of the game that fails is logged; the other exchanges go on.
template <class Function, class... Args>
void CallListener(const char* what, const Function& function, const Args&... args) {
  // A handler that was never set is simply skipped.
  if (!function) return;
  try {
    function(args...);
  } catch (const std::exception& e) {
    LogError(std::string(what) + " failed: " + e.what());
  } catch (...) {
    LogError(std::string(what) + " failed");
  }
}

// Goes through two stages: it waits for its start time and for any running update, then for its
// own request. The store is captured only when the request starts, so it includes what an earlier
// update brought.
class StoreRefresh : public Exchange {
 public:
  explicit StoreRefresh(Clock::time_point start) : start_(start) {}

  bool Advance(Clock::time_point now) override {
    if (!request_) {
      if (now < start_ || State().update_running) return false;
      std::optional<ServerAccess> server = ServerAccessFromSettings(Level::Settings());
      // Without a server the refresh is finished at once, and update_running was never raised.
      if (!server) return true;
      const auto& current = State().store;
      // The request writes scores into the records it merges, so it gets records of its own. With
      // no store loaded it starts from an empty one at revision 0.
      LevelStore captured = current ? CopyStore(*current) : LevelStore{LevelFile::VERSION, 0, {}};
      request_.emplace([server = std::move(*server), captured = std::move(captured),
                        file = Level::GetLevelsStoreFileName()] {
        return RunStoreUpdate(server, captured, file);
      });
      // Raised only once the request exists: if making it throws, the flag does not stay up and
      // block later refreshes.
      State().update_running = true;
      return false;
    }
    if (!request_->Done()) return false;
    // Lowered whatever the outcome, or a failed update would hold back every later refresh.
    State().update_running = false;
    // A null result means the update failed, and the current store stays.
    if (std::shared_ptr<LevelStore> updated = request_->Take()) {
      State().store = std::move(updated);
      // Called after the store is replaced, so a listener that asks for it gets the new one.
      CallListener("the store update listener", State().store_updated);
    }
    return true;
  }

  std::optional<Clock::time_point> StartTime() const override {
    // Waiting for a running update is waiting for a request to end.
    if (request_ || State().update_running) return std::nullopt;
    return start_;
  }

 private:
  Clock::time_point start_;
  std::optional<BackgroundRequest<std::shared_ptr<LevelStore>>> request_;
};

// Holds the level as JSON text made beforehand, so edits during the upload do not reach it.
class LevelUpload : public Exchange {
 public:
  LevelUpload(const std::string& level_json, StoreClient::UploadResponse on_response)
      : on_response_(std::move(on_response)) {
    // With no server there is no request, and Advance gives the failure text. The handler is thus
    // called from Poll in either case, never from inside StartUploadingLevel.
    if (std::optional<ServerAccess> server = ServerAccessFromSettings(Level::Settings())) {
      request_.emplace([server = std::move(*server), level_json] { return RunLevelUpload(server, level_json); });
    }
  }

  bool Advance(Clock::time_point) override {
    if (request_ && !request_->Done()) return false;
    const std::string answer = request_ ? request_->Take() : std::string("✖ Upload failed");
    CallListener("the upload's answer handler", on_response_, answer);
    return true;
  }

 private:
  StoreClient::UploadResponse on_response_;
  std::optional<BackgroundRequest<std::string>> request_;
};

// A report that cannot be sent (no level, not solved, a result too large, no server) has no
// request; its first Advance then finishes it with ok false.
class ScoreReport : public Exchange {
 public:
  ScoreReport(std::shared_ptr<LevelFile> level, bool full_refresh)
      : level_(std::move(level)), full_refresh_(full_refresh), token_(std::make_shared<StoreClient::FinishToken>()) {
    // Left unset here; they are read only after WasSolved has returned true.
    int ncycles, nblocks;
    if (!level_ || !Level::WasSolved(*level_, ncycles, nblocks)) return;
    // 999999 cycles are still reported, 1000000 are not.
    if (ncycles > 999999 || nblocks > 99999) return;
    const AddScore score{level_->codename, Level::GetLocalFile().machine_ident, ncycles, nblocks,
                         LevelFile::VERSION};
    if (std::optional<ServerAccess> server = ServerAccessFromSettings(Level::Settings())) {
      request_.emplace([server = std::move(*server), body = ToJsonText(score)] {
        return RunScoreReport(server, body);
      });
    }
  }

  std::shared_ptr<const StoreClient::FinishToken> token() const { return token_; }

  bool Advance(Clock::time_point) override {
    if (request_ && !request_->Done()) return false;
    const std::string answer = request_ ? request_->Take() : std::string();
    // A good answer is "OK:" followed by the level's new statistics, which substr(3) cuts out. A
    // failed request gives "", so ok stays false.
    token_->ok = answer.rfind("OK:", 0) == 0;
    // level_ cannot be null here: only a request can bring an "OK:", and the constructor makes
    // none without a level.
    if (token_->ok) level_->score_stats = answer.substr(3);
    // Set after ok and the statistics, so whoever sees it finds both in place.
    token_->finished = true;
    // Happens after a failed or unsent report too.
    if (full_refresh_) StoreClient::StartRefreshingLevels(1);
    return true;
  }

 private:
  std::shared_ptr<LevelFile> level_;
  bool full_refresh_;
  std::shared_ptr<StoreClient::FinishToken> token_;
  std::optional<BackgroundRequest<std::string>> request_;
};

}  // namespace

std::shared_ptr<LevelStore> StoreClient::store() { return State().store; }

void StoreClient::LoadStoreOnce() {
  // LoadStore always gives a store, if need be an empty one, so later calls stop here.
  if (State().store) return;
  State().store = LoadStore(Level::GetLevelsStoreFileName(), Level::GetBuiltInLevelsFileName());
  StartRefreshingLevels(0.1);
}

void StoreClient::StartRefreshingLevels(double delay_seconds) {
  const auto delay = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(delay_seconds));
  // This only queues the refresh; its request starts in the first Poll after the delay, here or
  // later if another update is running.
  State().exchanges.push_back(std::make_unique<StoreRefresh>(Clock::now() + delay));
}

void StoreClient::StartUploadingLevel(LevelFile& level, UploadResponse on_response) {
  // These two lines change the caller's own record, not just the text that is sent.
  level.ident = Level::GetLocalFile().machine_ident;
  level.version = LevelFile::VERSION;
  State().exchanges.push_back(std::make_unique<LevelUpload>(ToJsonText(level), std::move(on_response)));
}

std::shared_ptr<const StoreClient::FinishToken> StoreClient::StartSendingScore(std::shared_ptr<LevelFile> level,
                                                                               bool full_refresh) {
  auto report = std::make_unique<ScoreReport>(std::move(level), full_refresh);
  // Taken before the report moves into the list. The caller's share keeps the token alive after
  // Poll has dropped the finished report.
  auto token = report->token();
  State().exchanges.push_back(std::move(report));
  return token;
}

bool StoreClient::IsCodeOfNonCustomLevel(std::string_view codename) {
  const auto& store = State().store;
  return store && std::any_of(store->levels.begin(), store->levels.end(),
                              [&](const auto& level) { return level->codename == codename; });
}

const std::string& StoreClient::GetCurrentCategory() { return State().current_category; }

void StoreClient::SetCurrentCategory(std::string category) {
  State().current_category = std::move(category);
}

LevelList StoreClient::GetCurrentLevels() {
  const ClientState& state = State();
  // Without a store, or with an empty one, the custom levels stay out as well.
  if (!state.store || state.store->levels.empty()) return {};
  LevelList levels;
  if (state.current_category == LevelFile::CATEGORY_CUSTOM) {
    levels = Level::LoadCustomLevels();
  } else {
    std::copy_if(state.store->levels.begin(), state.store->levels.end(), std::back_inserter(levels),
                 [&](const auto& level) { return level->category == state.current_category; });
  }
  // Sorts a list of shared pointers: the store keeps its own order, but the records are the same
  // objects.
  SortLevels(levels);
  return levels;
}

void StoreClient::SetStoreUpdatedListener(std::function<void()> listener) {
  State().store_updated = std::move(listener);
}

void StoreClient::Poll() {
  ClientState& state = State();
  // Read first: a request that ends after this wakes the next wait.
  state.polled_generation = RequestSignal::Get().generation();
  const auto now = Clock::now();
  // Moved out first, because an exchange started during Advance is pushed to state.exchanges,
  // which could reallocate the vector under this loop.
  std::vector<std::unique_ptr<Exchange>> running = std::move(state.exchanges);
  state.exchanges.clear();
  for (auto& exchange : running) {
    // Advancing may start new exchanges; they land in state.exchanges.
    if (!exchange->Advance(now)) state.exchanges.push_back(std::move(exchange));
  }
}

// Counts delayed exchanges and finished requests that no Poll has collected yet.
bool StoreClient::HasPendingExchanges() { return !State().exchanges.empty(); }

void StoreClient::WaitForProgress(std::chrono::milliseconds max_wait) {
  const ClientState& state = State();
  auto deadline = Clock::now() + max_wait;
  for (const auto& exchange : state.exchanges) {
    // With max_wait at 500 ms and a refresh due in 100 ms, the wait ends after 100 ms.
    if (auto start = exchange->StartTime()) deadline = std::min(deadline, *start);
  }
  RequestSignal::Get().WaitUntil(state.polled_generation, deadline);
}

void StoreClient::ResetForTests() {
  ClientState& state = State();
  state.exchanges.clear();  // joins the request threads
  // Only a refresh's Advance lowers the flag, so one destroyed midway would leave it up.
  state.update_running = false;
  state.store.reset();
  state.current_category.clear();
  state.store_updated = nullptr;
  state.polled_generation = RequestSignal::Get().generation();
}

}  // namespace quillmar
