/*
 * Opens the TCP socket a server accepts connections on, and turns socket addresses into text. The
 * address is parsed as IPv4 first and then as IPv6, so a host name is refused instead of looked
 * up. Every setup step after that reports failure through one exception.
 */
#include "server/listening_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace quillmar::server {

int ListeningSocket(const std::string& address, int port, int& out_port) {
  // One zeroed buffer serves both families, so IPv6 fields that are not set here, such as the
  // scope, stay zero.
  sockaddr_storage storage{};
  socklen_t length = 0;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
  if (::inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(static_cast<uint16_t>(port));
    length = sizeof *v4;
  } else if (::inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(static_cast<uint16_t>(port));
    length = sizeof *v6;
  } else {
    throw std::runtime_error("cannot listen on " + address + ": not an IP address");
  }
  const int fd = ::socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  // Answers on loopback would otherwise wait for the delayed ACK; accepted
  // connections take the option from the listening socket.
  const bool ok = fd >= 0 && ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) == 0 &&
                  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) == 0 &&
                  ::bind(fd, reinterpret_cast<const sockaddr*>(&storage), length) == 0 && ::listen(fd, 1024) == 0 &&
                  ::getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &length) == 0;
  if (!ok) {
    // The chain above stops at its first failing call, so errno belongs to that call. The text is
    // copied before close, which may change errno.
    const std::string problem = std::strerror(errno);
    if (fd >= 0) ::close(fd);
    throw std::runtime_error("cannot listen on " + address + (port ? " port " + std::to_string(port) : "") + ": " +
                             problem);
  }
  // getsockname has overwritten storage with the bound address, so a request for port 0 yields the
  // port the system chose.
  out_port = ntohs(storage.ss_family == AF_INET ? v4->sin_port : v6->sin6_port);
  return fd;
}

std::string AddressText(const sockaddr* address) {
  // Large enough for the longest IPv6 text with its terminator; other families leave it empty.
  char text[INET6_ADDRSTRLEN] = "";
  if (address == nullptr) return text;
  if (address->sa_family == AF_INET) {
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
  } else if (address->sa_family == AF_INET6) {
    ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text, sizeof text);
  }
  return text;
}

}  // namespace quillmar::server
