// Requests per second of the level server for 20 game clients at once, on
// SQLite and on PostgreSQL side by side: each client alternates a store
// update (from the revision it knows) and a score report, over one kept-alive
// connection or over a new TLS connection per request (as the game makes
// them). "direct" is one server; "nginx" is two servers on one PostgreSQL
// behind nginx with the configuration of docs/self-hosting.md. Every server
// and database is a real one on loopback, started once for the whole run.

#include <benchmark/benchmark.h>

#include <httplib.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "levels/json_io.h"
#include "levels/records.h"
#include "server/nginx_process.h"
#include "server/postgres_cluster.h"
#include "server/server_process.h"
#include "server/tls_identity.h"

namespace quillmar::server {
namespace {

using testing::ServerProcess;

constexpr int kClients = 20;

// Where a benchmark's clients send their requests.
struct Target {
  int port = 0;
  std::filesystem::path certificate;
};

// The servers of the run, started on first use and stopped at its end.
class Servers {
 public:
  static Servers& Get() {
    static Servers servers;
    return servers;
  }

  // "sqlite", "postgresql" or "nginx"; none when the engine or nginx is
  // missing (the reason in `unavailable`).
  std::optional<Target> Find(const std::string& name, std::string& unavailable) {
    std::lock_guard lock(mutex_);
    unavailable.clear();
    if (name == "sqlite") return Direct(sqlite_, "sqlite", {});
    cluster_ = testing::PostgresCluster::Shared(unavailable);
    if (cluster_ == nullptr) return std::nullopt;
    if (database_.empty()) database_ = cluster_->NewDatabase();
    if (name == "postgresql") return Direct(postgres_, "postgresql", {"--database", database_});
    return Nginx(unavailable);
  }

 private:
  Servers() : root_(testing::MakeSharedTempDir("quillmar-bench")) {}
  ~Servers() {
    nginx_.reset();
    second_.reset();
    postgres_.reset();
    sqlite_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  Target Direct(std::unique_ptr<ServerProcess>& server, const std::string& name, std::vector<std::string> args) {
    if (!server) {
      args.insert(args.end(), {"--seed", testing::BuiltInLevelsFile().string()});
      server = std::make_unique<ServerProcess>(root_ / name, testing::WithoutAddressLimits(args));
    }
    return {server->port(), server->CertificateFile()};
  }

  std::optional<Target> Nginx(std::string& unavailable) {
    if (!nginx_) {
      Direct(postgres_, "postgresql", {"--database", database_});
      const std::filesystem::path backend = postgres_->CertificateFile();
      testing::CopyDeviceKey(root_ / "postgresql", root_ / "postgresql-2");
      second_ = std::make_unique<ServerProcess>(
          root_ / "postgresql-2",
          testing::WithoutAddressLimits({"--database", database_, "--cert", backend.string(), "--key",
                                         (root_ / "postgresql" / "tls" / "private-key.pem").string()}));
      front_ = EnsureSelfSignedIdentity(root_ / "front", {});
      nginx_port_ = testing::FreeLoopbackPort();
      nginx_ = testing::NginxProcess::Start(
          testing::DocumentedNginxSite({
              {"listen 443 ssl;", "listen 127.0.0.1:" + std::to_string(nginx_port_) + " ssl;"},
              {"127.0.0.1:8443", "127.0.0.1:" + std::to_string(postgres_->port())},
              {"127.0.0.1:8444", "127.0.0.1:" + std::to_string(second_->port())},
              {"/etc/quillmar/nginx-certificate.pem", front_.certificate_file.string()},
              {"/etc/quillmar/nginx-private-key.pem", front_.key_file.string()},
              {"/etc/quillmar/backend-certificate.pem", backend.string()},
          }),
          unavailable);
      if (!nginx_) return std::nullopt;
    }
    return Target{nginx_port_, front_.certificate_file};
  }

  std::mutex mutex_;
  const std::filesystem::path root_;
  testing::PostgresCluster* cluster_ = nullptr;
  std::string database_;
  std::unique_ptr<ServerProcess> sqlite_;
  std::unique_ptr<ServerProcess> postgres_;
  std::unique_ptr<ServerProcess> second_;
  TlsIdentity front_;
  int nginx_port_ = 0;
  std::unique_ptr<testing::NginxProcess> nginx_;
};

std::unique_ptr<httplib::SSLClient> Connect(const Target& target, bool keep_alive) {
  auto client = std::make_unique<httplib::SSLClient>("127.0.0.1", target.port);
  client->set_ca_cert_path(target.certificate.c_str());
  client->enable_server_certificate_verification(true);
  client->set_tcp_nodelay(true);
  client->set_keep_alive(keep_alive);
  client->set_connection_timeout(30);
  client->set_read_timeout(60);
  return client;
}

// One client (one benchmark thread): update, score report, update, ...
void BM_ServerRequests(benchmark::State& state, const std::string& target_name, bool keep_alive) {
  std::string unavailable;
  const std::optional<Target> target = Servers::Get().Find(target_name, unavailable);
  if (!target) {
    state.SkipWithError(unavailable.c_str());
    return;
  }
  const auto client = Connect(*target, keep_alive);
  const std::string device = "benchdevice" + std::string(5, static_cast<char>('a' + state.thread_index()));
  int64_t revision = 0;
  int64_t requests = 0;
  int failures = 0;
  for (auto _ : state) {
    if (requests % 2 == 0) {
      const auto answer = client->Get("/quillmar/s/update/" + std::to_string(revision) + "?v=1.2.0q");
      JsonRead<StoreUpdate> update = ParseJsonRecord<StoreUpdate>(answer ? answer->body : "");
      if (!answer || answer->status != 200 || !update.value) {
        ++failures;
      } else {
        revision = update.value->revision;
      }
    } else {
      const std::string body = ToJsonText(AddScore{"B-FIRSTSTEPS1", device, 10 + static_cast<int>(requests % 500),
                                                    1 + static_cast<int>(requests % 90), LevelFile::VERSION});
      const auto answer = client->Post("/quillmar/s/addscore", body, "application/json");
      if (!answer || answer->status != 200 || answer->body.rfind("OK:", 0) != 0) ++failures;
    }
    ++requests;
  }
  state.SetItemsProcessed(requests);
  state.counters["failures"] = benchmark::Counter(failures, benchmark::Counter::kAvgThreads);
  if (failures > 0) state.SkipWithError("some requests failed");
}

BENCHMARK_CAPTURE(BM_ServerRequests, sqlite_direct_keepalive, "sqlite", true)
    ->Threads(kClients)->UseRealTime()->Iterations(100);
BENCHMARK_CAPTURE(BM_ServerRequests, postgresql_direct_keepalive, "postgresql", true)
    ->Threads(kClients)->UseRealTime()->Iterations(100);
BENCHMARK_CAPTURE(BM_ServerRequests, sqlite_direct_new_tls, "sqlite", false)
    ->Threads(kClients)->UseRealTime()->Iterations(50);
BENCHMARK_CAPTURE(BM_ServerRequests, postgresql_direct_new_tls, "postgresql", false)
    ->Threads(kClients)->UseRealTime()->Iterations(50);
BENCHMARK_CAPTURE(BM_ServerRequests, postgresql_nginx_keepalive, "nginx", true)
    ->Threads(kClients)->UseRealTime()->Iterations(100);
BENCHMARK_CAPTURE(BM_ServerRequests, postgresql_nginx_new_tls, "nginx", false)
    ->Threads(kClients)->UseRealTime()->Iterations(50);

}  // namespace
}  // namespace quillmar::server
