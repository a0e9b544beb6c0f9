/*
 * The fixtures here give each test a directory and a database of its own, and the helpers build
 * the request bodies and read the replies. Setup goes from directory to database to handlers, and
 * teardown goes back in the opposite order. An engine that cannot be had turns into a skipped test
 * and not a failure. The bodies are made with the same JSON writer that the records use elsewhere,
 * so tests work with records and not with hand-written text.
 */
#include "server/server_fixture.h"

#include <unistd.h>

#include "levels/json_io.h"
#include "server/postgres_cluster.h"

namespace quillmar::server::testing {

namespace fs = std::filesystem;

void TempDirTest::SetUp() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // The process id keeps test programs running side by side apart. Names of parameterized tests
  // contain slashes, so this can be a path several levels deep, which is why create_directories is
  // used below.
  dir_ = fs::path(::testing::TempDir()) / ("quillmar-server-" + std::to_string(::getpid()) + "-" +
                                          info->test_suite_name() + "-" + info->name());
  // Process ids come round again, so a directory left by an interrupted run may have this very
  // name.
  fs::remove_all(dir_);
  fs::create_directories(dir_);
}

void TempDirTest::TearDown() {
  std::error_code ignored;
  // The overload with an error code does not throw, so a failed removal does not fail a test that
  // passed.
  fs::remove_all(dir_, ignored);
}

std::optional<DatabaseLocation> NewDatabase(Engine engine, const std::filesystem::path& dir,
                                            std::string& out_unavailable) {
  // SQLite returns before the cluster is asked for, so runs on SQLite alone do not need
  // PostgreSQL.
  if (engine == Engine::Sqlite) return DatabaseLocation{DatabaseLocation::Engine::Sqlite, (dir / "levels.sqlite3").string()};
  PostgresCluster* cluster = PostgresCluster::Shared(out_unavailable);
  if (cluster == nullptr) return std::nullopt;
  return DatabaseLocation{DatabaseLocation::Engine::Postgres, cluster->NewDatabase()};
}

void HandlersTest::SetUp() {
  TempDirTest::SetUp();
  std::string unavailable;
  const std::optional<DatabaseLocation> location = NewDatabase(GetParam(), TempDir(), unavailable);
  // The macro returns from SetUp, leaving both pointers null, and the test body is not run.
  // TearDown still is, and resetting null pointers does nothing.
  if (!location) GTEST_SKIP() << unavailable;
  database_ = std::make_unique<LevelDatabase>(*location);
  handlers_ = std::make_unique<RequestHandlers>(*database_, limits_, digester_);
}

void HandlersTest::TearDown() {
  // The handlers were built on *database_, so they go first; the directory goes last, after the
  // database file in it is closed.
  handlers_.reset();
  database_.reset();
  TempDirTest::TearDown();
}

std::string HandlersTest::Dump() const { return database_->Dump(); }

void HandlersTest::SeedStore(const std::vector<std::string>& codenames) {
  LevelStore store;
  for (const std::string& codename : codenames) {
    auto level = std::make_shared<LevelFile>(UploadableLevel(codename, ""));
    level->category = "Tutorial";
    level->cat_sort = 1;
    store.levels.push_back(level);
  }
  // The levels go straight to the database, past the checks that seeding from a file makes.
  database_->Seed(store);
}

LevelFile UploadableLevel(const std::string& codename, const std::string& ident, const std::string& title,
                          int extra_blocks) {
  LevelFile level;
  level.codename = codename;
  level.ident = ident;
  level.title = title;
  level.author = "Ada";
  level.category = "Custom";
  level.version = LevelFile::VERSION;
  level.title_sort = 3.5f;
  level.min_input_steps = 4;
  level.background = "Red";
  level.blocks = {-14, 0, 0, 0, 114, 1, 0, 0};
  // The second number goes on from the 1 of the first conveyor, so no two blocks are alike:
  // extra_blocks = 2 adds blocks with 2 and 3 there.
  for (int i = 0; i < extra_blocks; ++i) level.blocks.insert(level.blocks.end(), {114, 2 + i, 0, 0});
  return level;
}

std::string UploadBody(const LevelFile& level) { return ToJsonText(level); }

std::string RemovalBody(const std::string& codename, const std::string& ident) {
  // A removal is an ordinary level record without blocks, so the blocks must stay unset here.
  LevelFile removal;
  removal.codename = codename;
  removal.ident = ident;
  removal.author = "Ada";
  removal.version = LevelFile::VERSION;
  return ToJsonText(removal);
}

std::string ScoreBody(const std::string& codename, const std::string& ident, int ncycles, int nblocks) {
  return ToJsonText(AddScore{codename, ident, ncycles, nblocks, LevelFile::VERSION});
}

StoreUpdate ParseUpdate(const Reply& reply) {
  // ASSERT macros need a function returning void, so these are EXPECTs, and a body that cannot be
  // parsed yields an empty update for the caller to go on with.
  EXPECT_EQ(reply.status, 200) << reply.body;
  EXPECT_EQ(reply.content_type, "application/json");
  JsonRead<StoreUpdate> read = ParseJsonRecord<StoreUpdate>(reply.Text());
  EXPECT_TRUE(read.value) << read.error;
  return read.value ? *read.value : StoreUpdate{};
}

std::vector<std::string> ModCodenames(const StoreUpdate& update) {
  std::vector<std::string> codenames;
  for (const auto& level : update.mod_levels) codenames.push_back((level->IsEmpty() ? "-" : "") + level->codename);
  return codenames;
}

}  // namespace quillmar::server::testing
