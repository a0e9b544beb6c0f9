#pragma once

#include <sys/socket.h>

#include <string>

namespace quillmar::server {

// A listening TCP socket on an IPv4 or IPv6 address and port (0: any free
// one, given in out_port); throws std::runtime_error when it cannot be had.
int ListeningSocket(const std::string& address, int port, int& out_port);

// The address in text ("127.0.0.1", "::1"); empty for none.
std::string AddressText(const sockaddr* address);

}  // namespace quillmar::server
