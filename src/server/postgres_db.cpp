#include "server/postgres_db.h"

#include <libpq-fe.h>

#include <charconv>
#include <cstdlib>
#include <optional>
#include <vector>

namespace quillmar::server {
namespace {

// Type numbers of the built-in types (fixed by PostgreSQL).
constexpr Oid kBool = 16;
constexpr Oid kInt8 = 20;
constexpr Oid kInt2 = 21;
constexpr Oid kInt4 = 23;
constexpr Oid kFloat4 = 700;
constexpr Oid kFloat8 = 701;
constexpr Oid kNumeric = 1700;

// How long a writer waits for another one before the request fails, as
// with SQLite; and how long a connection may sit in an open transaction
// (a server that hangs while it holds the writers' turn) before the
// database ends it.
constexpr const char* kSessionSettings =
    "SET lock_timeout = '10s'; SET idle_in_transaction_session_timeout = '60s'";

// The one row every writer locks first: the revision counter. Writers take
// their turn on it, so the revisions they take are gapless and become
// visible in the order they were taken.
constexpr const char* kLockRevisionCounter = "SELECT revision FROM server_state WHERE id = 1 FOR UPDATE";
// Before the tables exist, servers starting together take turns on a lock of
// their own.
constexpr const char* kLockSchema = "SELECT pg_advisory_xact_lock(7252011)";

// The primary message only: the detail of some errors quotes the values.
std::string ErrorText(const PGresult* result, pg_conn* connection) {
  const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  if (primary != nullptr) return primary;
  std::string message = PQerrorMessage(connection);
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  return message;
}

// A result that frees itself.
struct ResultDeleter {
  void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

Result Check(pg_conn* connection, PGresult* raw, std::string_view what) {
  Result result(raw);
  const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    throw DatabaseError(std::string(what) + ": " + ErrorText(result.get(), connection));
  }
  return result;
}

class PostgresStatement : public StatementBackend {
 public:
  PostgresStatement(pg_conn* connection, std::string name, std::string sql, int parameters)
      : connection_(connection), name_(std::move(name)), sql_(std::move(sql)),
        values_(static_cast<size_t>(parameters)) {}

  void Bind(int index, const SqlValue& value) override {
    if (index < 1 || index > static_cast<int>(values_.size())) throw DatabaseError("bind " + sql_ + ": no such parameter");
    std::optional<std::string>& slot = values_[static_cast<size_t>(index - 1)];
    if (const auto* text = std::get_if<std::string>(&value)) {
      slot = *text;
    } else if (const auto* number = std::get_if<int64_t>(&value)) {
      slot = std::to_string(*number);
    } else if (const auto* real = std::get_if<double>(&value)) {
      char digits[32];
      const auto end = std::to_chars(digits, digits + sizeof digits, *real).ptr;
      slot = std::string(digits, end);
    } else {
      slot.reset();
    }
  }

  bool Step() override {
    if (!result_) {
      std::vector<const char*> values;
      for (const auto& value : values_) values.push_back(value ? value->c_str() : nullptr);
      result_ = Check(connection_,
                      PQexecPrepared(connection_, name_.c_str(), static_cast<int>(values.size()), values.data(),
                                     nullptr, nullptr, 0),
                      "step " + sql_);
    }
    return ++row_ < PQntuples(result_.get());
  }

  int ColumnCount() const override { return result_ ? PQnfields(result_.get()) : 0; }

  SqlValue Value(int column) const override {
    if (!result_ || row_ >= PQntuples(result_.get())) throw DatabaseError("read " + sql_ + ": no row");
    if (PQgetisnull(result_.get(), row_, column)) return nullptr;
    const char* text = PQgetvalue(result_.get(), row_, column);
    const size_t length = static_cast<size_t>(PQgetlength(result_.get(), row_, column));
    switch (PQftype(result_.get(), column)) {
      case kBool:
        return int64_t{text[0] == 't'};
      case kInt2:
      case kInt4:
      case kInt8: {
        int64_t number = 0;
        std::from_chars(text, text + length, number);
        return number;
      }
      case kFloat4:
      case kFloat8:
      case kNumeric:
        return std::strtod(text, nullptr);
      default:
        return std::string(text, length);
    }
  }

