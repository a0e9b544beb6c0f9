#pragma once

#include <filesystem>

#include "server/database.h"

struct sqlite3;

namespace quillmar::server {

// One connection to a SQLite database file, the server's own database when
// no other is set up.
class SqliteDatabase : public Database {
 public:
  // Opens (creating) the file in WAL mode, with a busy timeout so that a
  // writer waits for another instead of failing.
  explicit SqliteDatabase(const std::filesystem::path& file);
  ~SqliteDatabase() override;

  void Execute(const char* sql) override;
  Statement Prepare(const char* sql) override;
  bool HasColumn(const char* table, const char* column) override;
  void Begin(TransactionKind kind) override;
  void Commit() override;
  void Rollback() noexcept override;

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace quillmar::server
