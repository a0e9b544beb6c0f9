/*
 * Parses the operator's text for a database into an engine and a target, and turns that into a
 * function that opens connections. Parsing looks at the text alone and opens no database. A
 * refusal comes back as an empty optional with the reason in out_problem, which is left empty on
 * success.
 */
#include "server/database_location.h"

#include <libpq-fe.h>

#include "server/postgres_db.h"
#include "server/sqlite_db.h"

namespace quillmar::server {
namespace {

constexpr std::string_view kSqlitePrefix = "sqlite:";

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Why libpq would not take the string, or why we do not; empty when fine.
std::string ConnectionStringProblem(const std::string& conninfo) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &error);
  if (options == nullptr) {
    // libpq leaves the error null when it ran out of memory. The text is copied here because the
    // next line frees it; PQfreemem accepts null.
    std::string message = error != nullptr ? error : "out of memory";
    PQfreemem(error);
    while (!message.empty() && message.back() == '\n') message.pop_back();
    return "not a PostgreSQL connection string: " + message;
  }
  std::string problem;
  for (const PQconninfoOption* option = options; option->keyword != nullptr; ++option) {
    // libpq puts the password of both user:password@host and ?password= into this one option. An
    // option that the string does not name has a null val, so a password from PGPASSWORD is not
    // refused here.
    if (std::string_view(option->keyword) == "password" && option->val != nullptr && option->val[0] != '\0') {
      problem = "the connection string holds a password; put it in a password file (PGPASSFILE) instead";
    }
  }
  PQconninfoFree(options);
  return problem;
}

}  // namespace

std::string DatabaseLocation::Describe() const {
  return engine == Engine::Sqlite ? std::string(kSqlitePrefix) + target : target;
}

ConnectionPool::Connect DatabaseLocation::Connector() const {
  if (engine == Engine::Sqlite) {
    // The function holds its own copy of the target, so it may outlive this location.
    return [file = target]() -> std::unique_ptr<Database> { return std::make_unique<SqliteDatabase>(file); };
  }
  return [conninfo = target]() -> std::unique_ptr<Database> { return std::make_unique<PostgresDatabase>(conninfo); };
}

std::optional<DatabaseLocation> ParseDatabaseLocation(std::string_view text, std::string& out_problem) {
  out_problem.clear();
  if (StartsWith(text, kSqlitePrefix)) {
    const std::string_view file = text.substr(kSqlitePrefix.size());
    if (file.empty()) {
      out_problem = "sqlite: needs the path of the database file";
      return std::nullopt;
    }
    // "sqlite:/data/a.db" gives the target "/data/a.db"; Describe puts the prefix back.
    return DatabaseLocation{DatabaseLocation::Engine::Sqlite, std::string(file)};
  }
  if (StartsWith(text, "postgresql://") || StartsWith(text, "postgres://")) {
    DatabaseLocation location{DatabaseLocation::Engine::Postgres, std::string(text)};
    out_problem = ConnectionStringProblem(location.target);
    if (!out_problem.empty()) return std::nullopt;
    return location;
  }
  out_problem = "a database is sqlite:PATH or postgresql://...";
  return std::nullopt;
}

}  // namespace quillmar::server
