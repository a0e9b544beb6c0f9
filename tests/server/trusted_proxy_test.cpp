// A server behind nginx counts its per-address limits under the player's
// address that nginx names in X-Real-IP, and believes that header from the
// proxies it was told of only.
#include <gtest/gtest.h>

#include <httplib.h>

#include "levels/json_io.h"
#include "levels/records.h"
#include "server/server_process.h"
#include "server/server_fixture.h"

namespace quillmar::server {
namespace {

using testing::BuiltInLevelsFile;
using testing::ServerProcess;

class TrustedProxy : public testing::TempDirTest {
 protected:
  // A score report "from" the address in the header; its answer.
  static std::string Report(const ServerProcess& server, const std::string& address) {
    httplib::SSLClient client("127.0.0.1", server.port());
    client.set_ca_cert_path(server.CertificateFile().c_str());
    client.enable_server_certificate_verification(true);
    const std::string body = ToJsonText(AddScore{"B-FIRSTSTEPS1", "proxieddeviceaaa", 30, 8, LevelFile::VERSION});
    const auto answer = client.Post("/quillmar/s/addscore", {{"X-Real-IP", address}}, body, "application/json");
    return answer ? answer->body : "no answer: " + httplib::to_string(answer.error());
  }
};

TEST_F(TrustedProxy, CountsReportsUnderTheAddressTheProxyNames) {
  const std::vector<std::string> limits = {"--seed", BuiltInLevelsFile().string(), "--reports-per-minute", "2"};
  std::vector<std::string> behind_proxy = limits;
  behind_proxy.insert(behind_proxy.end(), {"--trusted-proxy", "127.0.0.1"});
  ServerProcess proxied(TempDir() / "proxied", behind_proxy);
  EXPECT_EQ(Report(proxied, "192.0.2.1").rfind("OK:", 0), 0u);
  EXPECT_EQ(Report(proxied, "192.0.2.1").rfind("OK:", 0), 0u);
  EXPECT_NE(Report(proxied, "192.0.2.1").find("too many"), std::string::npos);
  // Another player behind the same proxy has an allowance of their own.
  EXPECT_EQ(Report(proxied, "198.51.100.7").rfind("OK:", 0), 0u);

  // A server that trusts no proxy counts the peer, whatever the header says.
  ServerProcess direct(TempDir() / "direct", limits);
  EXPECT_EQ(Report(direct, "192.0.2.1").rfind("OK:", 0), 0u);
  EXPECT_EQ(Report(direct, "192.0.2.2").rfind("OK:", 0), 0u);
  EXPECT_NE(Report(direct, "192.0.2.3").find("too many"), std::string::npos);
}

}  // namespace
}  // namespace quillmar::server
