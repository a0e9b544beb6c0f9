#include "server/https_level_server.h"

#include <unistd.h>

#include <microhttpd.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdarg>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "server/client_address.h"
#include "server/http_answers.h"
#include "server/listening_socket.h"
#include "server/request_deadlines.h"
#include "server/request_workers.h"

namespace quillmar::server {
namespace {

using Clock = std::chrono::steady_clock;

// Event-loop threads: they only move bytes and run TLS, so a few serve
// thousands of connections; the handlers run on the request threads.
constexpr unsigned kNetworkThreads = 2;
// A body over the limit is read on and thrown away up to this much more, so
// that a client that sends its whole body before it reads learns why it is
// refused; beyond it, the connection ends.
constexpr uint64_t kDiscardAtMost = 8 * 1024 * 1024;
// At a stop, how long the answers under way may take to be sent.
constexpr auto kDrainLimit = std::chrono::seconds(5);

const char* const kPlainText = "text/plain; charset=utf-8";

Reply NetworkRefusal(int status, const std::string& text) { return {status, kPlainText, "✖ " + text, true, nullptr}; }

Reply TooLarge(size_t limit) {
  return NetworkRefusal(413, "the request body is larger than " + std::to_string(limit) + " bytes");
}

std::string ReadPemFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  if (!in || text.str().empty()) throw std::runtime_error("cannot read " + file.string());
  return text.str();
}

// One request, from its headers to its end.
struct RequestContext {
  Clock::time_point start = Clock::now();
  std::string method;
  std::string path;
  std::string client;
  bool accepts_gzip = false;
  std::string body;
  bool body_too_large = false;
  uint64_t discarded = 0;
  bool dispatched = false;
  // Written by a request thread before `answered` is set.
  Reply reply;
  std::atomic<bool> answered = false;
  // As logged.
  int status = 0;
  bool refused = false;
};

}  // namespace

// The libmicrohttpd daemon with its request threads and deadlines.
class HttpsLevelServer::Network {
 public:
  Network(HttpsLevelServer& server, int listening_socket);
  // Stops accepting, lets the answers under way go out, closes everything.
  ~Network();
  Network(const Network&) = delete;
  Network& operator=(const Network&) = delete;

 private:
  static MHD_Result OnAccess(void* self, MHD_Connection* connection, const char* url, const char* method,
                             const char* version, const char* upload_data, size_t* upload_data_size,
                             void** context);
  static void OnCompleted(void* self, MHD_Connection* connection, void** context, MHD_RequestTerminationCode code);
  static void OnConnection(void* self, MHD_Connection* connection, void** socket_context,
                           MHD_ConnectionNotificationCode code);
  static void OnLibraryMessage(void* self, const char* format, va_list arguments);

  MHD_Result Access(MHD_Connection* connection, const char* url, const char* method, const char* upload_data,
                    size_t* upload_data_size, void** context);
  MHD_Result Dispatch(MHD_Connection* connection, RequestContext& request);
  MHD_Result Queue(MHD_Connection* connection, RequestContext& request, Reply reply);
  void Completed(MHD_Connection* connection, RequestContext* request);
  Reply Route(const RequestContext& request) const;

  HttpsLevelServer& server_;
  RequestDeadlines deadlines_;
  RequestWorkers workers_;
  MHD_Daemon* daemon_ = nullptr;
  std::atomic<bool> serving_ = false;

  std::mutex mutex_;
  std::condition_variable settled_;
  size_t handling_ = 0;   // on a request thread, their connections set aside
  size_t under_way_ = 0;  // handed to a request thread and not yet sent
  bool draining_ = false;
};

HttpsLevelServer::Network::Network(HttpsLevelServer& server, int listening_socket)
    : server_(server),
      deadlines_(std::chrono::seconds(server.settings_.request_seconds)),
      workers_(server.settings_.threads) {
  const ServerSettings& settings = server.settings_;
  const unsigned flags = MHD_USE_TLS | MHD_USE_EPOLL_INTERNAL_THREAD | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_ERROR_LOG;
  daemon_ = MHD_start_daemon(
      flags, 0, nullptr, nullptr, &Network::OnAccess, this,                                     //
      MHD_OPTION_EXTERNAL_LOGGER, &Network::OnLibraryMessage, this,                             //
      MHD_OPTION_LISTEN_SOCKET, listening_socket,                                               //
      MHD_OPTION_HTTPS_MEM_CERT, server.certificate_pem_.c_str(),                               //
      MHD_OPTION_HTTPS_MEM_KEY, server.key_pem_.c_str(),                                        //
      MHD_OPTION_HTTPS_PRIORITIES, "NORMAL:-VERS-ALL:+VERS-TLS1.3:+VERS-TLS1.2",                 //
      MHD_OPTION_THREAD_POOL_SIZE, kNetworkThreads,                                             //
      MHD_OPTION_CONNECTION_LIMIT, settings.max_connections,                                    //
      MHD_OPTION_PER_IP_CONNECTION_LIMIT, settings.connections_per_address,                     //
      MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned>(settings.idle_seconds),              //
      MHD_OPTION_CONNECTION_MEMORY_LIMIT, kConnectionMemory,                                    //
      MHD_OPTION_NOTIFY_COMPLETED, &Network::OnCompleted, this,                                 //
      MHD_OPTION_NOTIFY_CONNECTION, &Network::OnConnection, this,                               //
      MHD_OPTION_END);
  serving_ = daemon_ != nullptr;
  if (daemon_ == nullptr) {
    throw std::runtime_error("cannot serve HTTPS with the certificate " +
                             server.identity_.certificate_file.string() + " and the key " +
                             server.identity_.key_file.string());
  }
}

