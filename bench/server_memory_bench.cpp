// The real quillmar-server's peak memory under the requests a hostile
// client makes: many ranges, chunked bodies that never end, and many store
// updates from revision 0 at once on a store of about 25 MB. Each figure is
// the growth of the server's peak resident memory (VmHWM) in MiB over a
// server that has answered one request; a benchmark's time is the probe's.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "levels/json_io.h"
#include "levels/records.h"
#include "server/raw_connection.h"
#include "server/server_process.h"

namespace {

using namespace std::chrono_literals;
using quillmar::server::testing::RawConnection;
using quillmar::server::testing::ServerProcess;
using quillmar::server::testing::StatusOf;

constexpr int kClients = 16;
constexpr double kMiB = 1024.0 * 1024.0;

std::filesystem::path FreshDir(const char* name) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("quillmar-bench-" + std::string(name) + "-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// A store of levels of the most blocks a level may have, spread far from
// the origin (long numbers), until its JSON reaches `bytes`.
std::filesystem::path LargeStoreFile(const std::filesystem::path& dir, size_t bytes) {
  quillmar::LevelStore store;
  store.version = quillmar::LevelFile::VERSION;
  size_t size = 0;
  for (int n = 0; size < bytes; ++n) {
    auto level = std::make_shared<quillmar::LevelFile>();
    level->codename = "B-LARGE" + std::string(1, static_cast<char>('A' + n / 26 % 26)) +
                      std::string(1, static_cast<char>('A' + n % 26)) + "0000";
    level->title = "Large " + std::to_string(n);
    level->author = "Bench";
    level->category = "Large";
    level->version = quillmar::LevelFile::VERSION;
    for (int32_t i = 0; i < static_cast<int32_t>(quillmar::LevelFile::kMaxBlocks); ++i) {
      level->blocks.insert(level->blocks.end(), {114, -1000 + i % 128 * 15, -999, -1000 + i / 128 * 15});
    }
    size += quillmar::ToJsonText(*level).size();
    store.levels.push_back(std::move(level));
  }
  const auto file = dir / "large-store.json";
  quillmar::SaveJson(file, store, false);
  return file;
}

// Sends the request on a new TLS connection and reads the answer until the
// server closes it; gives the status.
int Exchange(const ServerProcess& server, const std::string& request) {
  RawConnection connection(server.port());
  if (!connection.Handshake(server.CertificateFile(), 30s) || !connection.Send(request, 30s)) return -1;
  return StatusOf(connection.Receive(60s));
}

std::string Get(const std::string& path, const std::string& extra_headers = {}) {
  return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + extra_headers + "\r\n";
}

// Runs `probe` from kClients threads at once and reports the growth of the
// server's peak memory.
template <class Probe>
void MeasurePeakGrowth(benchmark::State& state, ServerProcess& server, Probe probe) {
  Exchange(server, Get("/quillmar/no-such-request"));
  const size_t before = server.PeakResidentBytes();
  for (auto _ : state) {
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) clients.emplace_back(probe);
    for (std::thread& client : clients) client.join();
  }
  state.counters["peak_growth_MiB"] = static_cast<double>(server.PeakResidentBytes() - before) / kMiB;
}

void BM_ManyRanges(benchmark::State& state) {
  const auto dir = FreshDir("ranges");
  ServerProcess server(dir / "server", {"--seed", quillmar::server::testing::BuiltInLevelsFile().string()});
  std::string ranges = "Range: bytes=0-";
  for (int i = 0; i < 2600; ++i) ranges += ",0-";
  MeasurePeakGrowth(state, server, [&] { Exchange(server, Get("/quillmar/s/update/0", ranges + "\r\n")); });
  server.Stop();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ManyRanges)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EndlessChunkedBodies(benchmark::State& state) {
  const auto dir = FreshDir("chunked");
  ServerProcess server(dir / "server");
  const std::string head =
      "POST /quillmar/s/upload HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n";
  const std::string chunk = "10000\r\n" + std::string(0x10000, ' ') + "\r\n";
  // 128 MiB offered by each client: 2 GiB in all.
  MeasurePeakGrowth(state, server, [&] {
    RawConnection connection(server.port());
    if (!connection.Handshake(server.CertificateFile(), 30s) || !connection.Send(head, 30s)) return;
    for (int i = 0; i < 2048 && connection.Send(chunk, 10s); ++i) {
    }
  });
  server.Stop();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_EndlessChunkedBodies)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Arg 0: answers asked for plain; 1: gzip, as the game asks.
void BM_ConcurrentUpdatesOfALargeStore(benchmark::State& state) {
  const auto dir = FreshDir("updates");
  // Seeded by a server of its own: reading the store file is a peak of its
  // own, not the updates'.
  ServerProcess(dir / "server", {"--seed", LargeStoreFile(dir, size_t{25} << 20).string()}).Stop();
  ServerProcess server(dir / "server");
  const std::string headers = state.range(0) ? "Accept-Encoding: gzip\r\n" : "";
  std::atomic<int> failed = 0;
  MeasurePeakGrowth(state, server, [&] {
    if (Exchange(server, Get("/quillmar/s/update/0", headers)) != 200) ++failed;
  });
  if (failed) state.SkipWithError("an update failed");
  server.Stop();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ConcurrentUpdatesOfALargeStore)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
