#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/level_database.h"
#include "server/request_handlers.h"

namespace quillmar::server::testing {

// Two devices as the game names them (16 lower-case letters).
inline constexpr const char* kOwnerDevice = "abcdefghijklmnop";
inline constexpr const char* kOtherDevice = "qrstuvwxyzabcdef";

// A temporary directory per test, removed afterwards.
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  const std::filesystem::path& TempDir() const { return dir_; }

 private:
  std::filesystem::path dir_;
};

// The engines a level database runs on; the behaviour tests run on each.
enum class Engine { Sqlite, Postgres };
inline auto BothEngines() { return ::testing::Values(Engine::Sqlite, Engine::Postgres); }
inline std::string EngineName(const ::testing::TestParamInfo<Engine>& info) {
  return info.param == Engine::Sqlite ? "SQLite" : "PostgreSQL";
}

// A new empty database of the engine: a file in `dir`, or a database of the
// test program's PostgreSQL cluster. None, with the reason in
// out_unavailable, when the engine is not installed.
std::optional<DatabaseLocation> NewDatabase(Engine engine, const std::filesystem::path& dir,
                                            std::string& out_unavailable);

// A fresh database of the test's engine, with its handlers, for every test;
// the test is skipped, saying why, when the engine is not installed.
class HandlersTest : public TempDirTest, public ::testing::WithParamInterface<Engine> {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Every row of every table, in a fixed order: equal dumps mean an
  // unchanged database.
  std::string Dump() const;
  // Seeds the database with levels of the given codenames in "Tutorial".
  void SeedStore(const std::vector<std::string>& codenames);

  ServerLimits limits_;
  DeviceDigester digester_{DeviceDigester::Key{1, 2, 3}};
  std::unique_ptr<LevelDatabase> database_;
  std::unique_ptr<RequestHandlers> handlers_;
};

// A level record that an upload accepts: a wall and a conveyor (more
// conveyors with extra_blocks).
LevelFile UploadableLevel(const std::string& codename, const std::string& ident, const std::string& title = "Ring",
                          int extra_blocks = 0);
std::string UploadBody(const LevelFile& level);
// The body the game sends to remove a level from the Workshop.
std::string RemovalBody(const std::string& codename, const std::string& ident);
std::string ScoreBody(const std::string& codename, const std::string& ident, int ncycles, int nblocks);

// The store update of a reply's body.
StoreUpdate ParseUpdate(const Reply& reply);
// The codenames of the update's levels, "-" before a removal.
std::vector<std::string> ModCodenames(const StoreUpdate& update);

}  // namespace quillmar::server::testing
