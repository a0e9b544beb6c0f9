#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "server/request_handlers.h"
#include "server/request_log.h"
#include "server/server_settings.h"
#include "server/tls_identity.h"

namespace httplib {
class SSLServer;
struct Request;
struct Response;
}  // namespace httplib

namespace quillmar::server {

// The handlers on HTTPS: requests under the base path, each served on the
// server's thread pool, each logged in one line.
class HttpsLevelServer {
 public:
  // Throws std::runtime_error when the certificate or key cannot be used.
  HttpsLevelServer(const RequestHandlers& handlers, const ServerSettings& settings, const TlsIdentity& identity,
                   RequestLog& log);
  ~HttpsLevelServer();

  // Takes the address and port; gives the port (the free one for port 0).
  // Throws std::runtime_error when it cannot.
  int Bind();
  // Serves until Stop; false when serving failed.
  bool Listen();
  // From any thread, also before Listen has started; returns once Listen
  // has returned or will return at once.
  void Stop();

 private:
  void Route(const httplib::Request& request, const std::string& body, httplib::Response& response);

  const RequestHandlers& handlers_;
  const ServerSettings settings_;
  RequestLog& log_;
  std::unique_ptr<httplib::SSLServer> server_;

  enum class State { Idle, Listening, Finished };
  std::mutex mutex_;
  std::condition_variable changed_;
  State state_ = State::Idle;
  bool stop_requested_ = false;
};

}  // namespace quillmar::server
