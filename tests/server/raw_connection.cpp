/*
 * Drives one loopback TCP socket, either in the clear or through OpenSSL. The constructor connects
 * while the socket still blocks and then makes it non-blocking, so the later methods try their
 * call first and poll only when it would block. Handshake, Send and Receive each turn their limit
 * into one deadline at the start, shared by all their waits. A set tls_ is what routes Send and
 * Receive through TLS, so on an encrypted connection Handshake comes before them.
 */
#include "server/raw_connection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <stdexcept>

namespace quillmar::server::testing {
namespace {

using Clock = std::chrono::steady_clock;

sockaddr_in LoopbackAddress(const std::string& address, int port) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  if (::inet_pton(AF_INET, address.c_str(), &to.sin_addr) != 1) throw std::runtime_error("bad address " + address);
  return to;
}

// Milliseconds left until the deadline, for poll (at least 0).
int LeftUntil(Clock::time_point deadline) {
  // The cast drops fractions, so 0.9 ms left counts as 0 and poll looks once without waiting. A
  // negative number must not get through: poll would take it as no limit at all.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// True also for an error or hang-up on the socket, which the caller's next read or write then
// reports; false when the time is up or poll itself fails.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
  pollfd watched{fd, events, 0};
  return ::poll(&watched, 1, LeftUntil(deadline)) > 0;
}

}  // namespace

// Owns the OpenSSL objects but not the socket: SSL_set_fd leaves the descriptor open when the SSL
// is freed, so RawConnection closes it itself.
struct RawConnection::Tls {
  SSL_CTX* context = nullptr;
  SSL* ssl = nullptr;
  ~Tls() {
    if (ssl) SSL_free(ssl);
    if (context) SSL_CTX_free(context);
  }
};

RawConnection::RawConnection(int port, const std::string& source) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
  const int one = 1;
  ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  // Port 0 lets the system pick a free source port; only the source address is fixed.
  const sockaddr_in from = LoopbackAddress(source, 0);
  const sockaddr_in to = LoopbackAddress("127.0.0.1", port);
  if (::bind(fd_, reinterpret_cast<const sockaddr*>(&from), sizeof from) != 0 ||
      ::connect(fd_, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
    // Read before close, which may overwrite errno.
    const std::string problem = std::strerror(errno);
    ::close(fd_);
    fd_ = -1;
    throw std::runtime_error("cannot connect from " + source + ": " + problem);
  }
  ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
}

RawConnection::~RawConnection() {
  tls_.reset();
  if (fd_ >= 0) ::close(fd_);
}

RawConnection::RawConnection(RawConnection&& other) noexcept : fd_(other.fd_), tls_(std::move(other.tls_)) {
  other.fd_ = -1;
}

RawConnection& RawConnection::operator=(RawConnection&& other) noexcept {
  if (this != &other) {
    tls_.reset();
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    tls_ = std::move(other.tls_);
    other.fd_ = -1;
  }
  return *this;
}