HttpsLevelServer::Network::~Network() {
  const int listening = MHD_quiesce_daemon(daemon_);
  if (listening >= 0) ::close(listening);
  std::unique_lock lock(mutex_);
  draining_ = true;
  // A connection set aside must be back in the loop before the loop ends;
  // a handler always ends (the database's waits are bounded).
  settled_.wait(lock, [this] { return handling_ == 0; });
  settled_.wait_for(lock, kDrainLimit, [this] { return under_way_ == 0; });
  lock.unlock();
  MHD_stop_daemon(daemon_);
}

MHD_Result HttpsLevelServer::Network::OnAccess(void* self, MHD_Connection* connection, const char* url,
                                               const char* method, const char*, const char* upload_data,
                                               size_t* upload_data_size, void** context) {
  return static_cast<Network*>(self)->Access(connection, url, method, upload_data, upload_data_size, context);
}

void HttpsLevelServer::Network::OnCompleted(void* self, MHD_Connection* connection, void** context,
                                            MHD_RequestTerminationCode) {
  static_cast<Network*>(self)->Completed(connection, static_cast<RequestContext*>(*context));
  *context = nullptr;
}

void HttpsLevelServer::Network::OnConnection(void* self, MHD_Connection* connection, void**,
                                             MHD_ConnectionNotificationCode code) {
  auto& network = *static_cast<Network*>(self);
  if (code == MHD_CONNECTION_NOTIFY_STARTED) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    if (info != nullptr) network.deadlines_.ConnectionOpened(connection, info->connect_fd);
  } else {
    network.deadlines_.ConnectionClosed(connection);
  }
}

void HttpsLevelServer::Network::OnLibraryMessage(void* self, const char* format, va_list arguments) {
  // Once serving, the library speaks of single connections that failed,
  // which any client can cause by the thousand; before, of why it cannot
  // start.
  if (static_cast<Network*>(self)->serving_) return;
  char text[512];
  std::vsnprintf(text, sizeof text, format, arguments);
  std::string line = text;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  static_cast<Network*>(self)->server_.log_.Note("network: " + line);
}

MHD_Result HttpsLevelServer::Network::Access(MHD_Connection* connection, const char* url, const char* method,
                                             const char* upload_data, size_t* upload_data_size, void** context) {
  const size_t limit = server_.settings_.limits.max_body_bytes;
  auto* request = static_cast<RequestContext*>(*context);
  if (request == nullptr) {
    // The headers are in; the body, if any, follows.
    request = new RequestContext;
    *context = request;
    request->method = method;
    request->path = url;
    const MHD_ConnectionInfo* peer = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    const char* real_ip = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "X-Real-IP");
    request->client = ClientAddress(AddressText(peer ? peer->client_addr : nullptr), real_ip ? real_ip : "",
                                    server_.settings_.trusted_proxies);
    request->accepts_gzip =
        AcceptsGzip(MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_ACCEPT_ENCODING));
    // Nothing the game asks for is partial, and a list of ranges would make
    // an answer many times its size.
    if (MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_RANGE) != nullptr) {
      return Queue(connection, *request, NetworkRefusal(416, "parts of answers are not served"));
    }
    // A client that waits for leave to send its body is answered at once;
    // so is one whose body would be too much to throw away.
    const char* length = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
    const bool waits = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_EXPECT) != nullptr;
    uint64_t stated = 0;
    if (length != nullptr && std::from_chars(length, length + std::strlen(length), stated).ec == std::errc() &&
        stated > limit && (waits || stated - limit > kDiscardAtMost)) {
      return Queue(connection, *request, TooLarge(limit));
    }
    return MHD_YES;
  }
  if (*upload_data_size > 0) {
    // Counted as it arrives, whatever its framing: a chunked body states no
    // length, and no more than the limit is ever kept.
    if (!request->body_too_large && request->body.size() + *upload_data_size > limit) {
      request->body_too_large = true;
      std::string().swap(request->body);
    }
    if (request->body_too_large) {
      request->discarded += *upload_data_size;
      // No answer can go out in the middle of a body: the connection ends.
      if (request->discarded > kDiscardAtMost) return MHD_NO;
    } else {
      request->body.append(upload_data, *upload_data_size);
    }
    *upload_data_size = 0;
    return MHD_YES;
  }
  if (request->body_too_large) return Queue(connection, *request, TooLarge(limit));
  if (!request->dispatched) return Dispatch(connection, *request);
  // Back from a request thread.
  if (!request->answered.load(std::memory_order_acquire)) return MHD_NO;
  return Queue(connection, *request, std::move(request->reply));
}

