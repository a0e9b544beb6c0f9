// quillmar-server: the level server of Quillmar. Store updates, Workshop
// uploads and score statistics over HTTPS, with its data in one SQLite file
// or in a PostgreSQL database that several servers share.
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "levels/safe_file.h"
#include "server/device_hash.h"
#include "server/https_level_server.h"
#include "server/level_database.h"
#include "server/request_handlers.h"
#include "server/request_log.h"
#include "server/seed.h"
#include "server/server_settings.h"
#include "server/tls_identity.h"

namespace {

using namespace quillmar::server;

void PrintLine(std::string_view line) {
  std::cout << line << '\n' << std::flush;
}

std::string BaseUrl(const ServerSettings& settings, int port) {
  const std::string host = settings.bind_address == "0.0.0.0" ? "localhost" : settings.bind_address;
  const bool ipv6 = host.find(':') != std::string::npos;
  return "https://" + (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port) + settings.base_path;
}

// The data directory and the database files are the operator's alone, also
// when they were made by hand or by an older version.
void PrepareDataDir(const ServerSettings& settings) {
  std::filesystem::create_directories(settings.data_dir);
  quillmar::RestrictToOwner(settings.data_dir);
  const DatabaseLocation database = settings.Database();
  if (database.engine != DatabaseLocation::Engine::Sqlite) return;
  for (const char* suffix : {"", "-wal", "-shm"}) quillmar::RestrictToOwner(database.target + suffix);
}

void Seed(LevelDatabase& database, const ServerSettings& settings, RequestLog& log) {
  const SeedReport report = SeedFromStoreFile(database, settings.seed_file, settings.limits);
  log.Note("seeded from " + settings.seed_file.string() + ": " + std::to_string(report.levels_in_file) +
           " levels, " + std::to_string(report.added) + " added, " + std::to_string(report.changed) + " changed, " +
           std::to_string(report.skipped.size()) + " skipped");
  for (const std::string& line : report.skipped) log.Note("  skipped " + line);
}

TlsIdentity Identity(const ServerSettings& settings, RequestLog& log) {
  if (!settings.certificate_file.empty()) {
    log.Note("certificate: " + settings.certificate_file.string());
    return {settings.certificate_file, settings.key_file, false};
  }
  TlsIdentity identity = EnsureSelfSignedIdentity(settings.data_dir, settings.host_names);
  log.Note(std::string(identity.generated_now ? "made a self-signed certificate: " : "self-signed certificate: ") +
           identity.certificate_file.string() +
           " (pin it in the game: --server-certificate FILE or $QUILLMAR_SERVER_CERTIFICATE)");
  return identity;
}

int Run(const ServerSettings& settings) {
  // Signals are taken by one thread with sigwait, so they are blocked here,
  // before any other thread starts, and every thread inherits the mask.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  // Everything the server makes (the database and its -wal and -shm files,
  // keys, certificates) is readable by its owner only.
  ::umask(077);
  RequestLog log(PrintLine);
  PrepareDataDir(settings);
  const DatabaseLocation location = settings.Database();
  LevelDatabase database(location);
  log.Note("database: " + location.Describe() + " at revision " + std::to_string(database.CurrentRevision()));
  const bool was_keyed = database.DeviceDigestsKeyed();
  const DeviceDigester digester = LoadOrMakeDeviceKey(settings.data_dir, was_keyed);
  // Checked against the database's, so that a server of a shared database
  // with another key (not copied from the first server) does not start.
  database.KeyDeviceDigests(digester.Of("the device key of a quillmar-server"),
                            [&](const std::string& digest) { return digester.OfUnkeyed(digest); });
  if (!was_keyed) {
    log.Note("device digests are keyed with " + DeviceKeyFile(settings.data_dir).string() +
             " (back it up with the database; every server of the database needs a copy)");
  }
  if (!settings.seed_file.empty()) Seed(database, settings, log);

  const TlsIdentity identity = Identity(settings, log);
  const RequestHandlers handlers(database, settings.limits, digester);
  HttpsLevelServer server(handlers, settings, identity, log);
  const int port = server.Bind();
  log.Note("listening on " + BaseUrl(settings, port) + " port " + std::to_string(port));

  std::thread stopper([&] {
    int signal_number = 0;
    sigwait(&stop_signals, &signal_number);
    log.Note(signal_number == SIGINT ? "stopping (interrupted)" : "stopping");
    server.Stop();
  });
  const bool ok = server.Listen();
  // Wakes the stopper when serving ended on its own.
  pthread_kill(stopper.native_handle(), SIGTERM);
  stopper.join();
  log.Note(ok ? "stopped" : "serving failed");
  return ok ? 0 : 1;
}

// Copies a community's database into a new one (SQLite into PostgreSQL, on
// the way to several servers).
int Migrate(const ServerSettings& settings) {
  const DatabaseLocation& from = *settings.migrate_from;
  if (from.engine == DatabaseLocation::Engine::Sqlite && !std::filesystem::exists(from.target)) {
    throw std::runtime_error("there is no database file " + from.target);
  }
  LevelDatabase source(from);
  LevelDatabase target(settings.Database());
  const auto copied = target.CopyFrom(source);
  std::string counts;
  for (const auto& [table, rows] : copied) {
    if (table == "server_state") continue;
    counts += (counts.empty() ? "" : ", ") + std::to_string(rows) + " " + table;
  }
  PrintLine("copied " + from.Describe() + " into " + settings.Database().Describe() + ": " + counts +
            ", at revision " + std::to_string(target.CurrentRevision()));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  std::string problem;
  const std::optional<ServerSettings> settings = ParseServerFlags(args, problem);
  if (!settings) {
    (problem.empty() ? std::cout : std::cerr) << (problem.empty() ? "" : "quillmar-server: " + problem + "\n")
                                              << ServerUsage();
    return problem.empty() ? 0 : 2;
  }
  try {
    return settings->migrate_from ? Migrate(*settings) : Run(*settings);
  } catch (const std::exception& e) {
    std::cerr << "quillmar-server: " << e.what() << '\n';
    return 1;
  }
}
