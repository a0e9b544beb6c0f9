// Requests made to hurt the real server on loopback: each must cost it no
// more than a few MB, and leave it serving.
#include <gtest/gtest.h>

#include <httplib.h>

#include <unistd.h>

#include <condition_variable>
#include <iostream>
#include <mutex>
#include <thread>
#include <vector>

#include "apps/child_process.h"
#include "server/raw_connection.h"
#include "server/server_process.h"

namespace quillmar::server {
namespace {

using namespace std::chrono_literals;

using testing::BuiltInLevelsFile;
using testing::RawConnection;
using testing::ServerProcess;
using testing::StatusOf;

constexpr size_t kMiB = size_t{1} << 20;

// A loopback address of its own for each attacker of a group.
std::string AttackerAddress(int group, int attacker) {
  return "127.0." + std::to_string(group) + "." + std::to_string(attacker + 1);
}

// Connections that send a byte now and then, from a thread of their own,
// until destroyed.
class Dribbler {
 public:
  Dribbler(std::vector<testing::RawConnection>& connections, std::chrono::milliseconds every)
      : thread_([&connections, every, this] {
          std::unique_lock lock(mutex_);
          for (size_t sent = 0; !stop_; ++sent) {
            for (auto& connection : connections) connection.Send(std::string(1, "GET /quillmar/s/upd"[sent % 19]), 1s);
            stopped_.wait_for(lock, every, [this] { return stop_; });
          }
        }) {}
  ~Dribbler() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    stopped_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable stopped_;
  bool stop_ = false;
  std::thread thread_;
};

// Memory measured here means nothing under a sanitizer's own bookkeeping,
// and a sanitized server and game take several times as long.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kMeasuresMemory = false;
constexpr auto kUpdateLimit = 20s;
#else
constexpr bool kMeasuresMemory = true;
constexpr auto kUpdateLimit = 2s;
#endif

class HostileRequests : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::path(::testing::TempDir()) /
           ("quillmar-hostile-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    server_ = std::make_unique<ServerProcess>(dir_ / "server",
                                              std::vector<std::string>{"--seed", BuiltInLevelsFile().string()});
  }
  void TearDown() override {
    EXPECT_EQ(server_->Stop(), 0) << server_->Output();
    std::filesystem::remove_all(dir_);
  }

  std::unique_ptr<httplib::SSLClient> Client() const {
    auto client = std::make_unique<httplib::SSLClient>("127.0.0.1", server_->port());
    client->set_ca_cert_path(server_->CertificateFile().c_str());
    client->enable_server_certificate_verification(true);
    client->set_tcp_nodelay(true);
    return client;
  }

  // The server's peak memory grew by at most `bound` since `before`.
  void ExpectGrowthBelow(size_t before, size_t bound, const char* what) {
    const size_t after = server_->PeakResidentBytes();
    std::cout << what << ": the server's peak memory grew by " << (after - before) / 1024 << " KiB\n";
    if (kMeasuresMemory) {
      EXPECT_LT(after - before, bound) << what;
    }
  }

  std::filesystem::path dir_;
  std::unique_ptr<ServerProcess> server_;
};

TEST_F(HostileRequests, RangesAreNotServed) {
  // Every request thread at work once, so that only the ranges count.
  std::vector<std::thread> warm;
  for (int i = 0; i < 16; ++i) warm.emplace_back([&] { Client()->Get("/quillmar/s/update/0"); });
  for (std::thread& thread : warm) thread.join();
  const size_t before = server_->PeakResidentBytes();
  std::string ranges = "bytes=0-";
  for (int i = 0; i < 2600; ++i) ranges += ",0-";
  std::vector<std::thread> attackers;
  std::vector<int> statuses(16);
  for (size_t i = 0; i < statuses.size(); ++i) {
    attackers.emplace_back([&, i] {
      const auto result = Client()->Get("/quillmar/s/update/0", {{"Range", ranges}});
      statuses[i] = result ? result->status : -1;
    });
  }
  for (std::thread& attacker : attackers) attacker.join();
  for (int status : statuses) EXPECT_EQ(status, 416);
  // Refused unread: parsing them (a recursive pattern match) once took
  // megabytes of each request thread's stack.
  ExpectGrowthBelow(before, 8 * kMiB, "16 requests of 2,600 ranges");
  const auto plain = Client()->Get("/quillmar/s/update/0");
  EXPECT_EQ(plain->status, 200);
  EXPECT_EQ(plain->get_header_value("Content-Type"), "application/json");
}

