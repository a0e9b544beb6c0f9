#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace quillmar::server {

// gzip (the HTTP content encoding) through zlib, a piece at a time, so a
// large answer is never held whole in both forms.
class GzipWriter {
 public:
  GzipWriter();
  ~GzipWriter();
  GzipWriter(const GzipWriter&) = delete;
  GzipWriter& operator=(const GzipWriter&) = delete;

  void Write(std::string_view plain);
  // Ends the stream and gives everything compressed.
  std::string Finish();
  size_t plain_size() const { return plain_size_; }

 private:
  void Deflate(std::string_view plain, int flush);

  struct Stream;
  std::unique_ptr<Stream> stream_;
  std::string compressed_;
  size_t plain_size_ = 0;
};

std::string Gzip(std::string_view plain);

// The plain text of a gzip text, a piece at a time: for the clients that do
// not take an answer compressed.
class GzipReader {
 public:
  // `compressed` must outlive the reader.
  explicit GzipReader(std::string_view compressed);
  ~GzipReader();
  GzipReader(const GzipReader&) = delete;
  GzipReader& operator=(const GzipReader&) = delete;

  // Up to `size` plain bytes into `out`; 0 at the end. Throws
  // std::runtime_error when the text is not gzip.
  size_t Read(char* out, size_t size);

 private:
  struct Stream;
  std::unique_ptr<Stream> stream_;
  bool ended_ = false;
};

std::string Gunzip(std::string_view compressed);

}  // namespace quillmar::server
