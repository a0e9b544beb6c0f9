#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "server/request_handlers.h"
#include "server/request_log.h"
#include "server/server_settings.h"
#include "server/tls_identity.h"

namespace quillmar::server {

// The handlers on HTTPS (libmicrohttpd with GnuTLS): requests under the
// base path, each logged in one line.
//
// Connections live in an event loop (epoll) that holds them without a
// thread each, so idle, slow or half-open connections cost a little memory
// and one of the connections their address may have, never a request
// thread. A request that has arrived whole is handed to one of
// `settings.threads` request threads, its connection set aside meanwhile;
// a request that does not arrive whole within `request_seconds` has its
// connection shut (RequestDeadlines).
class HttpsLevelServer {
 public:
  // Throws std::runtime_error when the certificate or key cannot be read.
  HttpsLevelServer(const RequestHandlers& handlers, const ServerSettings& settings, const TlsIdentity& identity,
                   RequestLog& log);
  ~HttpsLevelServer();
  HttpsLevelServer(const HttpsLevelServer&) = delete;
  HttpsLevelServer& operator=(const HttpsLevelServer&) = delete;

  // Takes the address and port and starts serving; gives the port (the free
  // one for port 0). Throws std::runtime_error when it cannot (the address
  // is taken, the certificate and key do not make a TLS identity).
  int Bind();
  // Serves until Stop; false when serving failed.
  bool Listen();
  // From any thread, also before Listen has started: the answers under way
  // are sent (for a few seconds at most), then every connection is closed.
  // Returns once Listen has returned or will return at once.
  void Stop();

 private:
  class Network;

  const RequestHandlers& handlers_;
  const ServerSettings settings_;
  RequestLog& log_;
  const TlsIdentity identity_;
  std::string certificate_pem_;
  std::string key_pem_;
  std::unique_ptr<Network> network_;

  enum class State { Idle, Listening, Finished };
  std::mutex mutex_;
  std::condition_variable changed_;
  State state_ = State::Idle;
  bool stop_requested_ = false;
};

}  // namespace quillmar::server
