#include "server/https_level_server.h"

#include <httplib.h>

#include <chrono>
#include <stdexcept>

#include "server/client_address.h"

namespace quillmar::server {
namespace {

using Clock = std::chrono::steady_clock;

// What the logger learns about the request its thread is serving.
struct RequestTrace {
  Clock::time_point start;
  bool started = false;
  bool refused = false;
};
thread_local RequestTrace current_request;

void Answer(httplib::Response& response, const Reply& reply) {
  response.status = reply.status;
  response.set_content(reply.body, reply.content_type);
  current_request.refused = reply.refused;
}

void AnswerText(httplib::Response& response, int status, const std::string& text) {
  Answer(response, {status, "text/plain; charset=utf-8", "✖ " + text, true});
}

}  // namespace

HttpsLevelServer::HttpsLevelServer(const RequestHandlers& handlers, const ServerSettings& settings,
                                   const TlsIdentity& identity, RequestLog& log)
    : handlers_(handlers), settings_(settings), log_(log) {
  server_ = std::make_unique<httplib::SSLServer>(identity.certificate_file.c_str(), identity.key_file.c_str());
  if (!server_->is_valid()) {
    throw std::runtime_error("cannot use the certificate " + identity.certificate_file.string() + " with the key " +
                             identity.key_file.string());
  }
  // Without it every answer on loopback waits for the delayed ACK.
  server_->set_tcp_nodelay(true);
  const size_t threads = settings_.threads;
  server_->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };

  server_->set_pre_routing_handler([](const httplib::Request& request, httplib::Response& response) {
    current_request = {Clock::now(), true, false};
    // The library answers ranges by copying the answer once per range, so
    // a few hundred of them make any answer hundreds of times its size.
    // Nothing the game asks for is partial.
    if (request.has_header("Range")) {
      AnswerText(response, 416, "parts of answers are not served");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  server_->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
    Route(request, request.body, response);
  });
  // A body is counted as it arrives, whatever its framing: the library
  // checks the limit against Content-Length only, and a chunked body would
  // otherwise be read whole first.
  server_->Post(".*", [this](const httplib::Request& request, httplib::Response& response,
                             const httplib::ContentReader& read_content) {
    std::string body;
    bool too_large = false;
    const size_t limit = settings_.limits.max_body_bytes;
    read_content([&](const char* data, size_t length) {
      too_large = body.size() + length > limit;
      if (!too_large) body.append(data, length);
      return !too_large;
    });
    if (too_large) {
      response.set_header("Connection", "close");
      return AnswerText(response, 413, "the request body is larger than " + std::to_string(limit) + " bytes");
    }
    Route(request, body, response);
  });
  // The answers httplib makes itself (a body over the limit, a request it
  // cannot read) get a one-line reason too.
  const httplib::Server::HandlerWithResponse explain = [](const httplib::Request&, httplib::Response& response) {
    if (!response.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
    const std::string reason = response.status == 413   ? "the request body is too large"
                               : response.status == 404 ? "there is no such request"
                                                        : "the request cannot be served";
    AnswerText(response, response.status, reason);
    return httplib::Server::HandlerResponse::Handled;
  };
  server_->set_error_handler(explain);
  server_->set_logger([this](const httplib::Request& request, const httplib::Response& response) {
    const auto duration = current_request.started
                              ? std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - current_request.start)
                              : std::chrono::microseconds(0);
    log_.Write(request.method, request.path, response.status, duration, current_request.refused);
    current_request = {};
  });
}

HttpsLevelServer::~HttpsLevelServer() = default;

int HttpsLevelServer::Bind() {
  if (settings_.port == 0) {
    const int port = server_->bind_to_any_port(settings_.bind_address);
    if (port <= 0) throw std::runtime_error("cannot listen on " + settings_.bind_address);
    return port;
  }
  if (!server_->bind_to_port(settings_.bind_address, settings_.port)) {
    throw std::runtime_error("cannot listen on " + settings_.bind_address + " port " + std::to_string(settings_.port));
  }
  return settings_.port;
}

bool HttpsLevelServer::Listen() {
  {
    std::lock_guard lock(mutex_);
    if (stop_requested_) {
      state_ = State::Finished;
      changed_.notify_all();
      return true;
    }
    state_ = State::Listening;
  }
  const bool ok = server_->listen_after_bind();
  std::lock_guard lock(mutex_);
  state_ = State::Finished;
  changed_.notify_all();
  return ok || stop_requested_;
}

void HttpsLevelServer::Stop() {
  std::unique_lock lock(mutex_);
  stop_requested_ = true;
  // stop() only reaches a server that already runs: wait until it does,
  // then until the listening loop has ended.
  bool stop_sent = false;
  while (state_ == State::Listening) {
    if (!stop_sent && server_->is_running()) {
      server_->stop();
      stop_sent = true;
    }
    changed_.wait_for(lock, std::chrono::milliseconds(20));
  }
}

void HttpsLevelServer::Route(const httplib::Request& request, const std::string& body, httplib::Response& response) {
  const std::string& base = settings_.base_path;
  if (request.path.compare(0, base.size(), base) != 0) return AnswerText(response, 404, "there is no such request");
  const std::string_view request_path = std::string_view(request.path).substr(base.size());
  const bool is_get = request.method == "GET";
  const std::string client =
      ClientAddress(request.remote_addr, request.get_header_value("X-Real-IP"), settings_.trusted_proxies);
  try {
    constexpr std::string_view kUpdate = "s/update/";
    if (request_path.substr(0, kUpdate.size()) == kUpdate) {
      if (!is_get) return AnswerText(response, 405, "a store update is a GET request");
      return Answer(response, handlers_.Update(request_path.substr(kUpdate.size())));
    }
    if (request_path == "s/upload") {
      if (is_get) return AnswerText(response, 405, "an upload is a POST request");
      return Answer(response, handlers_.Upload(body, client));
    }
    if (request_path == "s/addscore") {
      if (is_get) return AnswerText(response, 405, "a score report is a POST request");
      return Answer(response, handlers_.AddScore(body, client));
    }
  } catch (const std::exception& e) {
    // The database's messages name the statement, never the values bound.
    log_.Note(std::string("request failed: ") + e.what());
    return AnswerText(response, 500, "the server failed; please try again later");
  }
  AnswerText(response, 404, "there is no such request");
}

}  // namespace quillmar::server
