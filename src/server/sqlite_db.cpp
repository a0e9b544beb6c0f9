/*
 * Implements the database interface over one SQLite connection. Opening configures the connection,
 * Prepare compiles SQL into an object that binds values, steps and reads the current row, and
 * transactions are plain SQL sent through Execute. Failures become a DatabaseError carrying
 * SQLite's own message, except in Rollback. Statements borrow the connection, so they must be
 * destroyed before it, and with SQLITE_OPEN_NOMUTEX two threads must not use it at once.
 */
#include "server/sqlite_db.h"

#include <sqlite3.h>

namespace quillmar::server {
namespace {

// How long a writer waits for another one before the request fails.
constexpr int kBusyTimeoutMs = 10'000;

// SQLite keeps one message per connection and later calls overwrite it, so call this right after
// the failing call.
[[noreturn]] void Fail(sqlite3* db, const std::string& what) { throw DatabaseError(what + ": " + sqlite3_errmsg(db)); }

class SqliteStatement : public StatementBackend {
 public:
  SqliteStatement(sqlite3* db, sqlite3_stmt* statement) : db_(db), statement_(statement) {}
  ~SqliteStatement() override { sqlite3_finalize(statement_); }
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  void Bind(int index, const SqlValue& value) override {
    int result = SQLITE_OK;
    if (const auto* text = std::get_if<std::string>(&value)) {
      // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's value may be gone before the
      // statement steps.
      result = sqlite3_bind_text64(statement_, index, text->data(), text->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    } else if (const auto* number = std::get_if<int64_t>(&value)) {
      result = sqlite3_bind_int64(statement_, index, *number);
    } else if (const auto* real = std::get_if<double>(&value)) {
      result = sqlite3_bind_double(statement_, index, *real);
    } else {
      result = sqlite3_bind_null(statement_, index);
    }
    if (result != SQLITE_OK) Fail(db_, "bind");
  }

  bool Step() override {
    const int result = sqlite3_step(statement_);
    if (result == SQLITE_ROW) return true;
    if (result == SQLITE_DONE) return false;
    Fail(db_, std::string("step ") + sqlite3_sql(statement_));
  }

  int ColumnCount() const override { return sqlite3_column_count(statement_); }

  SqlValue Value(int column) const override {
    switch (sqlite3_column_type(statement_, column)) {
      case SQLITE_NULL:
        return nullptr;
      case SQLITE_INTEGER:
        return static_cast<int64_t>(sqlite3_column_int64(statement_, column));
      case SQLITE_FLOAT:
        return sqlite3_column_double(statement_, column);
      default: {
        // Text and blobs both land here. The text call must come first: it may convert the value,
        // and the byte count is then that of the converted form. Using the count keeps embedded
        // NUL bytes.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
        if (text == nullptr) return std::string();
        return std::string(text, static_cast<size_t>(sqlite3_column_bytes(statement_, column)));
      }
    }
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* statement_;
};

}  // namespace

SqliteDatabase::SqliteDatabase(const std::filesystem::path& file) {
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(file.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
    // A failed open usually still yields a handle, which holds the message and has to be closed.
    const std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    throw DatabaseError("cannot open " + file.string() + ": " + message);
  }
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  try {
    Execute("PRAGMA journal_mode = WAL");
    Execute("PRAGMA synchronous = NORMAL");
    Execute("PRAGMA foreign_keys = ON");
  } catch (...) {
    // The destructor does not run when the constructor throws, so the handle is closed here.
    sqlite3_close(db_);
    throw;
  }
}

SqliteDatabase::~SqliteDatabase() { sqlite3_close(db_); }

void SqliteDatabase::Execute(const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string message = error != nullptr ? error : sqlite3_errmsg(db_);
    sqlite3_free(error);
    throw DatabaseError(std::string(sql) + ": " + message);
  }
}

Statement SqliteDatabase::Prepare(const char* sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK) Fail(db_, std::string("prepare ") + sql);
  return Statement(std::make_unique<SqliteStatement>(db_, statement));
}

bool SqliteDatabase::HasColumn(const char* table, const char* column) {
  Statement columns = Prepare("SELECT 1 FROM pragma_table_info(?1) WHERE name = ?2");
  columns.Bind(1, table).Bind(2, column);
  return columns.Step();
}

void SqliteDatabase::Begin(TransactionKind kind) {
  // BEGIN IMMEDIATE takes the file's write lock at once, which makes writers
  // take turns; a reader's deferred transaction reads one snapshot of the WAL.
  Execute(kind == TransactionKind::Read ? "BEGIN DEFERRED" : "BEGIN IMMEDIATE");
}

void SqliteDatabase::Commit() { Execute("COMMIT"); }

// The result is ignored: SQLite may already have rolled back by itself after an error, and
// ROLLBACK then fails for want of a transaction.
void SqliteDatabase::Rollback() noexcept { sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr); }

}  // namespace quillmar::server
