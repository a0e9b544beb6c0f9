#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace quillmar::server {

// A failed database call, with SQLite's own message.
class DatabaseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Statement;

// One connection to the server's database file. Values only ever reach SQL
// through bound parameters (Statement::Bind), never through the SQL text.
class Database {
 public:
  // Opens (creating) the file in WAL mode, with a busy timeout so that a
  // writer waits for another instead of failing.
  explicit Database(const std::filesystem::path& file);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Runs SQL that has no parameters and no result rows (schema, pragmas).
  void Execute(const char* sql);
  Statement Prepare(const char* sql);

 private:
  friend class Statement;
  [[noreturn]] void Fail(const std::string& what) const;

  sqlite3* db_ = nullptr;
};

// A prepared statement; parameters are numbered from 1, columns from 0.
class Statement {
 public:
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&&) = delete;
  ~Statement();

  Statement& Bind(int index, std::string_view text);
  Statement& Bind(int index, int64_t value);
  Statement& Bind(int index, double value);
  Statement& BindNull(int index);

  // True while there is a result row to read.
  bool Step();
  // Steps a statement that gives no rows.
  void Run();

  int64_t Int(int column) const;
  double Real(int column) const;
  std::string Text(int column) const;
  bool IsNull(int column) const;

 private:
  friend class Database;
  Statement(Database& db, sqlite3_stmt* statement) : db_(&db), statement_(statement) {}
  void Check(int result, const char* what);

  Database* db_;
  sqlite3_stmt* statement_;
};

// A transaction that rolls back unless committed. A writing transaction
// takes the write lock at its start, so that what it reads stays true until
// it commits (two uploads of one codename cannot both see it free).
class Transaction {
 public:
  enum class Kind { Read, Write };
  Transaction(Database& db, Kind kind);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  void Commit();

 private:
  Database& db_;
  bool open_ = true;
};

}  // namespace quillmar::server