bool RawConnection::Handshake(const std::filesystem::path& pinned_certificate, Duration limit) {
  const auto deadline = Clock::now() + limit;
  tls_ = std::make_unique<Tls>();
  tls_->context = SSL_CTX_new(TLS_client_method());
  // A new context trusts no certificate, so the one loaded here is the only anchor the server's
  // certificate can be verified against.
  if (!tls_->context || SSL_CTX_load_verify_locations(tls_->context, pinned_certificate.c_str(), nullptr) != 1) {
    return false;
  }
  SSL_CTX_set_verify(tls_->context, SSL_VERIFY_PEER, nullptr);
  tls_->ssl = SSL_new(tls_->context);
  SSL_set_fd(tls_->ssl, fd_);
  SSL_set_tlsext_host_name(tls_->ssl, "127.0.0.1");
  SSL_set1_host(tls_->ssl, "127.0.0.1");
  SSL_set_mode(tls_->ssl, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  for (;;) {
    const int done = SSL_connect(tls_->ssl);
    if (done == 1) return true;
    const int error = SSL_get_error(tls_->ssl, done);
    // 0 stands for every other outcome, such as a certificate that does not verify, and ends the
    // handshake as failed.
    const short wanted = error == SSL_ERROR_WANT_READ ? POLLIN : error == SSL_ERROR_WANT_WRITE ? POLLOUT : 0;
    if (wanted == 0 || !WaitFor(fd_, wanted, deadline)) return false;
  }
}

bool RawConnection::SendPartOfHandshake(size_t bytes) {
  // The client's first message, made into memory and sent in part.
  SSL_CTX* context = SSL_CTX_new(TLS_client_method());
  SSL* ssl = SSL_new(context);
  BIO* in = BIO_new(BIO_s_mem());
  BIO* out = BIO_new(BIO_s_mem());
  // The SSL takes over both memory buffers, so SSL_free below frees them too. SSL_connect writes
  // its first message into `out`, finds nothing to read in `in` and returns unfinished.
  SSL_set_bio(ssl, in, out);
  SSL_connect(ssl);
  char* hello = nullptr;
  const long size = BIO_get_mem_data(out, &hello);
  // Copied because `hello` points into the buffer SSL_free releases. A `bytes` above the message's
  // size sends the whole message. tls_ stays unset, so a later Send goes out unencrypted.
  const std::string part(hello, std::min(bytes, static_cast<size_t>(size)));
  SSL_free(ssl);
  SSL_CTX_free(context);
  return ::send(fd_, part.data(), part.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(part.size());
}

bool RawConnection::Send(std::string_view bytes, Duration limit) {
  const auto deadline = Clock::now() + limit;
  while (!bytes.empty()) {
    ssize_t sent = 0;
    short wanted = POLLOUT;
    if (tls_) {
      // SSL_write takes an int, so one call gets at most 1 MiB (1048576 bytes); the loop sends the
      // rest.
      const int written = SSL_write(tls_->ssl, bytes.data(), static_cast<int>(std::min<size_t>(bytes.size(), 1 << 20)));
      if (written > 0) {
        sent = written;
      } else {
        const int error = SSL_get_error(tls_->ssl, written);
        if (error != SSL_ERROR_WANT_WRITE && error != SSL_ERROR_WANT_READ) return false;
        // TLS may have to read a record before it can write, so the wait follows what OpenSSL asks
        // for and not the direction of the call.
        wanted = error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT;
      }
    } else {
      sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
      if (sent < 0) sent = 0;
    }
    bytes.remove_prefix(static_cast<size_t>(sent));
    if (sent == 0 && !WaitFor(fd_, wanted, deadline)) return false;
  }
  return true;
}

std::string RawConnection::Receive(Duration limit, bool* closed) {
  const auto deadline = Clock::now() + limit;
  std::string received;
  char buffer[16384];
  bool ended = false;
  for (;;) {
    ssize_t got = 0;
    short wanted = POLLIN;
    if (tls_) {
      const int read = SSL_read(tls_->ssl, buffer, sizeof buffer);
      if (read > 0) {
        got = read;
      } else {
        const int error = SSL_get_error(tls_->ssl, read);
        if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) {
          ended = true;
          break;
        }
        wanted = error == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN;
      }
    } else {
      got = ::recv(fd_, buffer, sizeof buffer, 0);
      // Both an orderly end (0) and an error such as a reset count as closed; what arrived before
      // is still returned.
      if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        ended = true;
        break;
      }
      if (got < 0) got = 0;
    }
    received.append(buffer, static_cast<size_t>(got));
    if (got == 0 && !WaitFor(fd_, wanted, deadline)) break;
  }
  // SSL_get_error also looks at the thread's error queue, so an error left there could make a
  // later TLS call on this thread look failed.
  ERR_clear_error();
  if (closed) *closed = ended;
  return received;
}

bool RawConnection::ClosedByServer(Duration limit) {
  bool closed = false;
  // Discards what still arrives, so an answer sent before the close does not hide it. On a
  // connection that stays open this takes the whole limit.
  Receive(limit, &closed);
  return closed;
}

int StatusOf(std::string_view answer) {
  // "HTTP/1.1 413 ..."
  const size_t blank = answer.find(' ');
  // In "HTTP/1.1 413" the blank is at 8, so 12 characters are needed for the three digits at 9 to
  // 11. A line cut off at "HTTP/1.1 4" has 10 and gives 0.
  if (answer.rfind("HTTP/", 0) != 0 || blank == std::string_view::npos || answer.size() < blank + 4) return 0;
  int status = 0;
  std::from_chars(answer.data() + blank + 1, answer.data() + blank + 4, status);
  return status;
}

}  // namespace quillmar::server::testing
