#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class SSLServer;
struct Request;
struct Response;
}  // namespace httplib

namespace quillmar::testing {

// A request as the test server received it.
struct ReceivedRequest {
  std::string method;
  std::string path;  // with the query
  std::string content_type;
  std::string body;
};

// An HTTPS server on 127.0.0.1 with a self-signed certificate made for it
// (valid for 127.0.0.1 and localhost), answering every request through a
// handler the test sets.
class TestHttpsServer {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  explicit TestHttpsServer(const std::filesystem::path& work_dir);
  ~TestHttpsServer();

  void SetHandler(Handler handler);
  // "https://127.0.0.1:PORT/quillmar/"
  std::string BaseUrl() const;
  // The PEM file of the server's certificate, to pin.
  const std::filesystem::path& CertificateFile() const { return certificate_file_; }
  std::vector<ReceivedRequest> Requests() const;

 private:
  void Serve(const httplib::Request& request, httplib::Response& response);

  struct Keys;
  std::unique_ptr<Keys> keys_;
  std::filesystem::path certificate_file_;
  std::unique_ptr<httplib::SSLServer> server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  Handler handler_;
  std::vector<ReceivedRequest> requests_;
};

// A TCP port on 127.0.0.1 that takes connections (the kernel completes
// them) but never says a word.
class SilentServer {
 public:
  SilentServer();
  ~SilentServer();
  std::string BaseUrl() const;

 private:
  int socket_ = -1;
  int port_ = 0;
};

// A port on 127.0.0.1 where nothing listens.
int UnusedPort();

}  // namespace quillmar::testing
