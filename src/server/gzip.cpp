/*
 * Compresses and decompresses gzip text through zlib streams. A writer gathers its output in
 * compressed_ over its Write calls; Finish, called once and last, completes the stream and hands
 * the string over. A reader keeps only a view of its input and inflates as much as a Read has room
 * for. Gzip and Gunzip do the same for a whole text in one call.
 */
#include "server/gzip.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>

namespace quillmar::server {
namespace {

// zlib's window bits plus 16: a gzip header and trailer, not zlib's own.
constexpr int kGzipWindow = 15 + 16;
constexpr size_t kPiece = 64 * 1024;

}  // namespace

// zlib's internal state points back to its z_stream, so the struct sits on the heap and must stay
// at one address.
struct GzipWriter::Stream {
  z_stream z{};
};

GzipWriter::GzipWriter() : stream_(std::make_unique<Stream>()) {
  if (deflateInit2(&stream_->z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindow, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("gzip: cannot start a stream");
  }
}

GzipWriter::~GzipWriter() { deflateEnd(&stream_->z); }

void GzipWriter::Deflate(std::string_view plain, int flush) {
  z_stream& z = stream_->z;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
  z.avail_in = static_cast<uInt>(plain.size());
  int result = Z_OK;
  // A full piece may mean that zlib holds more output, so the loop goes on until room is left
  // over: 100 KiB of output takes one piece of 64 KiB and one of 36. With Z_FINISH it must also
  // reach Z_STREAM_END, or the gzip trailer could be missing.
  do {
    const size_t used = compressed_.size();
    compressed_.resize(used + kPiece);
    z.next_out = reinterpret_cast<Bytef*>(compressed_.data() + used);
    z.avail_out = static_cast<uInt>(kPiece);
    result = deflate(&z, flush);
    compressed_.resize(used + kPiece - z.avail_out);
    // Z_BUF_ERROR passes, as it only says that there was nothing to do, for example after output
    // that filled the last piece exactly.
    if (result == Z_STREAM_ERROR) throw std::runtime_error("gzip: the stream failed");
  } while (z.avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END));
}

void GzipWriter::Write(std::string_view plain) {
  plain_size_ += plain.size();
  // zlib counts in 32 bits: a long text goes in pieces.
  while (!plain.empty()) {
    const std::string_view piece = plain.substr(0, size_t{1} << 30);
    Deflate(piece, Z_NO_FLUSH);
    plain.remove_prefix(piece.size());
  }
}

std::string GzipWriter::Finish() {
  Deflate({}, Z_FINISH);
  compressed_.shrink_to_fit();
  return std::move(compressed_);
}

std::string Gzip(std::string_view plain) {
  GzipWriter writer;
  writer.Write(plain);
  return writer.Finish();
}

struct GzipReader::Stream {
  z_stream z{};
};

GzipReader::GzipReader(std::string_view compressed) : stream_(std::make_unique<Stream>()) {
  if (inflateInit2(&stream_->z, kGzipWindow) != Z_OK) throw std::runtime_error("gzip: cannot start a stream");
  stream_->z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  stream_->z.avail_in = static_cast<uInt>(compressed.size());
}

GzipReader::~GzipReader() { inflateEnd(&stream_->z); }

size_t GzipReader::Read(char* out, size_t size) {
  if (ended_ || size == 0) return 0;
  z_stream& z = stream_->z;
  z.next_out = reinterpret_cast<Bytef*>(out);
  // Capped at 1 GiB to fit zlib's 32-bit count, so a caller may get less than it asked for before
  // the end.
  z.avail_out = static_cast<uInt>(std::min<size_t>(size, size_t{1} << 30));
  const uInt asked = z.avail_out;
  // A header alone gives no plain byte: go on until one comes or the end.
  while (z.avail_out == asked && !ended_) {
    const int result = inflate(&z, Z_NO_FLUSH);
    if (result == Z_STREAM_END) {
      ended_ = true;
    } else if (result != Z_OK) {
      // Input cut off before its trailer ends here too: inflate then reports Z_BUF_ERROR.
      throw std::runtime_error("gzip: the compressed text is damaged");
    }
  }
  return asked - z.avail_out;
}

std::string Gunzip(std::string_view compressed) {
  GzipReader reader(compressed);
  std::string plain;
  char piece[kPiece];
  while (const size_t got = reader.Read(piece, sizeof piece)) plain.append(piece, got);
  return plain;
}

}  // namespace quillmar::server
