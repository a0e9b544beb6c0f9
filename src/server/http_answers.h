#pragma once

#include "server/request_handlers.h"

struct MHD_Response;

namespace quillmar::server {

// What the connection's buffer holds at once (MHD's default): the
// request's headers, and the pieces an answer is written in.
inline constexpr size_t kConnectionMemory = 32 * 1024;

// "gzip" among the codings of an Accept-Encoding header, and not refused
// with a weight of 0.
bool AcceptsGzip(const char* header);

// The library's response of a reply, its body gzip-encoded for a client
// that takes it (a shared store update answer as it is kept, other answers
// of 1 KiB or more compressed now) and its headers set; none when the
// library cannot make one.
MHD_Response* MakeResponse(Reply reply, bool accepts_gzip);

}  // namespace quillmar::server
