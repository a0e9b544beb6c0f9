#pragma once

// A level server's database for the request-handler fuzz targets: a real
// file in a private temporary directory, seeded with store levels, one
// Workshop level and a score, and made afresh every few hundred runs so
// that accepted uploads do not pile up and slow the search.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "fuzz_target.h"
#include "levels/json_io.h"
#include "server/level_database.h"
#include "server/request_handlers.h"

class FuzzServerDatabase {
 public:
  static constexpr const char* kOwnerDevice = "abcdefghijklmnop";

  FuzzServerDatabase() {
    char pattern[] = "/tmp/quillmar-fuzz-server-XXXXXX";
    FUZZ_CHECK(::mkdtemp(pattern) != nullptr);
    dir_ = pattern;
    Reset();
  }
  ~FuzzServerDatabase() {
    handlers_.reset();
    database_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  // The handlers of a database in its seeded state, or in the state that
  // the last runs left, refreshed now and then.
  quillmar::server::RequestHandlers& Handlers() {
    if (++runs_ % kRunsPerDatabase == 0) Reset();
    return *handlers_;
  }
  std::string Dump() const { return database_->Dump(); }

 private:
  static constexpr int kRunsPerDatabase = 256;

  std::filesystem::path File() const { return dir_ / "levels.sqlite3"; }

  void Reset() {
    handlers_.reset();
    database_.reset();
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(File().string() + suffix);
    database_ = std::make_unique<quillmar::server::LevelDatabase>(File());
    handlers_ = std::make_unique<quillmar::server::RequestHandlers>(*database_, quillmar::server::ServerLimits{},
                                                                    digester_);

    quillmar::LevelStore store;
    for (const char* codename : {"B-FIRSTSTEPS1", "B-LONGBELT001"}) {
      auto level = std::make_shared<quillmar::LevelFile>(Level(codename, ""));
      level->category = "Tutorial";
      level->cat_sort = 1;
      store.levels.push_back(level);
    }
    database_->Seed(store);
    const auto upload = handlers_->Upload(quillmar::ToJsonText(Level("C-ABCDEFGHIJK", kOwnerDevice)));
    FUZZ_CHECK(upload.status == 200 && !upload.refused);
    const auto score = handlers_->AddScore(
        quillmar::ToJsonText(quillmar::AddScore{"B-FIRSTSTEPS1", kOwnerDevice, 40, 7, quillmar::LevelFile::VERSION}));
    FUZZ_CHECK(score.status == 200 && !score.refused);
  }

  static quillmar::LevelFile Level(const char* codename, const char* ident) {
    quillmar::LevelFile level;
    level.codename = codename;
    level.ident = ident;
    level.title = "Ring";
    level.author = "Ada";
    level.version = quillmar::LevelFile::VERSION;
    level.min_input_steps = 4;
    level.blocks = {-14, 0, 0, 0, 114, 1, 0, 0};
    return level;
  }

  std::filesystem::path dir_;
  quillmar::server::DeviceDigester digester_{quillmar::server::DeviceDigester::Key{7}};
  std::unique_ptr<quillmar::server::LevelDatabase> database_;
  std::unique_ptr<quillmar::server::RequestHandlers> handlers_;
  long runs_ = 0;
};

// A reply that was refused, or that is not a success, changed nothing; a
// success starts with "OK:".
inline void CheckReplyAndDatabase(const quillmar::server::Reply& reply, const std::string& before,
                                  const std::string& after) {
  const bool success = reply.status == 200 && !reply.refused;
  if (success) {
    FUZZ_CHECK(reply.body.rfind("OK:", 0) == 0);
  } else {
    FUZZ_CHECK(after == before);
    FUZZ_CHECK(reply.body.rfind("OK:", 0) != 0);
  }
}
