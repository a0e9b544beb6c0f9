#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "levels/records.h"
#include "levels/store.h"

namespace quillmar {

// The level store of the whole run and the three exchanges with the level
// server (store update, level upload, score report). Each exchange runs one
// blocking request on its own thread; Poll, called once per frame on the main
// thread, finishes the exchanges whose thread has ended. Everything here is
// main thread only.
class StoreClient {
 public:
  // Set when a score report has completed, successfully or not.
  struct FinishToken {
    bool finished = false;
    bool ok = false;  // the server took the score
  };
  using UploadResponse = std::function<void(const std::string& answer)>;

  // The store, or none before the first load. A store is never changed in
  // place by an update; a newer one replaces it.
  static std::shared_ptr<LevelStore> store();
  // At the first picker of the run: loads the store (the store file, else
  // the built-in levels) and starts an update 0.1 seconds later.
  static void LoadStoreOnce();

  static void StartRefreshingLevels(double delay_seconds);
  // Sets level.ident and level.version, then sends the level; on_response
  // gets the server's text, or "✖ Upload failed".
  static void StartUploadingLevel(LevelFile& level, UploadResponse on_response);
  // Reports the player's best result of a solved level; the answer's
  // statistics go into level->score_stats.
  static std::shared_ptr<const FinishToken> StartSendingScore(std::shared_ptr<LevelFile> level,
                                                              bool full_refresh);

  static bool IsCodeOfNonCustomLevel(std::string_view codename);
  static const std::string& GetCurrentCategory();
  static void SetCurrentCategory(std::string category);
  // The levels of the current category, sorted.
  static LevelList GetCurrentLevels();

  // Called after an update has replaced the store (the picker rebuilds its
  // category column).
  static void SetStoreUpdatedListener(std::function<void()> listener);

  // Once per frame: starts delayed exchanges that are due and finishes those
  // whose request has ended.
  static void Poll();
  static bool HasPendingExchanges();
  // Sleeps until a request ends, a delayed exchange is due, or max_wait has
  // passed; for tools and tests that have no frame loop.
  static void WaitForProgress(std::chrono::milliseconds max_wait);

  // Tests: waits for the requests under way, then forgets the store,
  // categories, exchanges and listener.
  static void ResetForTests();
};

}  // namespace quillmar
