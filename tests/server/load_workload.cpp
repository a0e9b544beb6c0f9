/*
 * Puts a running server under load from many game clients at once and checks what it answered and
 * stored. RunLoad gives each client a thread for RunClient, which sends a fixed sequence of
 * requests and notes the answers and the results it reported. ExpectAnswers then judges the
 * answers, and ExpectFinalStore fetches the store and compares it with the plan and the merged
 * results. Codenames, titles and results follow from the client number and request index alone, so
 * the end state is predictable however the threads interleave.
 */
#include "server/load_workload.h"

#include <barrier>
#include <thread>

#include "levels/json_io.h"
#include "server/score_stats.h"

namespace quillmar::server::testing {
namespace {

// Must already be in the server's store, since no client uploads them. RunClient picks one with a
// modulo of 3, which has to follow the length of this list.
const std::vector<std::string> kSeeded = {"B-FIRSTSTEPS1", "B-LONGBELT001", "B-TWOLANES001"};

// Two capital letters per client, so that codenames and identities stay in
// the form the game gives them.
std::string ClientLetters(int client) {
  // Client 0 gives "AA" and client 27 gives "BB". From client 676 on the letters repeat, and two
  // clients would share identity and codenames.
  return {static_cast<char>('A' + client / 26 % 26), static_cast<char>('A' + client % 26)};
}
std::string Ident(int client) {
  std::string letters = ClientLetters(client);
  for (char& c : letters) c = static_cast<char>(c - 'A' + 'a');
  return "loaddeviceaaaa" + letters;
}
std::string OwnLevel(int client, char which) { return "C-LOADLEVL" + ClientLetters(client) + which; }

std::string LevelBody(const std::string& codename, int client, const std::string& title, bool with_blocks) {
  LevelFile level;
  level.codename = codename;
  level.ident = Ident(client);
  level.title = title;
  level.author = "Load " + std::to_string(client);
  level.version = LevelFile::VERSION;
  // The last number differs per client, so the contested uploads differ in content. A body without
  // blocks serves as the removal of its codename.
  if (with_blocks) level.blocks = {-14, 0, 0, 0, 114, 1, 0, client};
  return ToJsonText(level);
}

// The last request that publishes a client's level A.
int LastPublishOfA(const LoadPlan& plan) {
  int last = 1;
  // With 25 requests the publishes fall on j = 1, 7, 13 and 19, so the final title is "A v19".
  for (int j = 1; j < plan.requests_per_client; ++j) {
    if (j % 6 == 1) last = j;
  }
  return last;
}

// One client's requests, the same whatever the order the server sees them
// in: its own levels A (published, then replaced) and B (published and
// removed in turn, removed last), results on store levels and on its own A,
// store updates, and one upload of a codename every client wants.
std::vector<Exchange> RunClient(int client, const LoadPlan& plan, const ServerAccess& server,
                                const std::filesystem::path& work_dir, Reported& reported,
                                const std::function<void()>& after_each) {
  std::vector<Exchange> exchanges;
  int64_t known_revision = 0;
  for (int j = 0; j < plan.requests_per_client; ++j) {
    // Comes first, right after RunLoad releases the threads together, so that the clients really
    // compete for the codename.
    if (j == 0) {
      exchanges.push_back(
          {"contested", RunLevelUpload(server, LevelBody(kContestedCodename, client, "Contested", true))});
    } else {
      switch (j % 6) {
        case 1:
          exchanges.push_back({"publish A", RunLevelUpload(server, LevelBody(OwnLevel(client, 'A'), client,
                                                                              "A v" + std::to_string(j), true))});
          break;
        // B is published at j = 4, 10, 16 and 22 and removed by the next request. A plan that
        // stops on a publish, such as one of 11 requests, leaves B in the store, which
        // ExpectFinalStore does not accept.
        case 4:
          exchanges.push_back({"publish B", RunLevelUpload(server, LevelBody(OwnLevel(client, 'B'), client, "B", true))});
          break;
        case 5:
          exchanges.push_back({"remove B", RunLevelUpload(server, LevelBody(OwnLevel(client, 'B'), client, "", false))});
          break;
        // Remainder 2 scores a seeded level, remainder 0 the client's own A, which was first
        // published at j = 1, before the first such score at j = 6.
        case 2:
        case 0: {
          const std::string codename =
              j % 6 == 2 ? kSeeded[static_cast<size_t>((client + j / 6) % 3)] : OwnLevel(client, 'A');
          const int ncycles = 10 + (client * 7 + j * 13) % 90;
          const int nblocks = 1 + (client * 5 + j * 3) % 40;
          // Noted before sending and whatever the answer, so the expected statistics include it
          // either way. Client 1 at j = 2 reports 43 cycles and 12 blocks on B-LONGBELT001.
          reported.Add(codename, client, ncycles, nblocks);
          exchanges.push_back({"score " + codename,
                               RunScoreReport(server, ToJsonText(AddScore{codename, Ident(client), ncycles, nblocks,
                                                                          LevelFile::VERSION}))});
          break;
        }
        case 3: {
          LevelStore captured{LevelFile::VERSION, j % 2 == 0 ? 0 : known_revision, {}};
          const auto store =
              RunStoreUpdate(server, captured, work_dir / ("store-" + std::to_string(client) + ".jlv"));
          if (store) known_revision = store->latest_revision;
          exchanges.push_back({"update", store ? "store" : "no store"});
          break;
        }
      }
    }
    if (after_each) after_each();
  }
  return exchanges;
}

}  // namespace

void Reported::Add(const std::string& codename, int client, int ncycles, int nblocks) {
  auto [it, added] = best[codename].try_emplace(client, ncycles, nblocks);
  // Cycles and blocks are minimised separately: 43 and 12 followed by 20 and 30 leave 20 and 12, a
  // pair that no single result had.
  if (!added) it->second = {std::min(it->second.first, ncycles), std::min(it->second.second, nblocks)};
}

void Reported::Merge(const Reported& other) {
  for (const auto& [codename, results] : other.best) {
    for (const auto& [client, result] : results) Add(codename, client, result.first, result.second);
  }
}

std::string Reported::Stats(const std::string& codename) const {
  std::vector<int> cycles;
  std::vector<int> blocks;
  // Throws for a codename without results, so a plan must score each level that is checked; a
  // client's own A needs at least 7 requests.
  for (const auto& [client, result] : best.at(codename)) {
    cycles.push_back(result.first);
    blocks.push_back(result.second);
  }
  return ScoreStatsText(cycles, blocks);
}

size_t Reported::Pairs() const {
  size_t pairs = 0;
  for (const auto& [codename, results] : best) pairs += results.size();
  return pairs;
}

LoadRun RunLoad(const LoadPlan& plan, const ServerAccess& server, const std::filesystem::path& work_dir,
                const std::function<void()>& after_each) {
  std::filesystem::create_directories(work_dir);
  const auto clients = static_cast<size_t>(plan.clients);
  LoadRun run;
  // Sized before the threads start, so that each one writes only to its own slot and needs no
  // lock.
  run.exchanges.resize(clients);
  std::vector<Reported> reported(clients);
  // The extra party is the calling thread, which starts the clock once all clients are ready,
  // leaving thread creation out of the measured time.
  std::barrier start(plan.clients + 1);
  std::vector<std::thread> threads;
  for (size_t c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      start.arrive_and_wait();
      run.exchanges[c] = RunClient(static_cast<int>(c), plan, server, work_dir, reported[c], after_each);
    });
  }
  start.arrive_and_wait();
  const auto began = std::chrono::steady_clock::now();
  for (std::thread& thread : threads) thread.join();
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  for (const Reported& one : reported) run.reported.Merge(one);
  return run;
}

