/*
 * Checks which address counts as the client's: the header's, if the peer is a listed proxy and the
 * header is exactly one address, and otherwise the peer's own.
 */
#include <gtest/gtest.h>

#include "server/client_address.h"

namespace quillmar::server {
namespace {

TEST(ClientAddress, TakesTheProxysHeaderFromTrustedProxiesOnly) {
  const std::vector<std::string> proxies = {"127.0.0.1", "::1"};
  struct Case {
    std::string peer;
    std::string header;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"127.0.0.1", "203.0.113.9", "203.0.113.9"},
      {"::1", "2001:db8::7", "2001:db8::7"},
      {"127.0.0.1", "", "127.0.0.1"},                       // no header: the proxy itself
      {"198.51.100.4", "203.0.113.9", "198.51.100.4"},      // anyone else's header is ignored
      {"127.0.0.1", "203.0.113.9, 10.0.0.1", "127.0.0.1"},  // a list is not an address
      {"127.0.0.1", "203.0.113.9 ", "127.0.0.1"},
      {"127.0.0.1", "example.org", "127.0.0.1"},
      {"127.0.0.1", std::string(100, '1'), "127.0.0.1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClientAddress(c.peer, c.header, proxies), c.expected) << c.peer << " " << c.header;
  }
  // With an empty proxy list even loopback is an ordinary peer, so a header accepted in the first
  // case above is ignored here.
  EXPECT_EQ(ClientAddress("127.0.0.1", "203.0.113.9", {}), "127.0.0.1");
}

}  // namespace
}  // namespace quillmar::server
