// Beyond one machine: two real quillmar-server processes on one throwaway
// PostgreSQL cluster, behind Debian's nginx with the configuration of
// docs/self-hosting.md, all on loopback; the game's own client (and the
// real `quillmar store update`) reach them through nginx only.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <barrier>
#include <iostream>
#include <set>
#include <thread>

#include "apps/child_process.h"
#include "levels/json_io.h"
#include "levels/levels_fixture.h"
#include "server/load_workload.h"
#include "server/nginx_process.h"
#include "server/postgres_cluster.h"
#include "server/postgres_db.h"
#include "server/server_process.h"
#include "server/tls_identity.h"

namespace quillmar::server {
namespace {

using namespace std::chrono_literals;
using quillmar::testing::LevelsTest;
using testing::BuiltInLevelsFile;
using testing::ServerProcess;

class BehindNginx : public LevelsTest {
 protected:
  void SetUp() override {
    LevelsTest::SetUp();
    std::string unavailable;
    cluster_ = testing::PostgresCluster::Shared(unavailable);
    if (cluster_ == nullptr) GTEST_SKIP() << unavailable;
    if (::access("/usr/sbin/nginx", X_OK) != 0) GTEST_SKIP() << "nginx is not installed (apt-get install nginx)";
    database_ = cluster_->NewDatabase();

    // Every server presents the first one's certificate, which nginx checks.
    first_ = StartServer(1, {});
    backend_certificate_ = first_->CertificateFile();
    const std::string backend_key = (Root() / "server-1" / "tls" / "private-key.pem").string();
    testing::CopyDeviceKey(Root() / "server-1", Root() / "server-2");
    second_ = StartServer(2, {"--cert", backend_certificate_.string(), "--key", backend_key});

    // What players pin: nginx's own certificate.
    front_ = EnsureSelfSignedIdentity(Root() / "front", {});
    const int port = testing::FreeLoopbackPort();
    const std::string site = testing::DocumentedNginxSite({
        {"listen 443 ssl;", "listen 127.0.0.1:" + std::to_string(port) + " ssl;"},
        {"127.0.0.1:8443", "127.0.0.1:" + std::to_string(first_->port())},
        {"127.0.0.1:8444", "127.0.0.1:" + std::to_string(second_->port())},
        {"/etc/quillmar/nginx-certificate.pem", front_.certificate_file.string()},
        {"/etc/quillmar/nginx-private-key.pem", front_.key_file.string()},
        {"/etc/quillmar/backend-certificate.pem", backend_certificate_.string()},
    });
    nginx_ = testing::NginxProcess::Start(site, unavailable);
    ASSERT_TRUE(nginx_) << unavailable;
    base_url_ = "https://127.0.0.1:" + std::to_string(port) + "/quillmar/";

    LevelSettings through_nginx = settings();
    through_nginx.server_url = base_url_;
    through_nginx.server_certificate = front_.certificate_file;
    through_nginx.connect_timeout = 30s;
    through_nginx.request_timeout = 60s;
    access_ = ServerAccessFromSettings(through_nginx).value();
  }

  std::unique_ptr<ServerProcess> StartServer(int n, std::vector<std::string> args) {
    args.insert(args.end(),
                {"--database", database_, "--seed", BuiltInLevelsFile().string(), "--trusted-proxy", "127.0.0.1"});
    return std::make_unique<ServerProcess>(Root() / ("server-" + std::to_string(n)), testing::WithoutAddressLimits(args));
  }

  std::filesystem::path Root() const { return DataDir().parent_path(); }

  std::string Diagnostics() const {
    return "\nnginx logged:\n" + (nginx_ ? nginx_->ErrorLog() : "") + "\nthe first server printed:\n" +
           (first_ ? first_->Output() : "") + "\nthe second server printed:\n" + (second_ ? second_->Output() : "");
  }

