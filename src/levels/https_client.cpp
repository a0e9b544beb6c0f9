/*
 * Makes blocking requests with libcurl, using a fresh handle for each. HttpsGet and HttpsPostJson
 * both go through Perform, which sets the options, runs the transfer and sorts the outcome into
 * one HttpsAnswer. Collect gathers the body during the transfer and enforces the size limit
 * through the Download that Perform keeps on its stack. Failures come back as text in the answer,
 * with the body left empty.
 */
#include "levels/https_client.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace quillmar {
namespace {

struct Download {
  std::string body;
  size_t limit = 0;
  bool too_big = false;
};

// Returning fewer bytes than were offered makes libcurl fail the transfer with a general write
// error, so too_big records the real cause for Perform. With a limit of 10 and 8 bytes held, a
// chunk of 3 is refused whole.
size_t Collect(char* data, size_t size, size_t count, void* user) {
  auto& download = *static_cast<Download*>(user);
  const size_t bytes = size * count;
  if (download.body.size() + bytes > download.limit) {
    download.too_big = true;
    return 0;  // aborts the transfer
  }
  download.body.append(data, bytes);
  return bytes;
}

// One deleter serves both pointer types; the overload picks the matching libcurl release call.
struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

HttpsAnswer Perform(const std::string& url, const std::string* json_body, const HttpsOptions& options) {
  HttpsAnswer answer;
  InitHttpsOnce();
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) {
    answer.error = "cannot start a request";
    return answer;
  }
  CURL* handle = curl.get();
  Download download;
  download.limit = options.max_answer_bytes;
  char error_text[CURL_ERROR_SIZE] = "";
  std::unique_ptr<curl_slist, CurlDeleter> headers;

  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
  // A redirect is answered as the failure it is: the level server has no
  // reason to send one, and following it would hand the body (the device's
  // identity) to whatever address it names.
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(handle, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  // The two checks differ: the first verifies the certificate chain, the second that the
  // certificate was issued for the host in the URL.
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options.pinned_certificate.empty()) {
    // The pinned certificate is the only authority: no system store.
    curl_easy_setopt(handle, CURLOPT_CAINFO, options.pinned_certificate.c_str());
    curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
  }
  // Keeps libcurl from using signals for timeouts, which is unsafe when requests run on several
  // threads.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_timeout.count()));
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(options.request_timeout.count()));
  // Stops early when the server announces a larger size; Collect covers answers with no announced
  // size and those that grow on decoding.
  curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.max_answer_bytes));
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &download);
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(handle, CURLOPT_USERAGENT, "Quillmar/1.2.0q");
  // A store update is JSON that gzip shrinks tenfold. The write callback
  // sees the decoded bytes, so the answer limit is on what the game holds.
  curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "gzip");
  if (json_body != nullptr) {
    headers.reset(curl_slist_append(nullptr, "Content-Type: application/json; charset=utf-8"));
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(json_body->size()));
    // libcurl keeps this pointer without copying the text, so the string must live until the
    // transfer ends. Setting it also turns the request into a POST.
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, json_body->c_str());
  }

  const CURLcode result = curl_easy_perform(handle);
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &answer.status);
  // The size test comes first because an abort by Collect would otherwise be reported as a plain
  // write error.
  if (download.too_big || result == CURLE_FILESIZE_EXCEEDED) {
    answer.error = "the answer is larger than " + std::to_string(options.max_answer_bytes) + " bytes";
  } else if (result != CURLE_OK) {
    answer.error = error_text[0] != '\0' ? error_text : curl_easy_strerror(result);
  } else if (answer.status < 200 || answer.status > 299) {
    answer.error = "HTTP status " + std::to_string(answer.status);
  } else {
    answer.ok = true;
    answer.body = std::move(download.body);
  }
  return answer;
}

}  // namespace

void InitHttpsOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

HttpsAnswer HttpsGet(const std::string& url, const HttpsOptions& options) {
  return Perform(url, nullptr, options);
}

HttpsAnswer HttpsPostJson(const std::string& url, const std::string& json_body, const HttpsOptions& options) {
  return Perform(url, &json_body, options);
}

}  // namespace quillmar
