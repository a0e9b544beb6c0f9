#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillmar::server {

// The network address a request comes from, as the per-address limits
// count it. Behind a proxy (nginx) every request comes from the proxy, which
// names the player's address in its X-Real-IP header; the header is taken
// from the proxies the operator names only (anyone else could write one),
// and only when it holds one plain IPv4 or IPv6 address.
std::string ClientAddress(std::string_view peer, std::string_view real_ip_header,
                          const std::vector<std::string>& trusted_proxies);

// Whether the text is one IPv4 or IPv6 address.
bool IsIpAddress(std::string_view text);

}  // namespace quillmar::server