  testing::PostgresCluster* cluster_ = nullptr;
  std::string database_;
  std::unique_ptr<ServerProcess> first_;
  std::unique_ptr<ServerProcess> second_;
  std::filesystem::path backend_certificate_;
  TlsIdentity front_;
  std::unique_ptr<testing::NginxProcess> nginx_;
  std::string base_url_;
  ServerAccess access_;
};

int CountLines(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// A game that keeps its store up to date while the others play: it must end
// with exactly what a fresh game gets, so no revision was skipped or handed
// out twice, and none became visible before an earlier one.
class Watcher {
 public:
  Watcher(const ServerAccess& access, std::filesystem::path store_file)
      : access_(access), store_file_(std::move(store_file)), store_(std::make_shared<LevelStore>()) {
    store_->version = LevelFile::VERSION;
  }
  void UpdateOnce() {
    auto updated = RunStoreUpdate(access_, *store_, store_file_);
    if (!updated) return ++failures_, void();
    EXPECT_GE(updated->latest_revision, store_->latest_revision);
    store_ = updated;
  }
  int failures() const { return failures_; }
  std::map<std::string, std::string> Levels() const { return LevelsOf(*store_); }

  static std::map<std::string, std::string> LevelsOf(const LevelStore& store) {
    std::map<std::string, std::string> levels;
    for (const auto& level : store.levels) levels[level->codename] = ToJsonText(*level) + level->score_stats;
    return levels;
  }

 private:
  const ServerAccess& access_;
  const std::filesystem::path store_file_;
  std::shared_ptr<LevelStore> store_;
  int failures_ = 0;
};

TEST_F(BehindNginx, FortyClientsTwoThousandRequestsAndOneServerKilledMidway) {
  constexpr testing::LoadPlan kPlan{40, 50};
  constexpr int kTotal = kPlan.clients * kPlan.requests_per_client;
  std::atomic<int> answered = 0;
  std::atomic<bool> killed = false;
  std::atomic<bool> done = false;

  std::vector<std::unique_ptr<Watcher>> watchers;
  for (int w = 0; w < 2; ++w) {
    watchers.push_back(std::make_unique<Watcher>(access_, Root() / ("watcher-" + std::to_string(w) + ".jlv")));
  }
  std::vector<std::thread> watching;
  for (auto& watcher : watchers) {
    watching.emplace_back([&, w = watcher.get()] {
      for (int i = 0; i < 500 && !done; ++i) w->UpdateOnce();
    });
  }
  const testing::LoadRun run = testing::RunLoad(kPlan, access_, Root() / "clients", [&] {
    // Halfway through, the first server dies with whatever it was doing.
    if (++answered == kTotal / 2 && !killed.exchange(true)) first_->Kill();
  });
  done = true;
  for (std::thread& thread : watching) thread.join();
  std::cout << "through nginx: " << kTotal << " requests from " << kPlan.clients << " clients in " << run.seconds
            << " s, one of two servers killed halfway\n";
  EXPECT_TRUE(killed);

  // Every request answered, by one server or the other, but for those whose
  // answer the killed server had begun to send: no proxy can finish those
  // (nginx logs each; they were committed). One owner of the contested
  // codename; everything committed is there.
  const testing::Answers answers = testing::ExpectAnswers(run, kPlan);
  const int cut_short = CountLines(nginx_->ErrorLog(), "prematurely closed connection while reading upstream");
  EXPECT_LE(answers.unanswered, cut_short);
  EXPECT_LE(answers.contested_won, 1);
  EXPECT_GE(answers.contested_won + answers.contested_unanswered, 1);
  std::cout << answers.unanswered << " requests got no answer, " << cut_short << " answers were cut short\n";
  if (HasFailure()) std::cout << Diagnostics();
  const auto store = testing::ExpectFinalStore(run, kPlan, access_, Root() / "final.jlv");
  ASSERT_TRUE(store) << Diagnostics();

  // The watching games, brought up to date once more, hold what a fresh
  // game gets.
  for (auto& watcher : watchers) {
    watcher->UpdateOnce();
    EXPECT_LE(watcher->failures(), cut_short - answers.unanswered);
    EXPECT_EQ(watcher->Levels(), Watcher::LevelsOf(*store));
  }

  // The tables: one row per codename and per device's results, and every
  // revision in them taken once, none beyond the counter.
  PostgresDatabase db(database_);
  const auto count = [&](const char* sql) {
    Statement read = db.Prepare(sql);
    read.Step();
    return read.Int(0);
  };
  EXPECT_EQ(count("SELECT count(*) FROM levels"), static_cast<int64_t>(testing::ExpectedLevelRows(kPlan)));
  EXPECT_EQ(count("SELECT count(*) FROM results"), static_cast<int64_t>(run.reported.Pairs()));
  Statement revisions = db.Prepare("SELECT revision FROM levels UNION ALL SELECT revision FROM statistics");
  std::multiset<int64_t> taken;
  while (revisions.Step()) taken.insert(revisions.Int(0));
  EXPECT_EQ(std::set<int64_t>(taken.begin(), taken.end()).size(), taken.size());
  EXPECT_EQ(*taken.rbegin(), count("SELECT revision FROM server_state"));
  EXPECT_EQ(store->latest_revision, count("SELECT revision FROM server_state"));
}

TEST_F(BehindNginx, OfTwoDevicesUploadingOneNewCodenameAtOnceExactlyOneOwnsIt) {
  constexpr int kRounds = 20;
  const std::array<std::string, 2> devices = {"racingdeviceaaaa", "racingdevicebbbb"};
  for (int round = 0; round < kRounds; ++round) {
    const std::string codename = "C-RACEROUND" + std::string(1, static_cast<char>('A' + round / 26)) +
                                 std::string(1, static_cast<char>('A' + round % 26));
    std::array<std::string, 2> answers;
    std::barrier start(2);
    std::vector<std::thread> uploads;
    for (size_t d = 0; d < devices.size(); ++d) {
      uploads.emplace_back([&, d] {
        LevelFile level;
        level.codename = codename;
        level.ident = devices[d];
        level.title = "Race " + std::to_string(d);
        level.author = "Racer";
        level.version = LevelFile::VERSION;
        level.blocks = {-14, 0, 0, 0, 114, 1, 0, static_cast<int>(d)};
        const std::string body = ToJsonText(level);
        start.arrive_and_wait();
        answers[d] = RunLevelUpload(access_, body);
      });
    }
    for (std::thread& upload : uploads) upload.join();
    const int won = (answers[0].rfind("OK:", 0) == 0) + (answers[1].rfind("OK:", 0) == 0);
    ASSERT_EQ(won, 1) << "round " << round << ": " << answers[0] << " / " << answers[1] << Diagnostics();
    const size_t loser = answers[0].rfind("OK:", 0) == 0 ? 1 : 0;
    EXPECT_NE(answers[loser].find("another device"), std::string::npos) << answers[loser];
  }
}

// Opens a TCP connection to the port and leaves it there; with a first
// part of a TLS ClientHello, a connection that stalls mid-handshake.
int OpenStalledConnection(int port, bool start_handshake) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  if (start_handshake) {
    // A handshake record of 512 bytes announced, a ClientHello begun.
    const unsigned char hello[] = {0x16, 0x03, 0x01, 0x02, 0x00, 0x01, 0x00, 0x01, 0xfc, 0x03, 0x03, 0x5a, 0x5a};
    if (::send(fd, hello, sizeof hello, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof hello)) {
      ::close(fd);
      return -1;
    }
  }
  return fd;
}

TEST_F(BehindNginx, AServerWithoutTheDeviceKeyOfTheOthersDoesNotStart) {
  // Without a key file, and with a key of its own: either would take every
  // Workshop level from its owner on that server.
  EXPECT_THROW(StartServer(3, {}), std::runtime_error);
  std::filesystem::create_directories(Root() / "server-4");
  LevelsTest::WriteFile(Root() / "server-4" / "device-key", std::string(64, 'a') + "\n");
  try {
    StartServer(4, {});
    ADD_FAILURE() << "a server with another device key started";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("same device-key"), std::string::npos) << e.what();
  }
}

TEST_F(BehindNginx, IdleAndStalledConnectionsFromOneAddressDoNotHoldOffAGame) {
  const int port = std::stoi(base_url_.substr(base_url_.rfind(':') + 1));
  std::vector<int> held;
  for (int i = 0; i < 400; ++i) {
    const int fd = OpenStalledConnection(port, i % 2 == 1);
    ASSERT_GE(fd, 0) << "connection " << i << Diagnostics();
    held.push_back(fd);
  }
  // The real game program, with a two-second limit on the whole exchange.
  const auto [status, output] = quillmar::testing::RunProgram(
      {QUILLMAR_PROGRAM, "store", "update", "--data-dir", (Root() / "game").string(), "--server", base_url_,
       "--server-certificate", front_.certificate_file.string(), "--server-timeout", "2"});
  for (const int fd : held) ::close(fd);
  EXPECT_EQ(status, 0) << output << Diagnostics();
}

}  // namespace
}  // namespace quillmar::server
