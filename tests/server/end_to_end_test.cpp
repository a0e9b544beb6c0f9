// The real quillmar-server on a loopback port, driven by the game's own
// store client as a player meets it: store update, upload, Workshop,
// removal, score reports from several devices.
#include <gtest/gtest.h>

#include <httplib.h>

#include <sstream>

#include "apps/child_process.h"
#include "levels/json_io.h"
#include "levels/levels_fixture.h"
#include "server/gzip.h"
#include "server/score_stats.h"
#include "server/server_process.h"

namespace quillmar::server {
namespace {

using namespace std::chrono_literals;
using quillmar::testing::LevelsTest;
using quillmar::testing::MakeSolution;
using testing::BuiltInLevelsFile;
using testing::ServerProcess;

// Each test starts a real server in a directory beside the game's data, points the store client at
// its address and certificate, and then checks what comes back in answers and store updates. The
// store client works asynchronously and its state is static, so the helpers start a request, poll
// until the client is idle and only then read the result. One process plays several devices by
// switching the local identity between requests. Server data outlives a server object, which lets
// tests stop the server, alter its files and start it again on the same directory.
constexpr const char* kFirstDevice = "firstdeviceaaaaa";
constexpr const char* kSecondDevice = "seconddevicebbbb";
constexpr const char* kThirdDevice = "thirddevicecccccc";

// Looks in the store as it is now, so a test must have loaded or refreshed it first. Null means
// either that no store is loaded or that no level has this codename.
std::shared_ptr<LevelFile> FindStoreLevel(const std::string& codename) {
  const auto store = StoreClient::store();
  if (!store) return nullptr;
  for (const auto& level : store->levels) {
    if (level->codename == codename) return level;
  }
  return nullptr;
}

class EndToEnd : public LevelsTest {
 protected:
  // The base fixture goes first because DataDir() and settings() come from it. The server must be
  // running before the settings are changed, since its address is asked of the running process.
  void SetUp() override {
    LevelsTest::SetUp();
    server_ = std::make_unique<ServerProcess>(DataDir().parent_path() / "server",
                                              std::vector<std::string>{"--seed", BuiltInLevelsFile().string()});
    LevelSettings with_server = settings();
    with_server.server_url = server_->BaseUrl();
    with_server.server_certificate = server_->CertificateFile();
    with_server.connect_timeout = 10s;
    with_server.request_timeout = 30s;
    UseSettings(with_server);
  }
  // The client is reset while the server still runs, and the server is stopped before the base
  // fixture is torn down. The null check covers a SetUp that failed before there was a server. A
  // non-zero exit status fails the test even if all its own checks passed.
  void TearDown() override {
    StoreClient::ResetForTests();
    if (server_) {
      EXPECT_EQ(server_->Stop(), 0) << server_->Output();
    }
    LevelsTest::TearDown();
  }

  // Changes the local identity in place, so it holds for the requests that follow. Solutions on
  // disk stay where they are: all devices share one data directory, which is why SolveLevel clears
  // the slots first.
  void BecomeDevice(const std::string& ident) {
    Level::GetLocalFile().machine_ident = ident;
    Level::GetLocalFile().user_name = "Player " + ident.substr(0, 5);
  }

  // Solved slots of the level: the best cycles and block count come from
  // different slots.
  void SolveLevel(const LevelFile& level, int ncycles, int nblocks) {
    // Results left by the device played before would otherwise count as this one's.
    for (int slot = 1; slot <= Level::kSolutionSlots; ++slot) Level::EraseSolution(level, slot);
    // For 30 cycles and 4 blocks, slot 1 gets 7 blocks at 30 cycles and slot 2 gets 4 blocks at 40
    // cycles. The expected report of 30 and 4 therefore matches neither slot alone.
    SolutionFile fast = MakeSolution(nblocks + 3, ncycles);
    fast.source_file = Level::GetSolutionFileName(level, 1).string();
    SolutionFile small = MakeSolution(nblocks, ncycles + 10);
    small.source_file = Level::GetSolutionFileName(level, 2).string();
    ASSERT_TRUE(Level::SaveSolution(fast));
    ASSERT_TRUE(Level::SaveSolution(small));
  }