 private:
  pg_conn* connection_;
  const std::string name_;
  const std::string sql_;
  std::vector<std::optional<std::string>> values_;
  Result result_;
  int row_ = -1;
};

}  // namespace

std::string PostgresParameters(std::string_view sql, int& out_count) {
  std::string translated;
  translated.reserve(sql.size());
  out_count = 0;
  char quote = 0;
  for (size_t i = 0; i < sql.size(); ++i) {
    const char c = sql[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '?' && i + 1 < sql.size() && sql[i + 1] >= '0' && sql[i + 1] <= '9') {
      int number = 0;
      size_t end = i + 1;
      while (end < sql.size() && sql[end] >= '0' && sql[end] <= '9') number = number * 10 + (sql[end++] - '0');
      out_count = std::max(out_count, number);
      translated += '$';
      translated.append(sql.substr(i + 1, end - i - 1));
      i = end - 1;
      continue;
    }
    translated += c;
  }
  return translated;
}

PostgresDatabase::PostgresDatabase(const std::string& conninfo) {
  // The caller's string may set anything but these; the time limit of a
  // connection attempt is only a default.
  const char* keywords[] = {"connect_timeout", "dbname", "fallback_application_name", "client_encoding", nullptr};
  const char* values[] = {"10", conninfo.c_str(), "quillmar-server", "UTF8", nullptr};
  connection_ = PQconnectdbParams(keywords, values, 1);
  if (connection_ == nullptr || PQstatus(connection_) != CONNECTION_OK) {
    const std::string message = connection_ ? ErrorText(nullptr, connection_) : "out of memory";
    PQfinish(connection_);
    throw DatabaseError("cannot connect to PostgreSQL: " + message);
  }
  // Notices ("relation already exists, skipping") are not the log's business.
  PQsetNoticeProcessor(connection_, [](void*, const char*) {}, nullptr);
  try {
    Execute(kSessionSettings);
  } catch (...) {
    PQfinish(connection_);
    throw;
  }
}

PostgresDatabase::~PostgresDatabase() { PQfinish(connection_); }

void PostgresDatabase::Execute(const char* sql) { Check(connection_, PQexec(connection_, sql), sql); }

Statement PostgresDatabase::Prepare(const char* sql) {
  int parameters = 0;
  const std::string translated = PostgresParameters(sql, parameters);
  auto found = prepared_.find(std::string_view(sql));
  if (found == prepared_.end()) {
    const std::string name = "q" + std::to_string(prepared_.size() + 1);
    Check(connection_, PQprepare(connection_, name.c_str(), translated.c_str(), 0, nullptr),
          std::string("prepare ") + sql);
    found = prepared_.emplace(sql, name).first;
  }
  return Statement(std::make_unique<PostgresStatement>(connection_, found->second, sql, parameters));
}

bool PostgresDatabase::HasColumn(const char* table, const char* column) {
  Statement columns = Prepare(
      "SELECT 1 FROM information_schema.columns WHERE table_schema = current_schema() AND table_name = ?1 "
      "AND column_name = ?2");
  columns.Bind(1, table).Bind(2, column);
  return columns.Step();
}

void PostgresDatabase::Begin(TransactionKind kind) {
  switch (kind) {
    case TransactionKind::Read:
      // One snapshot for the whole answer: the revision it names and the
      // rows it sends agree.
      Execute("BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY");
      return;
    case TransactionKind::Write:
      // Read committed: once a writer has its turn, each statement sees
      // everything the writers before it committed.
      Execute("BEGIN ISOLATION LEVEL READ COMMITTED");
      Execute(kLockRevisionCounter);
      return;
    case TransactionKind::Schema:
      Execute("BEGIN ISOLATION LEVEL READ COMMITTED");
      Execute(kLockSchema);
      return;
  }
}

void PostgresDatabase::Commit() {
  // A transaction in which a statement failed would answer COMMIT with a
  // rollback; the caller must hear that nothing was written.
  if (PQtransactionStatus(connection_) != PQTRANS_INTRANS) throw DatabaseError("COMMIT: the transaction has failed");
  Execute("COMMIT");
}

void PostgresDatabase::Rollback() noexcept { PQclear(PQexec(connection_, "ROLLBACK")); }

bool PostgresDatabase::Usable() const {
  return PQstatus(connection_) == CONNECTION_OK && PQtransactionStatus(connection_) == PQTRANS_IDLE;
}

}  // namespace quillmar::server
