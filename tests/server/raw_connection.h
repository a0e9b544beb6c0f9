#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace quillmar::server::testing {

// One connection to a server on loopback, driven byte by byte for the
// requests no HTTP client makes (a body that never ends, a handshake left
// half done, a request sent a byte at a time). Every wait has a limit, so a
// server that stops answering fails the test instead of hanging it.
class RawConnection {
 public:
  using Duration = std::chrono::milliseconds;

  // A TCP connection from the loopback address `source` (any of 127.0.0.0/8,
  // so that each attacker of a test has an address of its own) to
  // 127.0.0.1:port. Throws std::runtime_error when it cannot connect.
  RawConnection(int port, const std::string& source = "127.0.0.1");
  ~RawConnection();
  RawConnection(RawConnection&&) noexcept;
  RawConnection& operator=(RawConnection&&) noexcept;

  // The TLS handshake, trusting only the pinned certificate; false when it
  // failed or took longer than the limit.
  bool Handshake(const std::filesystem::path& pinned_certificate, Duration limit);
  // Only the first `bytes` of the client's first handshake message: the
  // server waits for the rest.
  bool SendPartOfHandshake(size_t bytes);

  // Sends all of `bytes` (through TLS after Handshake); false when the server
  // closed the connection or the limit passed first.
  bool Send(std::string_view bytes, Duration limit);
  // What arrives until the server closes the connection or the limit
  // passes; `closed` tells which.
  std::string Receive(Duration limit, bool* closed = nullptr);
  // True when the server has closed the connection (read nothing within
  // `limit` means still open).
  bool ClosedByServer(Duration limit);

 private:
  struct Tls;
  int fd_ = -1;
  std::unique_ptr<Tls> tls_;
};

// The status of an HTTP answer's first line, or 0 when there is none.
int StatusOf(std::string_view answer);

}  // namespace quillmar::server::testing
