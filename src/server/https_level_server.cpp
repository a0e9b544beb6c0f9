#include "server/https_level_server.h"

#include <httplib.h>

#include <chrono>
#include <stdexcept>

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
  server_->set_payload_max_length(settings_.limits.max_body_bytes);
  const size_t threads = settings_.threads;
  server_->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };

  server_->set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
    current_request = {Clock::now(), true, false};
    return httplib::Server::HandlerResponse::Unhandled;
  });
  const auto route = [this](const httplib::Request& request, httplib::Response& response) { Route(request, response); };
  server_->Get(".*", route);
  server_->Post(".*", route);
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

void HttpsLevelServer::Route(const httplib::Request& request, httplib::Response& response) {
  const std::string& base = settings_.base_path;
  if (request.path.compare(0, base.size(), base) != 0) return AnswerText(response, 404, "there is no such request");
  const std::string_view request_path = std::string_view(request.path).substr(base.size());
  const bool is_get = request.method == "GET";
  try {
    constexpr std::string_view kUpdate = "s/update/";
    if (request_path.substr(0, kUpdate.size()) == kUpdate) {
      if (!is_get) return AnswerText(response, 405, "a store update is a GET request");
      return Answer(response, handlers_.Update(request_path.substr(kUpdate.size())));
    }
    if (request_path == "s/upload") {
      if (is_get) return AnswerText(response, 405, "an upload is a POST request");
      return Answer(response, handlers_.Upload(request.body, request.remote_addr));
    }
    if (request_path == "s/addscore") {
      if (is_get) return AnswerText(response, 405, "a score report is a POST request");
      return Answer(response, handlers_.AddScore(request.body, request.remote_addr));
    }
  } catch (const std::exception& e) {
    // The database's messages name the statement, never the values bound.
    log_.Note(std::string("request failed: ") + e.what());
    return AnswerText(response, 500, "the server failed; please try again later");
  }
  AnswerText(response, 404, "there is no such request");
}

}  // namespace quillmar::server
