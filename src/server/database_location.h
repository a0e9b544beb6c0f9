#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "server/connection_pool.h"

namespace quillmar::server {

// Where the server's database lives: a SQLite file, or a PostgreSQL
// database that several servers share.
struct DatabaseLocation {
  enum class Engine { Sqlite, Postgres };
  Engine engine = Engine::Sqlite;
  // The file of SQLite; the libpq connection string (a postgresql:// URI)
  // of PostgreSQL, which never holds a password.
  std::string target;

  // As the operator wrote it: "sqlite:PATH" or the URI.
  std::string Describe() const;
  // Opens one connection.
  ConnectionPool::Connect Connector() const;
  bool operator==(const DatabaseLocation&) const = default;
};

// Reads "sqlite:PATH" or "postgresql://..." (also "postgres://..."). A
// connection string that holds a password is refused: anyone on the machine
// can read a command line, and the server logs where its database is.
// libpq reads the password from PGPASSFILE (or ~/.pgpass) or PGPASSWORD.
std::optional<DatabaseLocation> ParseDatabaseLocation(std::string_view text, std::string& out_problem);

}  // namespace quillmar::server
