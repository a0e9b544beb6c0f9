/*
 * Picks the address a request is counted under: the header's when the peer is a listed proxy and
 * the header parses as an IP address, otherwise the peer's own.
 */
#include "server/client_address.h"

#include <arpa/inet.h>

#include <algorithm>

namespace quillmar::server {

bool IsIpAddress(std::string_view text) {
  // INET6_ADDRSTRLEN includes the closing zero, so at most 45 characters pass.
  if (text.empty() || text.size() >= INET6_ADDRSTRLEN) return false;
  const std::string address(text);
  unsigned char parsed[sizeof(in6_addr)];
  return inet_pton(AF_INET, address.c_str(), parsed) == 1 || inet_pton(AF_INET6, address.c_str(), parsed) == 1;
}

std::string ClientAddress(std::string_view peer, std::string_view real_ip_header,
                          const std::vector<std::string>& trusted_proxies) {
  const bool from_proxy = std::find(trusted_proxies.begin(), trusted_proxies.end(), peer) != trusted_proxies.end();
  if (from_proxy && IsIpAddress(real_ip_header)) return std::string(real_ip_header);
  return std::string(peer);
}

}  // namespace quillmar::server