Answers ExpectAnswers(const LoadRun& run, const LoadPlan& plan) {
  Answers answers;
  for (size_t c = 0; c < run.exchanges.size(); ++c) {
    const auto& mine = run.exchanges[c];
    EXPECT_EQ(mine.size(), static_cast<size_t>(plan.requests_per_client));
    for (const Exchange& e : mine) {
      // What the game's client makes of a request that got no answer.
      if (e.answer == "✖ Upload failed" || e.answer.empty() || e.answer == "no store") {
        // Sorted out before the other checks, so that a lost answer is counted for the caller to
        // judge instead of failing here.
        ++answers.unanswered;
        if (e.what == "contested") ++answers.contested_unanswered;
      } else if (e.what == "contested") {
        if (e.answer.rfind("OK:", 0) == 0) {
          ++answers.contested_won;
        } else {
          EXPECT_NE(e.answer.find("another device"), std::string::npos) << c << ": " << e.answer;
        }
      } else if (e.what == "update") {
        EXPECT_EQ(e.answer, "store") << c;
      } else if (e.what.rfind("score", 0) == 0) {
        EXPECT_EQ(e.answer.rfind("OK:", 0), 0u) << c << " " << e.what << ": " << e.answer;
        EXPECT_EQ(e.answer.size(), 51u) << e.answer;
      } else {
        EXPECT_EQ(e.answer.rfind("OK:", 0), 0u) << c << " " << e.what << ": " << e.answer;
      }
    }
  }
  return answers;
}

std::shared_ptr<LevelStore> ExpectFinalStore(const LoadRun& run, const LoadPlan& plan, const ServerAccess& server,
                                             const std::filesystem::path& store_file) {
  const auto store = RunStoreUpdate(server, LevelStore{LevelFile::VERSION, 0, {}}, store_file);
  EXPECT_TRUE(store);
  // EXPECT_TRUE does not end the function, so a missing store has to be caught before it is used.
  if (!store) return nullptr;
  std::map<std::string, std::shared_ptr<LevelFile>> levels;
  for (const auto& level : store->levels) levels[level->codename] = level;
  // For 20 clients this is 3 seeded levels, 20 levels A and the contested one, 24 in all.
  EXPECT_EQ(levels.size(), kSeeded.size() + static_cast<size_t>(plan.clients) + 1);
  EXPECT_TRUE(levels.count(kContestedCodename));
  const std::string last_title = "A v" + std::to_string(LastPublishOfA(plan));
  for (int c = 0; c < plan.clients; ++c) {
    const auto a = levels.find(OwnLevel(c, 'A'));
    if (a == levels.end()) {
      ADD_FAILURE() << "level A of client " << c << " is missing";
      continue;
    }
    EXPECT_EQ(a->second->title, last_title);
    EXPECT_EQ(a->second->category, "Workshop");
    EXPECT_EQ(a->second->score_stats, run.reported.Stats(OwnLevel(c, 'A')));
    EXPECT_FALSE(levels.count(OwnLevel(c, 'B'))) << c;
  }
  for (const std::string& codename : kSeeded) EXPECT_EQ(levels.at(codename)->score_stats, run.reported.Stats(codename));
  return store;
}

// B counts as well as A, because a removed level keeps its row: 3 + 40 + 1 = 44 for 20 clients.
size_t ExpectedLevelRows(const LoadPlan& plan) { return kSeeded.size() + 2 * static_cast<size_t>(plan.clients) + 1; }

}  // namespace quillmar::server::testing
