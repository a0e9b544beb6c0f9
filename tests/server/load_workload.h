#pragma once

// The mixed requests of many game clients at once, and what the server must
// have made of them: each client publishes and replaces a level of its own,
// publishes and removes a second one in turn, reports results on store
// levels and on its own level, asks for store updates, and first of all
// uploads one codename that every client wants.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "levels/records.h"
#include "levels/server_requests.h"

namespace quillmar::server::testing {

inline constexpr const char* kContestedCodename = "C-CONTESTEDLV";

struct LoadPlan {
  int clients = 20;
  int requests_per_client = 25;
};

// One request and the answer text ("store" for a store update that merged).
struct Exchange {
  std::string what;
  std::string answer;
};

// The best results each device reported per level.
struct Reported {
  std::map<std::string, std::map<int, std::pair<int, int>>> best;  // codename -> client -> (cycles, blocks)
  void Add(const std::string& codename, int client, int ncycles, int nblocks);
  void Merge(const Reported& other);
  // The statistics the server must give the level.
  std::string Stats(const std::string& codename) const;
  size_t Pairs() const;
};

struct LoadRun {
  double seconds = 0;
  std::vector<std::vector<Exchange>> exchanges;  // per client
  Reported reported;
};

// Runs every client on a thread of its own, all starting together.
// `after_each` (if any) is called on the client's thread after each request.
LoadRun RunLoad(const LoadPlan& plan, const ServerAccess& server, const std::filesystem::path& work_dir,
                const std::function<void()>& after_each = {});

// How the requests were answered.
struct Answers {
  int contested_won = 0;          // clients told that the contested codename is theirs
  int contested_unanswered = 0;
  int unanswered = 0;             // requests that got no answer at all
};

// Expects every answer that arrived to be what its client expects (the
// losers of the contested codename told that another device owns it).
Answers ExpectAnswers(const LoadRun& run, const LoadPlan& plan);

// Expects a fresh game's store (an update from revision 0) to hold every
// level that should be there with the statistics of every result reported,
// and gives it.
std::shared_ptr<LevelStore> ExpectFinalStore(const LoadRun& run, const LoadPlan& plan, const ServerAccess& server,
                                             const std::filesystem::path& store_file);

// How many rows the database must hold: one per codename ever filed, and one
// per device and level with results.
size_t ExpectedLevelRows(const LoadPlan& plan);

}  // namespace quillmar::server::testing
