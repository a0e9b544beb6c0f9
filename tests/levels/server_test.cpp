/*
 * Runs the store client against a local HTTPS server and checks what is sent, what ends up in the
 * store and its file, and what is logged. The fixture starts the server, points the settings at it
 * and counts store updates. A test then sets a handler, in many cases loads a store at revision 5,
 * starts an upload, a report or a refresh, and polls until nothing is pending. The handler has to
 * be in place before the store is loaded, because loading starts the first update request. Results
 * arrive through Poll, so outcomes are read after polling.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <optional>

#include <httplib.h>

#include <algorithm>

#include "levels/json_io.h"
#include "levels/levels_fixture.h"
#include "levels/test_https_server.h"

namespace quillmar {
namespace {

using testing::LevelsTest;
using testing::MakeLevel;
using testing::MakeSolution;
using testing::TestHttpsServer;

using namespace std::chrono_literals;

// Keeps the order of the list, so the comparisons below check where a level stands as well as
// whether it is there.
std::vector<std::string> Codenames(const LevelList& levels) {
  std::vector<std::string> codenames;
  for (const auto& level : levels) codenames.push_back(level->codename);
  return codenames;
}

void Answer(httplib::Response& response, const std::string& body, int status = 200) {
  response.status = status;
  response.set_content(body, "application/json");
}

class ServerExchange : public LevelsTest {
 protected:
  void SetUp() override {
    LevelsTest::SetUp();
    // The server's files go beside the data directory and not into it. The last test lists this
    // root and expects exactly "data" and "server".
    server_ = std::make_unique<TestHttpsServer>(DataDir().parent_path() / "server");
    LevelSettings with_server = settings();
    with_server.server_url = server_->BaseUrl();
    with_server.server_certificate = server_->CertificateFile();
    with_server.connect_timeout = 2s;
    with_server.request_timeout = 5s;
    with_server.max_answer_bytes = size_t{1} << 20;
    UseSettings(with_server);
    // Registered after UseSettings, because that call resets the store client.
    StoreClient::SetStoreUpdatedListener([this] { ++store_updates_; });
  }
  void TearDown() override {
    // The client is reset while the server still exists, so that no exchange is left talking to a
    // server that is gone. The base class comes last, as it deletes the folder that holds the
    // server's files.
    StoreClient::ResetForTests();
    server_.reset();
    LevelsTest::TearDown();
  }

  // The store file holds A, B, C at revision 5; the first picker loads it
  // and starts an update.
  void OpenPickerWithStore() {
    LevelStore store{LevelFile::VERSION, 5,
                     {MakeLevel("C-AAAAAAAAAAA"), MakeLevel("C-BBBBBBBBBBB"), MakeLevel("C-CCCCCCCCCCC")}};
    // The file must exist before LoadStoreOnce looks for it. Without one the built-in levels are
    // loaded instead, as a later test shows.
    WriteFile(Level::GetLevelsStoreFileName(), ToJsonText(store));
    StoreClient::LoadStoreOnce();
    ASSERT_TRUE(StoreClient::store());
  }

  void ServeUpdate(const std::string& body, int status = 200) {
    // Body and status are captured by value because the handler runs after this function has
    // returned.
    server_->SetHandler([body, status](const httplib::Request&, httplib::Response& response) {
      Answer(response, body, status);
    });
  }

  std::unique_ptr<TestHttpsServer> server_;
  int store_updates_ = 0;
};

TEST_F(ServerExchange, AnUpdateMergesTheNewLevelsAndSavesTheStore) {
  // One update covers the three outcomes of a merge: B is replaced by its second version, D is
  // added, and C, sent without blocks, is removed. In the scores a codename of 13 characters is
  // followed by its statistics with no separator, so "stats-of-a" goes to level A.
  auto changed = MakeLevel("C-BBBBBBBBBBB");
  changed->title = "B, second version";
  const StoreUpdate update{7, {changed, MakeLevel("C-DDDDDDDDDDD"), MakeLevel("C-CCCCCCCCCCC", "Workshop", 0, 0)},
                           "C-AAAAAAAAAAAstats-of-a"};
  ServeUpdate(ToJsonText(update));
  OpenPickerWithStore();
  ASSERT_TRUE(PollUntilIdle());

  ASSERT_EQ(server_->Requests().size(), 1u);
  EXPECT_EQ(server_->Requests()[0].method, "GET");
  EXPECT_EQ(server_->Requests()[0].path, "/quillmar/s/update/5?v=1.2.0q");
  const auto store = StoreClient::store();
  EXPECT_EQ(Codenames(store->levels), (std::vector<std::string>{"C-AAAAAAAAAAA", "C-BBBBBBBBBBB", "C-DDDDDDDDDDD"}));
  EXPECT_EQ(store->levels[1]->title, "B, second version");
  EXPECT_EQ(store->levels[0]->score_stats, "stats-of-a");
  EXPECT_EQ(store->latest_revision, 7);
  EXPECT_EQ(store_updates_, 1);
  EXPECT_EQ(ReadFile(Level::GetLevelsStoreFileName()), ToJsonText(*store));
  // The number in the log counts the records received, so the removal of C is one of the 3.
  EXPECT_TRUE(log_.Contains(LogLevel::Info, "/quillmar/s/update/5?v=1.2.0q => 3 new level mods"));
  EXPECT_TRUE(log_.Messages(LogLevel::Error).empty()) << log_.Joined(LogLevel::Error);
}

TEST_F(ServerExchange, ARevisionBeyondThirtyTwoBitsIsKeptAndAskedFor) {
  constexpr int64_t kRevision = 12345678901234;
  server_->SetHandler([](const httplib::Request& request, httplib::Response& response) {
    // The path the handler sees has no query string, while the paths recorded by the server
    // include "?v=".
    const bool first = request.path == "/quillmar/s/update/5";
    Answer(response, ToJsonText(StoreUpdate{first ? kRevision : kRevision + 1, {}, ""}));
  });
  OpenPickerWithStore();
  ASSERT_TRUE(PollUntilIdle());
  EXPECT_EQ(StoreClient::store()->latest_revision, kRevision) << log_.Joined(LogLevel::Warning);
  // The first answer has moved the store to the large revision. This request must carry it in full
  // in its path, and its answer raises the number by one.
  StoreClient::StartRefreshingLevels(0);
  ASSERT_TRUE(PollUntilIdle());
  EXPECT_EQ(server_->Requests().back().path, "/quillmar/s/update/12345678901234?v=1.2.0q");
  EXPECT_EQ(StoreClient::store()->latest_revision, kRevision + 1);
  const auto saved = ReadJsonFile<LevelStore>(Level::GetLevelsStoreFileName());
  ASSERT_TRUE(saved.value) << saved.error;
  EXPECT_EQ(saved.value->latest_revision, kRevision + 1);
}

TEST_F(ServerExchange, UpdatesAskedForTogetherRunOneAfterAnotherFromTheNewestStore) {
  // Each revision adds one level; the newest has nothing more to say.
  server_->SetHandler([](const httplib::Request& request, httplib::Response& response) {
    if (request.path == "/quillmar/s/update/5") {
      Answer(response, ToJsonText(StoreUpdate{7, {MakeLevel("C-DDDDDDDDDDD")}, ""}));
    } else if (request.path == "/quillmar/s/update/7") {
      Answer(response, ToJsonText(StoreUpdate{8, {MakeLevel("C-EEEEEEEEEEE")}, ""}));
    } else {
      // Revision 0 stands for nothing new and leaves the store's revision at 8.
      Answer(response, ToJsonText(StoreUpdate{0, {}, ""}));
    }
  });
  OpenPickerWithStore();
  // With the update started by loading the store, four run in turn. Each path is built from the
  // store as it is when that request starts, so they ask from 5, 7, 8 and 8 and not four times
  // from 5.
  for (int i = 0; i < 3; ++i) StoreClient::StartRefreshingLevels(0);
  ASSERT_TRUE(PollUntilIdle());

  std::vector<std::string> paths;
  for (const auto& request : server_->Requests()) paths.push_back(request.path);
  EXPECT_EQ(paths, (std::vector<std::string>{"/quillmar/s/update/5?v=1.2.0q", "/quillmar/s/update/7?v=1.2.0q",
                                             "/quillmar/s/update/8?v=1.2.0q", "/quillmar/s/update/8?v=1.2.0q"}));
  const auto store = StoreClient::store();
  EXPECT_EQ(store->latest_revision, 8);
  EXPECT_EQ(Codenames(store->levels), (std::vector<std::string>{"C-AAAAAAAAAAA", "C-BBBBBBBBBBB", "C-CCCCCCCCCCC",
                                                                "C-DDDDDDDDDDD", "C-EEEEEEEEEEE"}));
  EXPECT_EQ(ReadFile(Level::GetLevelsStoreFileName()), ToJsonText(*store));
  // The listener is also told about answers that bring nothing new, so the four updates give four
  // calls.
  EXPECT_EQ(store_updates_, 4);
}

TEST_F(ServerExchange, AFailingAnswerHandlerIsLoggedAndTheOtherExchangesGoOn) {
  ServeUpdate(ToJsonText(StoreUpdate{7, {MakeLevel("C-DDDDDDDDDDD")}, ""}));
  OpenPickerWithStore();
  LevelFile level = *MakeLevel("C-FFFFFFFFFFF", "Custom");
  // ServeUpdate answers every path with status 200, so the upload succeeds and its handler is
  // called. The exception has to be caught inside the client: if it left Poll, it would end
  // PollUntilIdle and the test with it.
  StoreClient::StartUploadingLevel(level, [](const std::string&) { throw std::runtime_error("dialog gone"); });
  ASSERT_TRUE(PollUntilIdle());
  EXPECT_EQ(StoreClient::store()->latest_revision, 7);
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "the upload's answer handler failed: dialog gone"));
}

TEST_F(ServerExchange, AnUpdateWithRevisionZeroKeepsTheLevels) {
  // With revision 0 the level in mod_levels is ignored and D does not appear. The scores are
  // applied all the same, so B receives "xyz".
  ServeUpdate(ToJsonText(StoreUpdate{0, {MakeLevel("C-DDDDDDDDDDD")}, "C-BBBBBBBBBBBxyz"}));
  OpenPickerWithStore();
  ASSERT_TRUE(PollUntilIdle());
  const auto store = StoreClient::store();
  EXPECT_EQ(Codenames(store->levels), (std::vector<std::string>{"C-AAAAAAAAAAA", "C-BBBBBBBBBBB", "C-CCCCCCCCCCC"}));
  EXPECT_EQ(store->latest_revision, 5);
  EXPECT_EQ(store->levels[1]->score_stats, "xyz");
  EXPECT_TRUE(log_.Contains(LogLevel::Info, "=> 0 new level mods"));
}

TEST_F(ServerExchange, AFailedUpdateLeavesTheStoreAndItsFileAsTheyWere) {
  // 3 MiB of blanks, three times the fixture's limit of 1 MiB, which is the 1048576 bytes named in
  // the messages.
  const std::string huge(3 << 20, ' ');
  const struct {
    const char* name;
    TestHttpsServer::Handler handler;
    LogLevel level;
    const char* logged;
  } cases[] = {
      {"error status", [](const auto&, auto& r) { Answer(r, "{}", 500); }, LogLevel::Warning, "HTTP status 500"},
      {"malformed JSON", [](const auto&, auto& r) { Answer(r, "{\"revision\": 9, "); }, LogLevel::Warning,
       "malformed store update: not valid JSON"},
      {"wrong type", [](const auto&, auto& r) { Answer(r, R"({"revision": "9"})"); }, LogLevel::Warning,
       "malformed store update: revision is not an integer"},
      {"bad level", [](const auto&, auto& r) { Answer(r, R"({"revision": 9, "mod_levels": [{"blocks": 1}]})"); },
       LogLevel::Warning, "mod_levels[0]: blocks is not an array"},
      {"empty answer", [](const auto&, auto& r) { Answer(r, " \n\t"); }, LogLevel::Error, "=> empty response"},
      {"malformed scores", [](const auto&, auto& r) { Answer(r, R"({"revision": 9, "scores": "C-AAAAAAAAAAAx bad"})"); },
       LogLevel::Warning, "malformed scores"},
      {"huge answer", [&](const auto&, auto& r) { Answer(r, "{" + huge + "}"); }, LogLevel::Warning,
       "larger than 1048576 bytes"},
      {"huge answer without a length",
       [](const auto&, httplib::Response& r) {
         // No length is announced here, so the limit has to be applied while the data arrives. The
         // provider sends 64 KiB at a time and returns false once it has passed 8 MiB or a write
         // fails, which ends the answer even if the client were to read on.
         r.set_chunked_content_provider("application/json", [sent = size_t{0}](size_t, httplib::DataSink& sink) mutable {
           const std::string chunk(64 << 10, ' ');
           if (sent > (size_t{8} << 20) || !sink.write(chunk.data(), chunk.size())) return false;
           sent += chunk.size();
           return true;
         });
       },
       LogLevel::Warning, "larger than 1048576 bytes"},
      {"answer that swells when parsed",
       [](const auto&, auto& r) {
         // 200001 empty objects with their commas come to about 600 KB. That is below the 1 MiB
         // limit, so the size check lets them pass and the count of arrays and objects is what
         // refuses them.
         std::string body = R"({"revision": 9, "mod_levels": [)";
         for (int i = 0; i < 200000; ++i) body += "{},";
         Answer(r, body + "{}]}");
       },
       LogLevel::Warning, "arrays and objects in"},
      {"redirect to plain http",
       [](const auto&, auto& r) { r.set_redirect("http://127.0.0.1:1/quillmar/s/update/5"); },
       LogLevel::Warning, "/quillmar/s/update/5?v=1.2.0q => "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Resetting the services lets LoadStoreOnce load again, so each case begins with a store at
    // revision 5 read from a newly written file. The listener and its count are set up anew for
    // the same reason.
    UseSettings(settings());
    store_updates_ = 0;
    StoreClient::SetStoreUpdatedListener([this] { ++store_updates_; });
    server_->SetHandler(c.handler);
    OpenPickerWithStore();
    const auto before = StoreClient::store();
    const std::string file_before = ReadFile(Level::GetLevelsStoreFileName());
    ASSERT_TRUE(PollUntilIdle());
    // This compares pointers: the store object must still be the same one, not a new one with
    // equal content.
    EXPECT_EQ(StoreClient::store(), before);
    EXPECT_EQ(before->latest_revision, 5);
    EXPECT_EQ(ReadFile(Level::GetLevelsStoreFileName()), file_before);
    EXPECT_EQ(store_updates_, 0);
    EXPECT_TRUE(log_.Contains(c.level, c.logged)) << log_.Joined(c.level);
  }
}

TEST_F(ServerExchange, AServerWhoseCertificateIsNotTrustedIsNotBelieved) {
  LevelSettings unpinned = settings();
  // Without the certificate file the client has no ground to accept the test server. The
  // connection ends before a request goes out, which is why the server has recorded none.
  unpinned.server_certificate.clear();
  UseSettings(unpinned);
  ServeUpdate(ToJsonText(StoreUpdate{7, {MakeLevel("C-DDDDDDDDDDD")}, ""}));
  OpenPickerWithStore();
  ASSERT_TRUE(PollUntilIdle());
  EXPECT_EQ(StoreClient::store()->latest_revision, 5);
  EXPECT_TRUE(server_->Requests().empty());
  EXPECT_EQ(log_.Messages(LogLevel::Warning).size(), 1u);
}

TEST_F(ServerExchange, AServerThatNeverAnswersTimesOut) {
  testing::SilentServer silent;
  LevelSettings impatient = settings();
  impatient.server_url = silent.BaseUrl();
  impatient.request_timeout = 1s;
  UseSettings(impatient);
  OpenPickerWithStore();
  const auto started = std::chrono::steady_clock::now();
  // The poll limit of 30 s is far above the request timeout of 1 s, so it is the client's own
  // timeout that has to end the wait. The bound of 20 s leaves room for a slow machine.
  ASSERT_TRUE(PollUntilIdle(30s));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
  EXPECT_EQ(StoreClient::store()->latest_revision, 5);
  EXPECT_TRUE(log_.Contains(LogLevel::Warning, "timed out")) << log_.Joined(LogLevel::Warning);
}

TEST_F(ServerExchange, NoServerReachableOrConfiguredKeepsTheBuiltInLevels) {
  LevelSettings nobody = settings();
  // Nothing listens on this port and no store file has been written, so the store holds the
  // built-in levels. The same pointer afterwards and the missing file show that a failed update
  // neither replaces nor saves them.
  nobody.server_url = "https://127.0.0.1:" + std::to_string(testing::UnusedPort()) + "/quillmar/";
  UseSettings(nobody);
  StoreClient::LoadStoreOnce();
  const auto built_in = StoreClient::store();
  ASSERT_FALSE(built_in->levels.empty());
  ASSERT_TRUE(PollUntilIdle());
  EXPECT_EQ(StoreClient::store(), built_in);
  EXPECT_FALSE(Exists(Level::GetLevelsStoreFileName()));
  EXPECT_EQ(log_.Messages(LogLevel::Warning).size(), 1u);

  LevelSettings none = settings();
  // With an empty address there is no server to ask, yet the upload's handler must still be called
  // with the failure text. The log notes it as Info and not as an error, because running without a
  // server is a valid setting.
  none.server_url.clear();
  UseSettings(none);
  StoreClient::LoadStoreOnce();
  std::string answer;
  LevelFile level = *MakeLevel("C-MINEMINEMIN");
  StoreClient::StartUploadingLevel(level, [&](const std::string& text) { answer = text; });
  ASSERT_TRUE(PollUntilIdle());
  EXPECT_EQ(answer, "✖ Upload failed");
  EXPECT_TRUE(log_.Contains(LogLevel::Info, "no level server is configured"));
  EXPECT_TRUE(log_.Messages(LogLevel::Error).empty()) << log_.Joined(LogLevel::Error);
}

TEST_F(ServerExchange, AnUploadSendsTheLevelAsJsonAndHandsBackTheAnswer) {
  server_->SetHandler([](const httplib::Request&, httplib::Response& r) { r.set_content("OK: published", "text/plain"); });
  LevelFile level = Level::NewLevel();
  level.title = "Grüße";
  level.blocks = {-14, 0, 0, 0};
  std::vector<std::string> answers;
  StoreClient::StartUploadingLevel(level, [&](const std::string& text) { answers.push_back(text); });
  // StartUploadingLevel fills ident and version into the caller's level before it returns, so both
  // are checked ahead of any polling. The body compared below is the level with these values in
  // it.
  EXPECT_EQ(level.ident, Level::GetLocalFile().machine_ident);
  EXPECT_EQ(level.version, "1.2.0q");
  ASSERT_TRUE(PollUntilIdle());
  EXPECT_EQ(answers, std::vector<std::string>{"OK: published"});

  const auto requests = server_->Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, "/quillmar/s/upload");
  EXPECT_EQ(requests[0].content_type, "application/json; charset=utf-8");
  EXPECT_EQ(requests[0].body, ToJsonText(level));
  EXPECT_TRUE(log_.Contains(LogLevel::Info, "/quillmar/s/upload => OK: published"));

  // An error status, or an answer far too long for a line of text.
  const TestHttpsServer::Handler failures[] = {
      [](const httplib::Request&, httplib::Response& r) { r.status = 503; },
      [](const httplib::Request&, httplib::Response& r) { r.set_content("OK:" + std::string(100000, 'x'), "text/plain"); },
  };
  // The second answer begins with "OK:" but is 100003 bytes long. That is far below the fixture's
  // max_answer_bytes, so the refusal at 65536 bytes comes from a separate, smaller limit for this
  // kind of answer.
  for (const auto& failure : failures) {
    server_->SetHandler(failure);
    StoreClient::StartUploadingLevel(level, [&](const std::string& text) { answers.push_back(text); });
    ASSERT_TRUE(PollUntilIdle());
    EXPECT_EQ(answers.back(), "✖ Upload failed");
  }
  EXPECT_TRUE(log_.Contains(LogLevel::Warning, "larger than 65536 bytes"));
}

TEST_F(ServerExchange, AScoreReportSendsTheBestResultAndKeepsTheStatistics) {
  // The two leading blanks belong to the statistics. Comparing with the whole string shows that
  // "OK:" is cut off and nothing is trimmed.
  const std::string stats = "  10010203040506070809100005000000000000000001";
  server_->SetHandler([&](const httplib::Request& request, httplib::Response& r) {
    r.set_content(request.path == "/quillmar/s/addscore" ? "OK:" + stats : "{\"revision\": 0}", "text/plain");
  });
  auto level = MakeLevel("C-SCORESCORES");
  for (int n = 1; n <= 2; ++n) {
    // The best values lie in different solutions: 95 cycles in the second and 40 blocks in the
    // first. The report sends them together, although no single solution reaches both.
    SolutionFile solution = n == 1 ? MakeSolution(40, 120) : MakeSolution(60, 95);
    solution.source_file = Level::GetSolutionFileName(*level, n).string();
    ASSERT_TRUE(Level::SaveSolution(solution));
  }
  const auto token = StoreClient::StartSendingScore(level, false);
  // The token stays unfinished until a poll has handled the answer, even if the server has replied
  // by now.
  EXPECT_FALSE(token->finished);
  ASSERT_TRUE(PollUntilIdle());
  EXPECT_TRUE(token->finished);
  EXPECT_EQ(level->score_stats, stats);
  const auto requests = server_->Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/quillmar/s/addscore");
  EXPECT_EQ(requests[0].body, R"({"codename":"C-SCORESCORES","ident":")" + Level::GetLocalFile().machine_ident +
                                  R"(","ncycles":95,"nblocks":40,"version":"1.2.0q"})");

  // An answer without "OK:" or a failure changes nothing.
  for (int status : {200, 500}) {
    // One answer has a good status but lacks "OK:", the other has a bad status. The token finishes
    // both times, so a caller waiting on it is not left hanging, and the earlier statistics stay.
    server_->SetHandler([status](const httplib::Request&, httplib::Response& r) {
      r.status = status;
      r.set_content("sorry", "text/plain");
    });
    const auto again = StoreClient::StartSendingScore(level, false);
    ASSERT_TRUE(PollUntilIdle());
    EXPECT_TRUE(again->finished);
    EXPECT_EQ(level->score_stats, stats);
  }
}

TEST_F(ServerExchange, ARedirectFailsTheExchangeAndTheBodyGoesNowhereElse) {
  // A hostile or hijacked address sends every request on, with its body
  // (the device's identity), to a path of its choosing on a trusted host.
  server_->SetHandler([](const httplib::Request& request, httplib::Response& r) {
    // Paths under "/quillmar/" are redirected and others are answered. A client that followed
    // would arrive at "/elsewhere/quillmar/..." with method and body unchanged, as status 307
    // asks, and get an "OK:" answer, so both the recorded paths and the results below would give
    // it away.
    if (request.path.rfind("/quillmar/", 0) == 0) {
      r.status = 307;
      r.set_header("Location", "/elsewhere" + request.path);
    } else {
      r.set_content("OK:" + std::string(48, '1'), "text/plain");
    }
  });
  OpenPickerWithStore();
  LevelFile level = *MakeLevel("C-REDIRECTED0", "Custom");
  std::string upload_answer;
  StoreClient::StartUploadingLevel(level, [&](const std::string& text) { upload_answer = text; });
  auto scored = MakeLevel("C-AAAAAAAAAAA");
  SolutionFile solution = MakeSolution(3, 50);
  solution.source_file = Level::GetSolutionFileName(*scored, 1).string();
  ASSERT_TRUE(Level::SaveSolution(solution));
  const auto token = StoreClient::StartSendingScore(scored, false);
  ASSERT_TRUE(PollUntilIdle());

  EXPECT_EQ(upload_answer, "✖ Upload failed");
  EXPECT_TRUE(token->finished);
  EXPECT_EQ(scored->score_stats, "");
  EXPECT_EQ(StoreClient::store()->latest_revision, 5);
  std::vector<std::string> paths;
  for (const auto& request : server_->Requests()) paths.push_back(request.path);
  // Sorted because the three exchanges may reach the server in any order.
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{"/quillmar/s/addscore", "/quillmar/s/update/5?v=1.2.0q",
                                             "/quillmar/s/upload"}));
  // One warning for each of the three exchanges: the update, the upload and the report.
  EXPECT_EQ(log_.Messages(LogLevel::Warning).size(), 3u) << log_.Joined(LogLevel::Warning);
  EXPECT_TRUE(log_.Contains(LogLevel::Warning, "HTTP status 307"));
}

TEST_F(ServerExchange, UnsolvedOrOutOfRangeResultsAreNotSent) {
  // Two reasons to send nothing: no solution has been saved for the first level, and the 1000000
  // cycles of the second are out of range. Both tokens must finish all the same.
  auto unsolved = MakeLevel("C-UNSOLVED000");
  auto slow = MakeLevel("C-SLOWSLOWSLO");
  SolutionFile solution = MakeSolution(3, 1000000);
  solution.source_file = Level::GetSolutionFileName(*slow, 1).string();
  ASSERT_TRUE(Level::SaveSolution(solution));
  const auto first = StoreClient::StartSendingScore(unsolved, false);
  const auto second = StoreClient::StartSendingScore(slow, false);
  ASSERT_TRUE(PollUntilIdle());
  EXPECT_TRUE(first->finished);
  EXPECT_TRUE(second->finished);
  EXPECT_TRUE(server_->Requests().empty());
}

TEST_F(ServerExchange, AReportAfterAnUploadRefreshesTheStoreASecondLater) {
  // The handler notes the time on a server thread while the test reads it on its own, hence the
  // mutex.
  std::mutex mutex;
  std::optional<std::chrono::steady_clock::time_point> update_asked;
  server_->SetHandler([&](const httplib::Request& request, httplib::Response& r) {
    if (request.path == "/quillmar/s/addscore") {
      r.set_content("OK:", "text/plain");
    } else {
      {
        std::lock_guard lock(mutex);
        update_asked = std::chrono::steady_clock::now();
      }
      Answer(r, ToJsonText(StoreUpdate{8, {MakeLevel("C-PUBLISHED00", "Workshop")}, ""}));
    }
  });
  OpenPickerWithStore();
  // Finishing this update first brings the store to revision 8 and makes it request 0. The refresh
  // after the report can then be told apart by its place in the list and by its path, update/8.
  ASSERT_TRUE(PollUntilIdle());  // the picker's own update
  auto level = MakeLevel("C-PUBLISHED00");
  SolutionFile solution = MakeSolution(3, 50);
  solution.source_file = Level::GetSolutionFileName(*level, 1).string();
  ASSERT_TRUE(Level::SaveSolution(solution));

  // The poll that finishes the report starts the second's wait: it begins
  // no earlier than this poll does.
  const auto token = StoreClient::StartSendingScore(level, true);
  std::chrono::steady_clock::time_point report_polled;
  // PollUntilIdle would not tell which poll finished the report, so the loop polls by hand. The
  // time is taken just before each poll and so lies no later than the start of the one-second
  // wait; the measured gap cannot come out too short. The 1000 turns keep a report that never
  // finishes from looping for ever.
  for (int i = 0; i < 1000 && !token->finished; ++i) {
    report_polled = std::chrono::steady_clock::now();
    StoreClient::Poll();
    if (!token->finished) StoreClient::WaitForProgress(5s);
  }
  ASSERT_TRUE(token->finished);
  ASSERT_TRUE(PollUntilIdle());
  const auto requests = server_->Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[1].path, "/quillmar/s/addscore");
  EXPECT_EQ(requests[2].path, "/quillmar/s/update/8?v=1.2.0q");
  EXPECT_TRUE(StoreClient::IsCodeOfNonCustomLevel("C-PUBLISHED00"));
  std::lock_guard lock(mutex);
  ASSERT_TRUE(update_asked);
  EXPECT_GE(*update_asked - report_polled, 1s) << "the refresh waits its second";
}

TEST_F(ServerExchange, HostileCodenamesFromTheServerNeverBecomeFiles) {
  // The name with a NUL inside is built with its length of 8, since the constructor without a
  // length would stop at the NUL and leave "nul".
  const std::vector<std::string> hostile = {"../../../outside", "Solutions/../../x", "..", "a\\b",
                                            std::string("nul\0byte", 8), "line\nbreak", std::string(1000, 'A')};
  StoreUpdate update{9, {}, ""};
  for (const auto& codename : hostile) update.mod_levels.push_back(MakeLevel(codename));
  // A usable level in the same update shows that bad records are skipped one by one and do not
  // spoil the whole answer.
  update.mod_levels.push_back(MakeLevel("C-GOODLEVEL01"));
  update.scores = "../../../outsidexyz C-GOODLEVEL01abc";
  ServeUpdate(ToJsonText(update));
  OpenPickerWithStore();
  ASSERT_TRUE(PollUntilIdle());

  const auto store = StoreClient::store();
  EXPECT_EQ(Codenames(store->levels), (std::vector<std::string>{"C-AAAAAAAAAAA", "C-BBBBBBBBBBB", "C-CCCCCCCCCCC",
                                                                "C-GOODLEVEL01"}));
  EXPECT_EQ(store->levels.back()->score_stats, "abc");
  // One error for each refused level, seven in all. The good level and the scores add none.
  EXPECT_EQ(log_.Messages(LogLevel::Error).size(), hostile.size());
  // The saved store holds none of them, and nothing was written outside DATA_DIR.
  const auto saved = ReadJsonFile<LevelStore>(Level::GetLevelsStoreFileName());
  ASSERT_TRUE(saved.value);
  EXPECT_EQ(saved.value->levels.size(), 4u);
  std::vector<std::string> top;
  // A codename with "../" in it, used as a file name, would climb out of the data directory.
  // Listing the root of this test shows that nothing stands beside the two expected folders.
  for (const auto& entry : std::filesystem::directory_iterator(DataDir().parent_path())) {
    top.push_back(entry.path().filename().string());
  }
  std::sort(top.begin(), top.end());
  EXPECT_EQ(top, (std::vector<std::string>{"data", "server"}));
}

}  // namespace
}  // namespace quillmar
