/*
 * Turns a handler's reply into a libmicrohttpd response, choosing the form of the body by what the
 * client accepts. A shared answer is stored as gzip, so it is sent as it is or inflated while it
 * goes out; another body is owned by the response and compressed first if it is large enough. Each
 * body lives in a heap object that the response's free callback deletes, since sending goes on
 * after MakeResponse has returned. The caller has to release the response it gets.
 */
#include "server/http_answers.h"

#include <microhttpd.h>

#include <charconv>
#include <string_view>

#include "server/gzip.h"

namespace quillmar::server {
namespace {

// Answers this large go compressed to a client that takes gzip.
constexpr size_t kCompressFrom = 1024;

// Bodies of answers. The library holds the response until it is sent and
// calls the free callback after.
MHD_Response* OwnBody(std::string text) {
  // Moved to the heap before data() is taken: a short string keeps its characters inside the
  // object, so the pointer must come from the one that stays.
  auto* body = new std::string(std::move(text));
  MHD_Response* response = MHD_create_response_from_buffer_with_free_callback_cls(
      body->size(), body->data(), [](void* owned) { delete static_cast<std::string*>(owned); }, body);
  // Without a response there is no free callback to run, so the body is deleted here.
  if (response == nullptr) delete body;
  return response;
}

// The kept answer itself, as it is: no copy per request.
MHD_Response* SharedBody(std::shared_ptr<const SharedAnswer> answer) {
  // This extra reference keeps the answer alive until the response is gone, even if its other
  // holders drop it.
  auto* held = new std::shared_ptr<const SharedAnswer>(std::move(answer));
  MHD_Response* response = MHD_create_response_from_buffer_with_free_callback_cls(
      (*held)->gzip.size(), const_cast<char*>((*held)->gzip.data()),
      [](void* owned) { delete static_cast<std::shared_ptr<const SharedAnswer>*>(owned); }, held);
  if (response == nullptr) delete held;
  return response;
}

// The kept answer decompressed as it is sent, a buffer at a time, for a
// client that does not take gzip.
struct Inflating {
  // Must stay declared before the reader, which views its gzip text: members are built in this
  // order and destroyed in reverse.
  std::shared_ptr<const SharedAnswer> answer;
  GzipReader reader;
  explicit Inflating(std::shared_ptr<const SharedAnswer> kept) : answer(std::move(kept)), reader(answer->gzip) {}
};

MHD_Response* InflatedBody(std::shared_ptr<const SharedAnswer> answer) {
  // Read before the move below empties the pointer.
  const uint64_t size = answer->plain_size;
  auto* inflating = new Inflating(std::move(answer));
  MHD_Response* response = MHD_create_response_from_callback(
      size, kConnectionMemory / 2,
      [](void* state, uint64_t, char* out, size_t room) -> ssize_t {
        // An exception must not pass through the C library that calls this. The library stops
        // asking once `size` bytes are out, so a Read of 0 means the text ended early; returning 0
        // would tell the library to try again.
        try {
          const size_t got = static_cast<Inflating*>(state)->reader.Read(out, room);
          return got > 0 ? static_cast<ssize_t>(got) : MHD_CONTENT_READER_END_WITH_ERROR;
        } catch (const std::exception&) {
          return MHD_CONTENT_READER_END_WITH_ERROR;
        }
      },
      inflating, [](void* state) { delete static_cast<Inflating*>(state); });
  if (response == nullptr) delete inflating;
  return response;
}

}  // namespace

// The first gzip or x-gzip entry decides. "br, gzip;q=0.5" skips br, reads 0.5 and gives true;
// "gzip;q=0" gives false, and so does a lone "*".
bool AcceptsGzip(const char* header) {
  if (header == nullptr) return false;
  std::string_view rest(header);
  while (!rest.empty()) {
    const size_t comma = rest.find(',');
    std::string_view coding = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    const size_t semicolon = coding.find(';');
    std::string_view parameters = semicolon == std::string_view::npos ? std::string_view() : coding.substr(semicolon);
    coding = coding.substr(0, semicolon);
    while (!coding.empty() && coding.front() == ' ') coding.remove_prefix(1);
    while (!coding.empty() && coding.back() == ' ') coding.remove_suffix(1);
    if (coding != "gzip" && coding != "x-gzip") continue;
    const size_t weight = parameters.find("q=");
    if (weight == std::string_view::npos) return true;
    double q = 1;
    // A weight that is not a number leaves q at 1, which accepts gzip.
    std::from_chars(parameters.data() + weight + 2, parameters.data() + parameters.size(), q);
    return q > 0;
  }
  return false;
}

MHD_Response* MakeResponse(Reply reply, bool accepts_gzip) {
  // A shared answer counts whatever its size, because its gzip form already exists.
  const bool compressible = reply.shared || reply.body.size() >= kCompressFrom;
  const bool compressed = compressible && accepts_gzip;
  MHD_Response* response = nullptr;
  if (reply.shared && compressed) {
    response = SharedBody(std::move(reply.shared));
  } else if (reply.shared) {
    response = InflatedBody(std::move(reply.shared));
  } else {
    response = OwnBody(compressed ? Gzip(reply.body) : std::move(reply.body));
  }
  if (response == nullptr) return nullptr;
  MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, reply.content_type.c_str());
  // Sent with the plain form too, so that a cache does not give one client's encoding to another
  // that cannot read it.
  if (compressible) MHD_add_response_header(response, MHD_HTTP_HEADER_VARY, MHD_HTTP_HEADER_ACCEPT_ENCODING);
  if (compressed) MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_ENCODING, "gzip");
  return response;
}

}  // namespace quillmar::server
