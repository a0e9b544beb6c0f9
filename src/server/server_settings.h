#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "server/database_location.h"
#include "server/record_checks.h"

namespace quillmar::server {

// How one quillmar-server runs: everything comes from its command line, and
// the certificate and private key only ever from files.
struct ServerSettings {
  std::string bind_address = "0.0.0.0";
  int port = 8443;  // 0: any free port (printed at start)
  std::filesystem::path data_dir;
  std::optional<DatabaseLocation> database;      // none: SQLite in data_dir
  std::optional<DatabaseLocation> migrate_from;  // copy it into `database`, then end
  std::filesystem::path certificate_file;  // both empty: self-signed in data_dir
  std::filesystem::path key_file;
  std::filesystem::path seed_file;         // empty: no seeding
  std::vector<std::string> host_names;     // extra names of a self-signed certificate
  std::vector<std::string> trusted_proxies;  // peers whose X-Real-IP names the client
  std::string base_path = "/quillmar/";
  size_t threads = 16;
  ServerLimits limits;
  // Connections, held by an event loop without a thread each: a request
  // (TLS handshake, headers and body) must arrive whole within
  // request_seconds, and a connection with nothing under way is closed
  // after idle_seconds.
  int request_seconds = 30;
  int idle_seconds = 15;
  unsigned max_connections = 1000;
  unsigned connections_per_address = 64;  // 0: no limit

  // --database, else the SQLite file in the data directory.
  DatabaseLocation Database() const {
    return database.value_or(DatabaseLocation{DatabaseLocation::Engine::Sqlite, (data_dir / "levels.sqlite3").string()});
  }
};

// The usage text of --help.
std::string ServerUsage();

// Reads the command line (without the program name). Gives the settings, or
// none with the reason in out_problem; --help gives none with an empty
// reason.
std::optional<ServerSettings> ParseServerFlags(const std::vector<std::string>& args, std::string& out_problem);

}  // namespace quillmar::server
