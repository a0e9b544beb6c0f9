// Many game clients at once against the real server on loopback: every
// request answered, nothing lost, and the database consistent afterwards;
// then that database moved to PostgreSQL, answering every update alike.
#include <gtest/gtest.h>

#include <httplib.h>
#include <sqlite3.h>

#include <iostream>

#include "apps/child_process.h"
#include "levels/json_io.h"
#include "levels/levels_fixture.h"
#include "server/load_workload.h"
#include "server/postgres_cluster.h"
#include "server/server_process.h"

namespace quillmar::server {
namespace {

using namespace std::chrono_literals;
using quillmar::testing::LevelsTest;
using testing::BuiltInLevelsFile;
using testing::ServerProcess;
using testing::WithoutAddressLimits;

constexpr testing::LoadPlan kPlan{20, 25};

class Load : public LevelsTest {
 protected:
  ServerAccess AccessTo(const ServerProcess& server) const {
    LevelSettings with_server = settings();
    with_server.server_url = server.BaseUrl();
    with_server.server_certificate = server.CertificateFile();
    with_server.connect_timeout = 30s;
    with_server.request_timeout = 60s;
    const std::optional<ServerAccess> access = ServerAccessFromSettings(with_server);
    EXPECT_TRUE(access);
    return access.value_or(ServerAccess{});
  }
  std::filesystem::path Root() const { return DataDir().parent_path(); }
};

TEST_F(Load, TwentyClientsMakeFiveHundredMixedRequests) {
  ServerProcess server(Root() / "server", WithoutAddressLimits({"--seed", BuiltInLevelsFile().string(), "--threads", "16"}));
  const ServerAccess access = AccessTo(server);
  const testing::LoadRun run = testing::RunLoad(kPlan, access, Root() / "clients");
  const double per_second = kPlan.clients * kPlan.requests_per_client / run.seconds;
  std::cout << "load: " << kPlan.clients * kPlan.requests_per_client << " requests from " << kPlan.clients
            << " clients in " << run.seconds << " s, " << per_second << " requests per second\n";
  RecordProperty("requests_per_second", std::to_string(per_second));

  // Every request was answered as its client expects; one client won the
  // contested codename and the others were told it belongs to another device.
  const testing::Answers answers = testing::ExpectAnswers(run, kPlan);
  EXPECT_EQ(answers.unanswered, 0);
  EXPECT_EQ(answers.contested_won, 1);
  const auto store = testing::ExpectFinalStore(run, kPlan, access, Root() / "final.jlv");
  ASSERT_TRUE(store) << log_.Joined(LogLevel::Warning) << "the server printed:\n" << server.Output();
  const auto again = RunStoreUpdate(access, *store, Root() / "final.jlv");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->latest_revision, store->latest_revision);

  // The file itself: intact, one row per codename ever filed and one per
  // device and level with results.
  ASSERT_EQ(server.Stop(), 0) << server.Output();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2((Root() / "server" / "levels.sqlite3").c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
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
  EXPECT_EQ(scalar("SELECT count(*) FROM levels"), std::to_string(testing::ExpectedLevelRows(kPlan)));
  EXPECT_EQ(scalar("SELECT count(*) FROM results"), std::to_string(run.reported.Pairs()));
  sqlite3_close(db);
}

// The move of a community from SQLite to PostgreSQL, as the operator makes
// it: stop the server, copy with the real program, start a server on each.
TEST_F(Load, TheLoadsDatabaseMovedToPostgresqlAnswersEveryUpdateAsBefore) {
  std::string unavailable;
  testing::PostgresCluster* cluster = testing::PostgresCluster::Shared(unavailable);
  if (cluster == nullptr) GTEST_SKIP() << unavailable;
  const std::string sqlite_db = "sqlite:" + (Root() / "server" / "levels.sqlite3").string();
  {
    ServerProcess server(Root() / "server", WithoutAddressLimits({"--seed", BuiltInLevelsFile().string()}));
    testing::RunLoad(kPlan, AccessTo(server), Root() / "clients");
    ASSERT_EQ(server.Stop(), 0) << server.Output();
  }
  const std::string postgres_db = cluster->NewDatabase();
  const auto [status, output] =
      quillmar::testing::RunProgram({QUILLMAR_SERVER_PROGRAM, "--migrate-from", sqlite_db, "--database", postgres_db});
  ASSERT_EQ(status, 0) << output;
  EXPECT_NE(output.find(std::to_string(testing::ExpectedLevelRows(kPlan)) + " levels"), std::string::npos) << output;

  // A second copy into the same database is refused (and the answers below
  // show that it changed nothing).
  EXPECT_EQ(quillmar::testing::RunProgram(
                {QUILLMAR_SERVER_PROGRAM, "--migrate-from", sqlite_db, "--database", postgres_db})
                .first,
            1);

  ServerProcess before(Root() / "server");
  testing::CopyDeviceKey(Root() / "server", Root() / "server-postgres");
  ServerProcess after(Root() / "server-postgres",
                      {"--database", postgres_db, "--cert", before.CertificateFile().string(), "--key",
                       (Root() / "server" / "tls" / "private-key.pem").string()});
  // Both present the SQLite server's certificate.
  const auto client = [&](const ServerProcess& server) {
    auto https = std::make_unique<httplib::SSLClient>("127.0.0.1", server.port());
    https->set_ca_cert_path(before.CertificateFile().c_str());
    https->enable_server_certificate_verification(true);
    https->set_tcp_nodelay(true);
    https->set_keep_alive(true);
    return https;
  };
  const auto sqlite_client = client(before);
  const auto postgres_client = client(after);
  const auto update = [](httplib::SSLClient& https, int64_t revision) {
    const auto answer = https.Get(("/quillmar/s/update/" + std::to_string(revision) + "?v=1.2.0q").c_str());
    EXPECT_TRUE(answer && answer->status == 200);
    JsonRead<StoreUpdate> read = ParseJsonRecord<StoreUpdate>(answer ? answer->body : "");
    EXPECT_TRUE(read.value) << read.error;
    return read.value.value_or(StoreUpdate{});
  };
  const StoreUpdate everything = update(*sqlite_client, 0);
  ASSERT_GT(everything.revision, 100);
  // From every revision a game can hold, and one beyond.
  for (int64_t revision = 0; revision <= everything.revision + 1; ++revision) {
    const StoreUpdate expected = update(*sqlite_client, revision);
    const StoreUpdate answered = update(*postgres_client, revision);
    ASSERT_EQ(answered.revision, expected.revision) << revision;
    ASSERT_EQ(answered.mod_levels.size(), expected.mod_levels.size()) << revision;
    for (size_t i = 0; i < expected.mod_levels.size(); ++i) {
      ASSERT_EQ(ToJsonText(*answered.mod_levels[i]), ToJsonText(*expected.mod_levels[i])) << revision << " " << i;
    }
    ASSERT_EQ(answered.scores, expected.scores) << revision;
  }
}

}  // namespace
}  // namespace quillmar::server
