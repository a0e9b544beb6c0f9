/*
 * Turns a SQLite file into text by collecting the table names first and then selecting from one
 * table after another; the sqlite3_exec callbacks append to the container passed to them.
 */
#include "server/database_dump.h"

#include <sqlite3.h>

#include <vector>

#include "server/database.h"

namespace quillmar::server {

namespace {

// A row with id 1 and a null name becomes "id=1;name=NULL;" and a newline. Returning 0 lets
// sqlite3_exec go on; another value would abort the query.
int CollectRow(void* out, int columns, char** values, char** names) {
  auto& text = *static_cast<std::string*>(out);
  for (int i = 0; i < columns; ++i) text += std::string(names[i]) + "=" + (values[i] ? values[i] : "NULL") + ";";
  text += "\n";
  return 0;
}

int CollectName(void* out, int, char** values, char**) {
  static_cast<std::vector<std::string>*>(out)->push_back(values[0]);
  return 0;
}

}  // namespace

std::string DumpDatabase(const std::filesystem::path& file) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    // A failed open usually still gives a handle, which holds the message and has to be closed.
    const std::string message = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    throw DatabaseError("cannot open " + file.string() + " to read it: " + message);
  }
  std::string dump;
  std::vector<std::string> tables;
  int result = sqlite3_exec(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", CollectName,
                            &tables, nullptr);
  for (size_t i = 0; result == SQLITE_OK && i < tables.size(); ++i) {
    dump += "[" + tables[i] + "]\n";
    // Table names come from the database's own schema, never from a request.
    const std::string sql = "SELECT * FROM \"" + tables[i] + "\" ORDER BY 1, 2";
    result = sqlite3_exec(db, sql.c_str(), CollectRow, &dump, nullptr);
  }
  // Copied before the close, because the text belongs to the handle.
  const std::string message = sqlite3_errmsg(db);
  sqlite3_close(db);
  if (result != SQLITE_OK) throw DatabaseError("cannot read " + file.string() + ": " + message);
  return dump;
}

}  // namespace quillmar::server