  // Returns the text the player would see, for a refusal as well as for a success. The level is
  // passed by mutable reference because uploading stamps the device's identity on it.
  std::string Upload(LevelFile& level) {
    std::string answer;
    bool answered = false;
    // The callback writes to locals of this function, so it has to run before the function
    // returns; polling until idle sees to that. The separate flag tells an empty answer from none
    // at all.
    StoreClient::StartUploadingLevel(level, [&](const std::string& text) {
      answer = text;
      answered = true;
    });
    EXPECT_TRUE(PollUntilIdle(60s));
    EXPECT_TRUE(answered);
    return answer;
  }

  // Asks from revision 0, so the update holds the whole store and not just what changed since the
  // last one.
  void Refresh() {
    StoreClient::StartRefreshingLevels(0);
    ASSERT_TRUE(PollUntilIdle(60s));
  }

  // Reads the statistics from the level object handed in, not from the store. With full_refresh a
  // store update follows the report, and the poll waits for that too.
  std::string SendScore(const std::shared_ptr<LevelFile>& level, bool full_refresh) {
    const auto token = StoreClient::StartSendingScore(level, full_refresh);
    EXPECT_TRUE(PollUntilIdle(60s));
    EXPECT_TRUE(token->finished);
    return level->score_stats;
  }

