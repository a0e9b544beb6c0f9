#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

namespace quillmar::server {

// A failed database call, with the engine's own message. It names the
// statement, never the values bound to it.
class DatabaseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One value of a column or a parameter, as the engine stores it.
using SqlValue = std::variant<std::nullptr_t, int64_t, double, std::string>;

// A prepared statement of one engine. Parameters are numbered from 1,
// columns from 0.
class StatementBackend {
 public:
  virtual ~StatementBackend() = default;
  virtual void Bind(int index, const SqlValue& value) = 0;
  // True while there is a result row to read.
  virtual bool Step() = 0;
  virtual int ColumnCount() const = 0;
  virtual SqlValue Value(int column) const = 0;
};

// A prepared statement. Values only ever reach SQL through bound
// parameters, never through the SQL text.
class Statement {
 public:
  explicit Statement(std::unique_ptr<StatementBackend> backend) : backend_(std::move(backend)) {}

  Statement& Bind(int index, std::string_view text);
  Statement& Bind(int index, int64_t value);
  Statement& Bind(int index, double value);
  Statement& BindNull(int index);
  Statement& BindValue(int index, const SqlValue& value);

  bool Step() { return backend_->Step(); }
  // Steps a statement that gives no rows.
  void Run();

  int ColumnCount() const { return backend_->ColumnCount(); }
  // A NULL reads as 0 or "".
  int64_t Int(int column) const;
  double Real(int column) const;
  std::string Text(int column) const;
  bool IsNull(int column) const;
  SqlValue Value(int column) const { return backend_->Value(column); }

 private:
  std::unique_ptr<StatementBackend> backend_;
};

// How a transaction holds the database.
enum class TransactionKind {
  // One consistent view of the data: what it reads was all committed
  // together, whatever writers do meanwhile.
  Read,
  // Writers take their turn one at a time, from the transaction's start, so
  // that what a writer reads stays true until it commits: two uploads of one
  // codename cannot both see it free, and revisions are handed out in the
  // order they become visible.
  Write,
  // Creating or upgrading the tables, which may not exist yet; one server at
  // a time.
  Schema,
};

// One connection to the server's database, used by one request at a time.
// SQL is written once for every engine: numbered parameters "?1", "?2", ...
// and the syntax both engines share.
class Database {
 public:
  virtual ~Database() = default;
  Database() = default;
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Runs SQL that has no parameters and no result rows (schema).
  virtual void Execute(const char* sql) = 0;
  virtual Statement Prepare(const char* sql) = 0;

  // Whether the table has the column (for tables made by an older server).
  virtual bool HasColumn(const char* table, const char* column) = 0;

  virtual void Begin(TransactionKind kind) = 0;
  virtual void Commit() = 0;
  // Never throws: a failed statement may already have ended the transaction.
  virtual void Rollback() noexcept = 0;

  // False once the connection cannot be used again (the database server
  // went away): it is closed instead of going back to its pool.
  virtual bool Usable() const { return true; }
};

// A transaction that rolls back unless committed.
class Transaction {
 public:
  using Kind = TransactionKind;
  Transaction(Database& db, Kind kind) : db_(db) { db_.Begin(kind); }
  ~Transaction() {
    if (open_) db_.Rollback();
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  void Commit() {
    db_.Commit();
    open_ = false;
  }

 private:
  Database& db_;
  bool open_ = true;
};

}  // namespace quillmar::server
