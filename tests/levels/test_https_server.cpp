#include "levels/test_https_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace quillmar::testing {
namespace {

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test server: ") + what);
}

// Parses value in OpenSSL's text form and appends the result. The certificate is passed as both
// issuer and subject because it signs itself. X509_add_ext stores a copy, so the parsed extension
// is freed here.
void AddExtension(X509* cert, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  Check(extension != nullptr && X509_add_ext(cert, extension, -1) == 1, "certificate extension");
  X509_EXTENSION_free(extension);
}

sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  return address;
}

int BoundPort(int socket) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  Check(getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0, "getsockname");
  return ntohs(address.sin_port);
}

}  // namespace

// Owns the two raw OpenSSL objects. Both free functions accept null, so a constructor that throws
// before the certificate exists still cleans up.
struct TestHttpsServer::Keys {
  EVP_PKEY* key = nullptr;
  X509* certificate = nullptr;
  ~Keys() {
    X509_free(certificate);
    EVP_PKEY_free(key);
  }
};

TestHttpsServer::TestHttpsServer(const std::filesystem::path& work_dir) : keys_(std::make_unique<Keys>()) {
  keys_->key = EVP_EC_gen("P-256");
  Check(keys_->key != nullptr, "key");
  X509* cert = keys_->certificate = X509_new();
  // The version field counts from zero: 2 means X.509 v3, the version that allows the extensions
  // added below.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
  X509_set_pubkey(cert, keys_->key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
  X509_set_issuer_name(cert, name);
  AddExtension(cert, NID_basic_constraints, "critical,CA:TRUE");
  // BaseUrl() names the host by its address, which clients match against the IP entry and not
  // against the DNS one.
  AddExtension(cert, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
  // The signature covers the fields and extensions set above, so signing comes last. X509_sign
  // returns the signature's size, hence the test for more than zero.
  Check(X509_sign(cert, keys_->key, EVP_sha256()) > 0, "signature");

  std::filesystem::create_directories(work_dir);
  certificate_file_ = work_dir / "server-certificate.pem";
  FILE* file = std::fopen(certificate_file_.c_str(), "w");
  Check(file != nullptr && PEM_write_X509(file, cert) == 1, "certificate file");
  std::fclose(file);

  server_ = std::make_unique<httplib::SSLServer>(keys_->certificate, keys_->key);
  Check(server_->is_valid(), "SSL context");
  server_->set_tcp_nodelay(true);
  const auto serve = [this](const httplib::Request& request, httplib::Response& response) { Serve(request, response); };
  server_->Get(".*", serve);
  server_->Post(".*", serve);
  // Binding before the thread starts means port_ is fixed before another thread runs, and
  // BaseUrl() can read it without the lock.
  port_ = server_->bind_to_any_port("127.0.0.1");
  Check(port_ > 0, "bind");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // stop() only stops a server that runs: wait until it does.
  for (int i = 0; i < 5000 && !server_->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  Check(server_->is_running(), "listen");
}

TestHttpsServer::~TestHttpsServer() {
  // stop() makes listen_after_bind() return, which ends the thread; joining first would wait
  // forever.
  server_->stop();
  thread_.join();
}

void TestHttpsServer::SetHandler(Handler handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

std::string TestHttpsServer::BaseUrl() const { return "https://127.0.0.1:" + std::to_string(port_) + "/quillmar/"; }

std::vector<ReceivedRequest> TestHttpsServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

// Records the request before the handler runs, so it is listed even if the handler fails. The
// handler is copied under the lock and called outside it: it may call SetHandler() or Requests()
// without a deadlock, and a slow one does not hold up other requests.
void TestHttpsServer::Serve(const httplib::Request& request, httplib::Response& response) {
  Handler handler;
  {
    std::lock_guard lock(mutex_);
    std::string path = request.path;
    std::string query;
    // Rebuilds the query from the parsed parameters: a=1 and b=2 become "?a=1&b=2". The values are
    // the decoded ones, not the raw text of the URL.
    for (const auto& [key, value] : request.params) query += (query.empty() ? "?" : "&") + key + "=" + value;
    requests_.push_back({request.method, path + query, request.get_header_value("Content-Type"), request.body});
    handler = handler_;
  }
  if (handler) {
    handler(request, response);
  } else {
    response.status = 404;
  }
}

SilentServer::SilentServer() {
  socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  Check(socket_ >= 0, "socket");
  const sockaddr_in address = Loopback(0);
  Check(::bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0, "bind");
  // Without an accept() the connections wait in the kernel's queue, so a client gets connected and
  // then waits for a TLS answer that does not come.
  Check(::listen(socket_, 8) == 0, "listen");
  port_ = BoundPort(socket_);
}

SilentServer::~SilentServer() { ::close(socket_); }

std::string SilentServer::BaseUrl() const { return "https://127.0.0.1:" + std::to_string(port_) + "/quillmar/"; }

// Lets the kernel pick a free port by binding port 0, reads the number while the socket still
// holds it, then closes the socket without having listened.
int UnusedPort() {
  const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  Check(probe >= 0, "socket");
  const sockaddr_in address = Loopback(0);
  Check(::bind(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0, "bind");
  const int port = BoundPort(probe);
  ::close(probe);
  return port;
}

}  // namespace quillmar::testing