MHD_Result HttpsLevelServer::Network::Dispatch(MHD_Connection* connection, RequestContext& request) {
  request.dispatched = true;
  deadlines_.RequestArrived(connection);
  {
    std::lock_guard lock(mutex_);
    if (draining_) {
      request.dispatched = false;
      return Queue(connection, request, NetworkRefusal(503, "the server is stopping; please try again later"));
    }
    ++handling_;
    ++under_way_;
  }
  MHD_suspend_connection(connection);
  workers_.Post([this, connection, &request] {
    request.reply = Route(request);
    request.answered.store(true, std::memory_order_release);
    MHD_resume_connection(connection);
    std::lock_guard lock(mutex_);
    --handling_;
    settled_.notify_all();
  });
  return MHD_YES;
}

MHD_Result HttpsLevelServer::Network::Queue(MHD_Connection* connection, RequestContext& request, Reply reply) {
  // An answered request has no deadline, also one answered before its body.
  deadlines_.RequestArrived(connection);
  request.status = reply.status;
  request.refused = reply.refused;
  const auto status = static_cast<unsigned>(reply.status);
  MHD_Response* response = MakeResponse(std::move(reply), request.accepts_gzip);
  if (response == nullptr) return MHD_NO;
  const MHD_Result queued = MHD_queue_response(connection, status, response);
  MHD_destroy_response(response);
  return queued;
}

void HttpsLevelServer::Network::Completed(MHD_Connection* connection, RequestContext* request) {
  if (request == nullptr) return;
  if (request->status == 0 && request->body_too_large) {
    request->status = 413;
    request->refused = true;
  } else if (request->status == 0 && deadlines_.WasCut(connection)) {
    request->status = 408;
    request->refused = true;
  }
  // A request whose client went away before its answer is not one the log
  // can say anything true about.
  if (request->status != 0) {
    server_.log_.Write(request->method, request->path, request->status,
                       std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - request->start),
                       request->refused);
  }
  if (request->dispatched) {
    std::lock_guard lock(mutex_);
    --under_way_;
    settled_.notify_all();
  }
  deadlines_.RequestAnswered(connection);
  delete request;
}

Reply HttpsLevelServer::Network::Route(const RequestContext& request) const {
  const std::string& base = server_.settings_.base_path;
  if (request.path.compare(0, base.size(), base) != 0) return NetworkRefusal(404, "there is no such request");
  const std::string_view request_path = std::string_view(request.path).substr(base.size());
  const bool is_get = request.method == MHD_HTTP_METHOD_GET || request.method == MHD_HTTP_METHOD_HEAD;
  const bool is_post = request.method == MHD_HTTP_METHOD_POST;
  const RequestHandlers& handlers = server_.handlers_;
  try {
    constexpr std::string_view kUpdate = "s/update/";
    if (request_path.substr(0, kUpdate.size()) == kUpdate) {
      if (!is_get) return NetworkRefusal(405, "a store update is a GET request");
      return handlers.Update(request_path.substr(kUpdate.size()));
    }
    if (request_path == "s/upload") {
      if (!is_post) return NetworkRefusal(405, "an upload is a POST request");
      return handlers.Upload(request.body, request.client);
    }
    if (request_path == "s/addscore") {
      if (!is_post) return NetworkRefusal(405, "a score report is a POST request");
      return handlers.AddScore(request.body, request.client);
    }
  } catch (const std::exception& e) {
    // The database's messages name the statement, never the values bound.
    server_.log_.Note(std::string("request failed: ") + e.what());
    return NetworkRefusal(500, "the server failed; please try again later");
  }
  return NetworkRefusal(404, "there is no such request");
}

HttpsLevelServer::HttpsLevelServer(const RequestHandlers& handlers, const ServerSettings& settings,
                                   const TlsIdentity& identity, RequestLog& log)
    : handlers_(handlers),
      settings_(settings),
      log_(log),
      identity_(identity),
      certificate_pem_(ReadPemFile(identity.certificate_file)),
      key_pem_(ReadPemFile(identity.key_file)) {}

HttpsLevelServer::~HttpsLevelServer() = default;

int HttpsLevelServer::Bind() {
  int port = 0;
  const int listening = ListeningSocket(settings_.bind_address, settings_.port, port);
  try {
    network_ = std::make_unique<Network>(*this, listening);
  } catch (...) {
    ::close(listening);
    throw;
  }
  return port;
}

bool HttpsLevelServer::Listen() {
  std::unique_lock lock(mutex_);
  if (!stop_requested_) {
    state_ = State::Listening;
    changed_.wait(lock, [this] { return stop_requested_; });
  }
  lock.unlock();
  network_.reset();
  lock.lock();
  state_ = State::Finished;
  changed_.notify_all();
  return true;
}

void HttpsLevelServer::Stop() {
  std::unique_lock lock(mutex_);
  stop_requested_ = true;
  changed_.notify_all();
  changed_.wait(lock, [this] { return state_ != State::Listening; });
}

}  // namespace quillmar::server