TEST_F(HostileRequests, AChunkedBodyIsRefusedAtTheLimit) {
  // A body of no stated length that never ends: the server stops reading it
  // at --max-body-bytes (1 MiB) and closes the connection, having kept no
  // more than that.
  ASSERT_EQ(Client()->Get("/quillmar/s/update/0")->status, 200);
  const size_t before = server_->PeakResidentBytes();
  RawConnection connection(server_->port());
  ASSERT_TRUE(connection.Handshake(server_->CertificateFile(), 10s));
  ASSERT_TRUE(connection.Send("POST /quillmar/s/upload HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                              "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n",
                              5s));
  const std::string chunk = "10000\r\n" + std::string(0x10000, ' ') + "\r\n";
  size_t sent = 0;
  while (sent < 128 * kMiB && connection.Send(chunk, 5s)) sent += 0x10000;
  // What the sender could push includes the socket buffers of both ends.
  EXPECT_LT(sent, 32 * kMiB);
  bool closed = false;
  const std::string answer = connection.Receive(5s, &closed);
  EXPECT_TRUE(closed);
  if (!answer.empty()) {
    EXPECT_EQ(StatusOf(answer), 413) << answer;
  }
  ExpectGrowthBelow(before, 8 * kMiB, "a chunked body that never ends");
  EXPECT_EQ(Client()->Get("/quillmar/s/update/0")->status, 200);
}

TEST_F(HostileRequests, SlowIdleAndHalfOpenConnectionsLeaveTheStoreUpdateFast) {
  // A short request deadline, so the test also sees the attackers cut.
  ASSERT_EQ(server_->Stop(), 0) << server_->Output();
  server_ = std::make_unique<ServerProcess>(dir_ / "server", std::vector<std::string>{"--request-seconds", "2"});
  std::vector<RawConnection> slow;
  std::vector<RawConnection> idle;
  std::vector<RawConnection> half_open;
  for (int i = 0; i < 16; ++i) {
    slow.emplace_back(server_->port(), AttackerAddress(1, i));
    ASSERT_TRUE(slow.back().Handshake(server_->CertificateFile(), 10s));
  }
  for (int i = 0; i < 200; ++i) {
    idle.emplace_back(server_->port(), AttackerAddress(2, i));
    half_open.emplace_back(server_->port(), AttackerAddress(3, i));
    ASSERT_TRUE(half_open.back().SendPartOfHandshake(100));
  }
  auto dribbler = std::make_unique<Dribbler>(slow, 4s);

  // The game, as a player runs it, with the server's certificate pinned.
  const auto began = std::chrono::steady_clock::now();
  const auto [status, output] = quillmar::testing::RunProgram(
      {QUILLMAR_PROGRAM, "store", "update", "--data-dir", (dir_ / "game").string(), "--server", server_->BaseUrl(),
       "--server-certificate", server_->CertificateFile().string()});
  const auto took = std::chrono::steady_clock::now() - began;
  EXPECT_EQ(status, 0) << output;
  EXPECT_LT(took, kUpdateLimit) << output;

  // None of them brought a whole request within its deadline (the
  // connections are read here, so they are no longer written there).
  dribbler.reset();
  for (auto* group : {&slow, &idle, &half_open}) {
    for (RawConnection& connection : *group) ASSERT_TRUE(connection.ClosedByServer(5s));
  }
}

TEST_F(HostileRequests, OneAddressHoldsAFewConnectionsAtMost) {
  // The 65th connection from one address is closed at once; the others stay.
  // Each held connection finishes its handshake first: the server's two
  // network threads accept side by side, so two connections opened back to
  // back may be counted in either order.
  std::vector<RawConnection> held;
  for (int i = 0; i < 64; ++i) {
    held.emplace_back(server_->port(), "127.0.4.1");
    ASSERT_TRUE(held.back().Handshake(server_->CertificateFile(), 10s));
  }
  RawConnection refused(server_->port(), "127.0.4.1");
  EXPECT_TRUE(refused.ClosedByServer(5s));
  EXPECT_FALSE(held.back().ClosedByServer(100ms));
  RawConnection elsewhere(server_->port(), "127.0.4.2");
  EXPECT_TRUE(elsewhere.Handshake(server_->CertificateFile(), 10s));
}

}  // namespace
}  // namespace quillmar::server
