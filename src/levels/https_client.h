#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>

namespace quillmar {

struct HttpsOptions {
  std::filesystem::path pinned_certificate;  // empty: the system's authorities
  std::chrono::milliseconds connect_timeout{10'000};
  std::chrono::milliseconds request_timeout{30'000};
  size_t max_answer_bytes = size_t{24} << 20;  // decoded: gzip answers are asked for
};

struct HttpsAnswer {
  bool ok = false;  // a 2xx answer arrived whole
  long status = 0;
  std::string body;
  std::string error;  // why not ok
};

// Call once on the main thread before any request thread starts.
void InitHttpsOnce();

// Blocking requests over HTTPS only, certificates always verified, no
// redirect followed (a 3xx answer is a failure). A POST body is sent as JSON
// in UTF-8.
HttpsAnswer HttpsGet(const std::string& url, const HttpsOptions& options);
HttpsAnswer HttpsPostJson(const std::string& url, const std::string& json_body, const HttpsOptions& options);

}  // namespace quillmar
