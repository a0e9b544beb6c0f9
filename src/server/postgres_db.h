#pragma once

#include <map>
#include <string>

#include "server/database.h"

struct pg_conn;

namespace quillmar::server {

// One connection to a PostgreSQL database through libpq, for servers that
// share one database. `conninfo` is a libpq connection string; libpq finds
// the password itself (PGPASSFILE, ~/.pgpass or PGPASSWORD).
class PostgresDatabase : public Database {
 public:
  explicit PostgresDatabase(const std::string& conninfo);
  ~PostgresDatabase() override;

  void Execute(const char* sql) override;
  Statement Prepare(const char* sql) override;
  bool HasColumn(const char* table, const char* column) override;
  void Begin(TransactionKind kind) override;
  void Commit() override;
  void Rollback() noexcept override;
  bool Usable() const override;

 private:
  pg_conn* connection_ = nullptr;
  // The statements prepared on this connection, by their SQL text.
  std::map<std::string, std::string, std::less<>> prepared_;
};

// The SQL with "?N" parameters written as PostgreSQL's "$N" (outside quoted
// text), and the highest N.
std::string PostgresParameters(std::string_view sql, int& out_count);

}  // namespace quillmar::server