  std::unique_ptr<ServerProcess> server_;
};

TEST_F(EndToEnd, APublishedLevelAppearsInTheWorkshopAndOnlyItsOwnerRemovesIt) {
  BecomeDevice(kFirstDevice);
  // The first picker loads the built-in levels and asks the seeded server
  // for everything since revision 0.
  StoreClient::LoadStoreOnce();
  ASSERT_TRUE(PollUntilIdle(60s));
  ASSERT_TRUE(StoreClient::store());
  // The seed file holds three levels, and filing them takes the server to revision 3.
  EXPECT_EQ(StoreClient::store()->latest_revision, 3) << log_.Joined(LogLevel::Warning);
  EXPECT_EQ(StoreClient::store()->levels.size(), 3u);
  ASSERT_TRUE(Exists(Level::GetLevelsStoreFileName()));

  // Publish from the editor, then report the author's own result.
  LevelFile level = Level::NewLevel();
  level.title = "Ring road";
  level.author = "Ada";
  // Blocks are a flat list of four numbers each, so these twelve numbers are three blocks.
  level.blocks = {-14, 0, 0, 0, 114, 1, 0, 0, 114, 2, 0, 0};
  ASSERT_TRUE(Level::SaveCustomLevelFromEditor(level));
  const std::string answer = Upload(level);
  EXPECT_EQ(answer, "OK: \"Ring road\" is published in the Workshop.");
  EXPECT_EQ(level.ident, kFirstDevice);

  // A copy of its own, made after the upload so that it carries the identity. As it is not the
  // store's object, statistics found in the store below must have come with the update.
  auto published = std::make_shared<LevelFile>(level);
  SolveLevel(level, 40, 2);
  const std::string stats = SendScore(published, true);  // and a store update one second later
  EXPECT_EQ(stats, ScoreStatsText(std::vector<int>{40}, std::vector<int>{2}));

  const auto in_store = FindStoreLevel(level.codename);
  ASSERT_TRUE(in_store) << log_.Joined(LogLevel::Warning);
  EXPECT_EQ(in_store->category, "Workshop");
  EXPECT_EQ(in_store->title, "Ring road");
  // The uploaded level carried the device's identity; the level handed out to players must not.
  EXPECT_EQ(in_store->ident, "");
  EXPECT_EQ(in_store->blocks, level.blocks);
  EXPECT_EQ(in_store->score_stats, stats);
  EXPECT_TRUE(StoreClient::IsCodeOfNonCustomLevel(level.codename));
  StoreClient::SetCurrentCategory("Workshop");
  // Only the new level counts here, as the three seeded ones are in other categories.
  ASSERT_EQ(StoreClient::GetCurrentLevels().size(), 1u);

  // Another device cannot take the level down.
  LevelFile removal;
  // A level with a codename but no blocks asks for removal when it is uploaded.
  removal.codename = level.codename;
  removal.author = level.author;
  BecomeDevice(kSecondDevice);
  const std::string refused = Upload(removal);
  // Searching backwards from position 0 can match only at the start, so this is a test for the
  // prefix.
  EXPECT_EQ(refused.rfind("✖ ", 0), 0u) << refused;
  EXPECT_NE(refused.find("another device"), std::string::npos) << refused;
  // Without a fresh update the level would still be found in the old store, even if the server had
  // removed it.
  Refresh();
  EXPECT_TRUE(FindStoreLevel(level.codename));

  // Its owner can.
  BecomeDevice(kFirstDevice);
  removal.blocks.clear();
  EXPECT_EQ(Upload(removal), "OK: the level is removed from the Workshop.");
  Refresh();
  EXPECT_FALSE(FindStoreLevel(level.codename));
  EXPECT_EQ(StoreClient::store()->levels.size(), 3u);

  // The request log names requests, never identities or bodies.
  const std::string output = server_->Output();
  EXPECT_NE(output.find("POST /quillmar/s/upload 200"), std::string::npos) << output;
  EXPECT_NE(output.find("GET /quillmar/s/update/0 200"), std::string::npos) << output;
  for (const char* secret : {kFirstDevice, kSecondDevice, "Ring road"}) {
    EXPECT_EQ(output.find(secret), std::string::npos) << secret;
  }
}

TEST_F(EndToEnd, ScoresFromSeveralDevicesComeBackInTheAnswerAndTheNextUpdate) {
  BecomeDevice(kFirstDevice);
  StoreClient::LoadStoreOnce();
  ASSERT_TRUE(PollUntilIdle(60s));
  const auto level = FindStoreLevel("B-FIRSTSTEPS1");
  ASSERT_TRUE(level);

  struct Result {
    const char* device;
    int ncycles;
    int nblocks;
  };
  // The best cycles and the fewest blocks belong to different devices, so the two statistics have
  // to be kept apart.
  const std::vector<Result> results = {{kFirstDevice, 30, 4}, {kSecondDevice, 12, 9}, {kThirdDevice, 55, 5}};
  std::vector<int> cycles;
  std::vector<int> blocks;
  std::string last_answer;
  for (const Result& result : results) {
    BecomeDevice(result.device);
    SolveLevel(*level, result.ncycles, result.nblocks);
    cycles.push_back(result.ncycles);
    blocks.push_back(result.nblocks);
    last_answer = SendScore(level, false);
    // The expected text is built from all results so far: after the second device, from cycles 30
    // and 12 and blocks 4 and 9.
    EXPECT_EQ(last_answer, ScoreStatsText(cycles, blocks)) << result.device;
  }
  // A worse result of a device that reported before changes nothing.
  BecomeDevice(kSecondDevice);
  // This device reported 12 cycles and 9 blocks before, so 80 and 20 are worse on both counts.
  SolveLevel(*level, 80, 20);
  EXPECT_EQ(SendScore(level, false), last_answer);

  // A fresh game (store at revision 0) reads the statistics in the update.
  const int64_t before = StoreClient::store()->latest_revision;
  // Emptied so that the text compared below can only come from the update, not from the earlier
  // answer.
  level->score_stats.clear();
  Refresh();
  EXPECT_GT(StoreClient::store()->latest_revision, before);
  const auto updated = FindStoreLevel("B-FIRSTSTEPS1");
  ASSERT_TRUE(updated);
  EXPECT_EQ(updated->score_stats, last_answer);
  EXPECT_EQ(FindStoreLevel("B-LONGBELT001")->score_stats, "");
}

TEST_F(EndToEnd, ARestartedGameShowsTheSameStatistics) {
  BecomeDevice(kFirstDevice);
  StoreClient::LoadStoreOnce();
  ASSERT_TRUE(PollUntilIdle(60s));
  const auto level = FindStoreLevel("B-FIRSTSTEPS1");
  ASSERT_TRUE(level);
  SolveLevel(*level, 30, 4);
  ASSERT_FALSE(SendScore(level, false).empty());

  // The game twice, each a process of its own on one DATA_DIR: the second
  // starts from the store file the first saved, which holds no statistics.
  const std::string game_data = (DataDir().parent_path() / "game").string();
  const auto statistics_shown = [&] {
    const auto [status, output] = quillmar::testing::RunProgram(
        {QUILLMAR_PROGRAM, "store", "update", "--data-dir", game_data, "--server", server_->BaseUrl(),
         "--server-certificate", server_->CertificateFile().string()});
    EXPECT_EQ(status, 0) << output;
    std::string lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
      // Only these lines are compared, so other output may differ between the two runs.
      if (line.rfind("statistics of ", 0) == 0) lines += line + "\n";
    }
    return lines;
  };
  const std::string first = statistics_shown();
  // The 30 cycles fall in the sixth group of five, and the 4 blocks in the fourth group of one.
  EXPECT_EQ(first, "statistics of B-FIRSTSTEPS1: cycles by 5: 0 0 0 0 0 1 0 0 0 0; blocks by 1: 0 0 0 1 0 0 0 0 0 0\n");
  EXPECT_EQ(statistics_shown(), first);
}

TEST_F(EndToEnd, TheWorkshopQuotaRefusesTheLargeUploadThatWouldOverfillItAndUpdatesComeCompressed) {
  BecomeDevice(kFirstDevice);
  // Levels of the most blocks a level may have, uploaded one after another
  // from one device: the quota (100,000 block records a device) refuses the
  // seventh, long before the store update could outgrow what a game takes.
  const auto large_level = [] {
    LevelFile level = Level::NewLevel();
    level.title = "Large";
    level.author = "Eve";
    // 128 x 128 gives 16,384 blocks. Six such levels make 98,304, within the quota; a seventh
    // would make 114,688.
    for (int32_t x = 0; x < 128; ++x) {
      for (int32_t z = 0; z < 128; ++z) level.blocks.insert(level.blocks.end(), {114, x, 0, z});
    }
    return level;
  };
  int published = 0;
  std::string refusal;
  // Stops at the first refusal; the bound of 56 only keeps the loop finite if none comes.
  for (int i = 0; i < 56 && refusal.empty(); ++i) {
    LevelFile level = large_level();
    const std::string answer = Upload(level);
    if (answer.rfind("OK:", 0) == 0) {
      ++published;
    } else {
      refusal = answer;
    }
  }
  EXPECT_EQ(published, 6);
  EXPECT_EQ(refusal, "✖ this device's Workshop levels may hold at most 100 levels and 100000 blocks; remove one "
                     "of them or make this one smaller.");
  // A smaller level still fits.
  LevelFile small = Level::NewLevel();
  small.title = "Small";
  small.author = "Eve";
  small.blocks = {-14, 0, 0, 0, 114, 1, 0, 0};
  EXPECT_EQ(Upload(small).rfind("OK:", 0), 0u);

  // The game asks for the update compressed and takes it whole.
  Refresh();
  // The three seeded levels, six large ones and the small one.
  EXPECT_EQ(StoreClient::store()->levels.size(), 3u + 7u) << log_.Joined(LogLevel::Warning);
  httplib::SSLClient client("127.0.0.1", server_->port());
  client.set_ca_cert_path(server_->CertificateFile().c_str());
  client.enable_server_certificate_verification(true);
  // The body must stay as it was sent, or its compressed size could not be measured and Gunzip
  // would have nothing to unpack.
  client.set_decompress(false);
  const auto plain = client.Get("/quillmar/s/update/0?v=1.2.0q");
  const auto compressed = client.Get("/quillmar/s/update/0?v=1.2.0q", {{"Accept-Encoding", "gzip"}});
  ASSERT_TRUE(plain && compressed);
  EXPECT_EQ(compressed->get_header_value("Content-Encoding"), "gzip");
  EXPECT_LT(compressed->body.size() * 5, plain->body.size());
  // One answer, kept compressed and decompressed as it is sent to a client
  // that does not take gzip.
  EXPECT_EQ(Gunzip(compressed->body), plain->body);
}

TEST_F(EndToEnd, BadRequestsOverTheWireGetAOneLineReasonAndChangeNothing) {
  httplib::SSLClient client("127.0.0.1", server_->port());
  client.set_ca_cert_path(server_->CertificateFile().c_str());
  client.enable_server_certificate_verification(true);
  client.set_tcp_nodelay(true);
  // The full update from revision 0 shows the whole public state, so comparing it before and after
  // reveals a change made by any of the requests.
  const auto everything = [&] { return client.Get("/quillmar/s/update/0?v=1.2.0q")->body; };
  const std::string before = everything();

  struct Case {
    const char* what;
    std::string path;
    std::string body;
    int status;
  };
  // Requests that cannot be read or routed get an HTTP error status. Those that are well formed
  // but refused for their content get 200, with the reason in the body, so the prefix check
  // matters more than the status there.
  const std::vector<Case> cases = {
      {"malformed JSON", "s/upload", "{\"codename\":", 400},
      {"oversized body", "s/upload", std::string(2 << 20, ' '), 413},
      {"hostile codename", "s/upload",
       R"({"codename":"../../x/C-ABCDEF","ident":"abcdefghijklmnop","title":"T","author":"A","blocks":[114,0,0,0]})",
       200},
      {"SQL in a codename", "s/addscore",
       R"({"codename":"B-FIRST' OR 1","ident":"abcdefghijklmnop","ncycles":5,"nblocks":5})", 200},
      {"undecodable blocks", "s/upload",
       R"({"codename":"C-ABCDEFGHIJK","ident":"abcdefghijklmnop","title":"T","author":"A","blocks":[64,0,0,0]})", 200},
      {"negative score", "s/addscore",
       R"({"codename":"B-FIRSTSTEPS1","ident":"abcdefghijklmnop","ncycles":-5,"nblocks":5})", 200},
      {"unknown request", "s/delete", "{}", 404},
  };
  for (const Case& c : cases) {
    const auto result = client.Post(("/quillmar/" + c.path).c_str(), c.body, "application/json");
    ASSERT_TRUE(result) << c.what << ": " << httplib::to_string(result.error());
    EXPECT_EQ(result->status, c.status) << c.what;
    EXPECT_EQ(result->body.rfind("✖ ", 0), 0u) << c.what << ": " << result->body;
    EXPECT_EQ(result->body.find('\n'), std::string::npos) << c.what;
  }
  EXPECT_EQ(client.Get("/quillmar/s/update/x1")->status, 400);
  EXPECT_EQ(client.Get("/elsewhere/s/update/0")->status, 404);
  EXPECT_EQ(client.Get("/quillmar/s/upload")->status, 405);
  EXPECT_EQ(everything(), before);
}

TEST_F(EndToEnd, TheDataDirectoryIsTheOperatorsAloneAndItsKeyIsNeeded) {
  ASSERT_EQ(server_->Stop(), 0) << server_->Output();
  // A directory and database made readable by hand or by an older version.
  const std::filesystem::path dir = DataDir().parent_path() / "server";
  const auto mode = [](const std::filesystem::path& path) {
    return static_cast<int>(std::filesystem::status(path).permissions() & std::filesystem::perms::mask);
  };
  std::filesystem::permissions(dir, std::filesystem::perms(0755));
  std::filesystem::permissions(dir / "levels.sqlite3", std::filesystem::perms(0644));
  // The old server must be stopped before this is called: the new process starts before the
  // assignment destroys the old object. Only the address is set anew, since the certificate is
  // kept in the directory.
  const auto restart = [&] {
    server_ = std::make_unique<ServerProcess>(dir);
    LevelSettings moved = settings();
    moved.server_url = server_->BaseUrl();
    UseSettings(moved);
    BecomeDevice(kFirstDevice);
  };
  restart();
  LevelFile level = Level::NewLevel();
  level.title = "Private";
  level.author = "Ada";
  level.blocks = {114, 0, 0, 0};
  ASSERT_EQ(Upload(level).rfind("OK:", 0), 0u);
  EXPECT_EQ(mode(dir), 0700);
  // SQLite removes the -wal and -shm files when the last connection closes, so the modes are read
  // after an upload and while the server still runs.
  for (const char* file : {"levels.sqlite3", "levels.sqlite3-wal", "levels.sqlite3-shm", "device-key"}) {
    EXPECT_EQ(mode(dir / file), 0600) << file;
  }
  ASSERT_EQ(server_->Stop(), 0) << server_->Output();

  // Without its key the database's owners are lost: the server does not start.
  std::filesystem::rename(dir / "device-key", dir / "device-key.saved");
  // ServerProcess throws when the server does not come up, and the exception's text carries the
  // server's reason.
  try {
    ServerProcess keyless(dir);
    ADD_FAILURE() << "started without its key:\n" << keyless.Output();
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("device-key is missing"), std::string::npos) << e.what();
  }
  std::filesystem::rename(dir / "device-key.saved", dir / "device-key");
  restart();
  level.title = "Private, kept";
  // The answer says updated, not published: with its key back, the server recognises the device as
  // the level's owner.
  EXPECT_EQ(Upload(level), "OK: \"Private, kept\" is updated in the Workshop.");
}

TEST_F(EndToEnd, ARestartKeepsTheLevelsAndTheCertificate) {
  // Read before the restart, because a client that pinned this certificate could no longer connect
  // if the server made a new one.
  const std::string certificate = ReadFile(server_->CertificateFile());
  BecomeDevice(kFirstDevice);
  LevelFile level = Level::NewLevel();
  level.title = "Keeper";
  level.author = "Ada";
  level.blocks = {114, 0, 0, 0};
  ASSERT_EQ(Upload(level).rfind("OK:", 0), 0u);
  ASSERT_EQ(server_->Stop(), 0) << server_->Output();

  // Seeding the same file again adds nothing.
  server_ = std::make_unique<ServerProcess>(DataDir().parent_path() / "server",
                                            std::vector<std::string>{"--seed", BuiltInLevelsFile().string()});
  EXPECT_EQ(ReadFile(server_->CertificateFile()), certificate);
  EXPECT_NE(server_->Output().find("0 added, 0 changed"), std::string::npos) << server_->Output();
  // Three seeded levels and one upload make revision 4; seeding again must not advance it.
  EXPECT_NE(server_->Output().find("at revision 4"), std::string::npos) << server_->Output();
  LevelSettings moved = settings();
  moved.server_url = server_->BaseUrl();
  UseSettings(moved);
  StoreClient::LoadStoreOnce();
  ASSERT_TRUE(PollUntilIdle(60s));
  EXPECT_EQ(StoreClient::store()->latest_revision, 4);
  EXPECT_TRUE(FindStoreLevel(level.codename));
}

}  // namespace
}  // namespace quillmar::server
