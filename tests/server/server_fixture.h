#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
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

// A fresh database with its handlers for every test.
class HandlersTest : public TempDirTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Every row of every table, in a fixed order: equal dumps mean an
  // unchanged database.
  std::string Dump() const;
  // Seeds the database with levels of the given codenames in "Tutorial".
  void SeedStore(const std::vector<std::string>& codenames);

  std::filesystem::path DatabaseFile() const { return TempDir() / "levels.sqlite3"; }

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
