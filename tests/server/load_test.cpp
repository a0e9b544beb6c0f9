// Many game clients at once against the real server on loopback: every
// request answered, nothing lost, and the database consistent afterwards.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <barrier>
#include <iostream>
#include <map>
#include <thread>

#include "levels/json_io.h"
#include "levels/levels_fixture.h"
#include "levels/server_requests.h"
#include "server/score_stats.h"
#include "server/server_process.h"

namespace quillmar::server {
namespace {

using namespace std::chrono_literals;
using quillmar::testing::LevelsTest;
using testing::BuiltInLevelsFile;
using testing::ServerProcess;

constexpr int kClients = 20;
constexpr int kRequestsPerClient = 25;
constexpr const char* kContested = "C-CONTESTEDLV";
const std::vector<std::string> kSeeded = {"B-FIRSTSTEPS1", "B-LONGBELT001", "B-TWOLANES001"};

std::string Ident(int client) { return "loaddeviceaaaaa" + std::string(1, static_cast<char>('a' + client)); }
std::string OwnLevel(int client, char which) {
  return "C-LOADLEVEL" + std::string(1, static_cast<char>('A' + client)) + which;
}

std::string LevelBody(const std::string& codename, int client, const std::string& title, bool with_blocks) {
  LevelFile level;
  level.codename = codename;
  level.ident = Ident(client);
  level.title = title;
  level.author = "Load " + std::to_string(client);
  level.version = LevelFile::VERSION;
  if (with_blocks) level.blocks = {-14, 0, 0, 0, 114, 1, 0, client};
  return ToJsonText(level);
}

struct Exchange {
  std::string what;
  std::string answer;  // the answer text; "store" for a store update that merged
};

// What each device reported, to compare with the server's statistics.
struct Reported {
  std::map<std::string, std::map<int, std::pair<int, int>>> best;  // codename -> client -> (cycles, blocks)
  void Add(const std::string& codename, int client, int ncycles, int nblocks) {
    auto [it, added] = best[codename].try_emplace(client, ncycles, nblocks);
    if (!added) it->second = {std::min(it->second.first, ncycles), std::min(it->second.second, nblocks)};
  }
  std::string Stats(const std::string& codename) const {
    std::vector<int> cycles;
    std::vector<int> blocks;
    for (const auto& [client, result] : best.at(codename)) {
      cycles.push_back(result.first);
      blocks.push_back(result.second);
    }
    return ScoreStatsText(cycles, blocks);
  }
};

// One client's requests, the same whatever the order the server sees them
// in: its own levels A (published, then replaced) and B (published and
// removed in turn, removed last), results on store levels and on its own A,
// store updates, and one upload of a codename every client wants.
std::vector<Exchange> RunClient(int client, const ServerAccess& server, const std::filesystem::path& work_dir,
                                Reported& reported) {
  std::vector<Exchange> exchanges;
  int64_t known_revision = 0;
  for (int j = 0; j < kRequestsPerClient; ++j) {
    if (j == 0) {
      exchanges.push_back({"contested", RunLevelUpload(server, LevelBody(kContested, client, "Contested", true))});
      continue;
    }
    switch (j % 6) {
      case 1:
        exchanges.push_back(
            {"publish A", RunLevelUpload(server, LevelBody(OwnLevel(client, 'A'), client, "A v" + std::to_string(j), true))});
        break;
      case 4:
        exchanges.push_back({"publish B", RunLevelUpload(server, LevelBody(OwnLevel(client, 'B'), client, "B", true))});
        break;
      case 5:
        exchanges.push_back({"remove B", RunLevelUpload(server, LevelBody(OwnLevel(client, 'B'), client, "", false))});
        break;
      case 2:
      case 0: {
        const std::string codename = j % 6 == 2 ? kSeeded[static_cast<size_t>((client + j / 6) % 3)] : OwnLevel(client, 'A');
        const int ncycles = 10 + (client * 7 + j * 13) % 90;
        const int nblocks = 1 + (client * 5 + j * 3) % 40;
        reported.Add(codename, client, ncycles, nblocks);
        exchanges.push_back({"score " + codename,
                             RunScoreReport(server, ToJsonText(AddScore{codename, Ident(client), ncycles, nblocks,
                                                                        LevelFile::VERSION}))});
        break;
      }
      case 3: {
        LevelStore captured{LevelFile::VERSION, j % 2 == 0 ? 0 : known_revision, {}};
        const auto store = RunStoreUpdate(server, captured, work_dir / ("store-" + std::to_string(client) + ".jlv"));
        if (store) known_revision = store->latest_revision;
        exchanges.push_back({"update", store ? "store" : "no store"});
        break;
      }
    }
  }
  return exchanges;
}

class Load : public LevelsTest {};

TEST_F(Load, TwentyClientsMakeFiveHundredMixedRequests) {
  const std::filesystem::path root = DataDir().parent_path();
  // Every client is on 127.0.0.1, so the per-address limits would refuse them.
  ServerProcess server(root / "server", {"--seed", BuiltInLevelsFile().string(), "--threads", "16",
                                         "--new-devices-per-hour", "0", "--reports-per-minute", "0"});
  LevelSettings with_server = settings();
  with_server.server_url = server.BaseUrl();
  with_server.server_certificate = server.CertificateFile();
  with_server.connect_timeout = 30s;
  with_server.request_timeout = 60s;
  const std::optional<ServerAccess> access = ServerAccessFromSettings(with_server);
  ASSERT_TRUE(access);
  std::filesystem::create_directories(root / "clients");

  std::vector<std::vector<Exchange>> exchanges(kClients);
  std::vector<Reported> reported(kClients);
  std::barrier start(kClients + 1);
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&, c] {
      start.arrive_and_wait();
      exchanges[static_cast<size_t>(c)] = RunClient(c, *access, root / "clients", reported[static_cast<size_t>(c)]);
    });
  }
  start.arrive_and_wait();
  const auto began = std::chrono::steady_clock::now();
  for (std::thread& client : clients) client.join();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  const double per_second = kClients * kRequestsPerClient / seconds;
  std::cout << "load: " << kClients * kRequestsPerClient << " requests from " << kClients << " clients in " << seconds
            << " s, " << per_second << " requests per second\n";
  RecordProperty("requests_per_second", std::to_string(per_second));

  // Every request was answered as its client expects; one client won the
  // contested codename and the others were told it belongs to another device.
  Reported all;
  int contested_won = 0;
  for (int c = 0; c < kClients; ++c) {
    const auto& mine = exchanges[static_cast<size_t>(c)];
    ASSERT_EQ(mine.size(), static_cast<size_t>(kRequestsPerClient));
    for (const Exchange& e : mine) {
      if (e.what == "contested") {
        if (e.answer.rfind("OK:", 0) == 0) {
          ++contested_won;
        } else {
          EXPECT_NE(e.answer.find("another device"), std::string::npos) << e.answer;
        }
      } else if (e.what == "update") {
        EXPECT_EQ(e.answer, "store");
      } else if (e.what.rfind("score", 0) == 0) {
        EXPECT_EQ(e.answer.rfind("OK:", 0), 0u) << e.what << ": " << e.answer;
        EXPECT_EQ(e.answer.size(), 51u) << e.answer;
      } else {
        EXPECT_EQ(e.answer.rfind("OK:", 0), 0u) << c << " " << e.what << ": " << e.answer;
      }
    }
    for (const auto& [codename, results] : reported[static_cast<size_t>(c)].best) {
      for (const auto& [client, result] : results) all.Add(codename, client, result.first, result.second);
    }
  }
  EXPECT_EQ(contested_won, 1);

  // A fresh game sees every level that should be there, with the statistics
  // of every result reported.
  const auto store = RunStoreUpdate(*access, LevelStore{LevelFile::VERSION, 0, {}}, root / "final.jlv");
  ASSERT_TRUE(store) << log_.Joined(LogLevel::Warning) << "the server printed:\n" << server.Output();
  std::map<std::string, std::shared_ptr<LevelFile>> levels;
  for (const auto& level : store->levels) levels[level->codename] = level;
  EXPECT_EQ(levels.size(), kSeeded.size() + kClients + 1);
  EXPECT_TRUE(levels.count(kContested));
  for (int c = 0; c < kClients; ++c) {
    const auto a = levels.find(OwnLevel(c, 'A'));
    ASSERT_NE(a, levels.end()) << c;
    EXPECT_EQ(a->second->title, "A v19");
    EXPECT_EQ(a->second->category, "Workshop");
    EXPECT_EQ(a->second->score_stats, all.Stats(OwnLevel(c, 'A')));
    EXPECT_FALSE(levels.count(OwnLevel(c, 'B'))) << c;
  }
  for (const std::string& codename : kSeeded) EXPECT_EQ(levels.at(codename)->score_stats, all.Stats(codename));
  const auto again = RunStoreUpdate(*access, *store, root / "final.jlv");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->latest_revision, store->latest_revision);

  // The file itself: intact, one row per codename ever filed and one per
  // device and level with results.
  ASSERT_EQ(server.Stop(), 0) << server.Output();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2((root / "server" / "levels.sqlite3").c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
            SQLITE_OK);
  const auto scalar = [db](const char* sql) {
    std::string value;
    sqlite3_exec(
        db, sql, [](void* out, int, char** values, char**) {
          *static_cast<std::string*>(out) = values[0] ? values[0] : "NULL";
          return 0;
        },
        &value, nullptr);
    return value;
  };
  EXPECT_EQ(scalar("PRAGMA integrity_check"), "ok");
  EXPECT_EQ(scalar("SELECT count(*) FROM levels"), std::to_string(kSeeded.size() + 2 * kClients + 1));
  size_t pairs = 0;
  for (const auto& [codename, results] : all.best) pairs += results.size();
  EXPECT_EQ(scalar("SELECT count(*) FROM results"), std::to_string(pairs));
  sqlite3_close(db);
}

}  // namespace
}  // namespace quillmar::server
