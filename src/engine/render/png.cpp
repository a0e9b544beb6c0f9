/*
 * Converts between Image and PNG bytes through libpng's simplified API, in memory. WritePng and
 * ReadPng add only the file access around EncodePng and DecodePng. Failures come back as an empty
 * result or false, with a message stored if the caller passed a string for it.
 */
#include "engine/render/png.h"

#include <png.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace quillmar {
namespace {

// Formats other than Rgba8 are treated as RGB, so a new pixel format needs a case here.
png_uint_32 PngFormat(PixelFormat format) {
  return format == PixelFormat::Rgba8 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
}

void SetError(std::string* error, std::string message) {
  if (error != nullptr) *error = std::move(message);
}

}  // namespace

std::vector<uint8_t> EncodePng(const Image& image) {
  png_image header;
  std::memset(&header, 0, sizeof header);
  // libpng refuses a png_image whose version is not set, so this comes before the first call on
  // it.
  header.version = PNG_IMAGE_VERSION;
  header.width = static_cast<png_uint_32>(image.width());
  header.height = static_cast<png_uint_32>(image.height());
  header.format = PngFormat(image.format());
  png_alloc_size_t size = 0;
  // With a null buffer libpng only computes the size needed; the second call fills a buffer of
  // that size. The row stride of 0 means rows are tightly packed.
  if (!png_image_write_to_memory(&header, nullptr, &size, 0, image.bytes().data(), 0, nullptr)) {
    return {};
  }
  std::vector<uint8_t> bytes(size);
  if (!png_image_write_to_memory(&header, bytes.data(), &size, 0, image.bytes().data(), 0,
                                 nullptr)) {
    return {};
  }
  // The second call sets size to the bytes actually written.
  bytes.resize(size);
  return bytes;
}

bool WritePng(const Image& image, const std::filesystem::path& path, std::string* error) {
  const std::vector<uint8_t> bytes = EncodePng(image);
  if (bytes.empty()) {
    SetError(error, "cannot encode a " + std::to_string(image.width()) + "x" +
                        std::to_string(image.height()) + " picture as PNG");
    return false;
  }
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffered bytes, so the check has to come after it to notice a write that
  // fails late, such as on a full disk.
  file.close();
  if (!file) {
    SetError(error, "cannot write \"" + path.string() + "\"");
    return false;
  }
  return true;
}

std::optional<Image> DecodePng(const std::vector<uint8_t>& bytes, PixelFormat format,
                               std::string* error) {
  png_image header;
  std::memset(&header, 0, sizeof header);
  header.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&header, bytes.data(), bytes.size())) {
    SetError(error, std::string("not a PNG picture: ") + header.message);
    return std::nullopt;
  }
  // The limit is 268435456 pixels, so 16384 x 16384 still passes. It is checked before the image
  // is allocated, and in 64 bits so that the product cannot wrap.
  if (static_cast<uint64_t>(header.width) * header.height > (uint64_t{1} << 28)) {
    SetError(error, "PNG picture too large");
    png_image_free(&header);
    return std::nullopt;
  }
  // Set between the header read and the pixel read, this makes libpng convert whatever the file
  // holds to the caller's layout.
  header.format = PngFormat(format);
  Image image(static_cast<int>(header.width), static_cast<int>(header.height), format);
  if (!png_image_finish_read(&header, nullptr, image.bytes().data(), 0, nullptr)) {
    SetError(error, std::string("damaged PNG picture: ") + header.message);
    png_image_free(&header);
    return std::nullopt;
  }
  return image;
}

std::optional<Image> ReadPng(const std::filesystem::path& path, PixelFormat format,
                             std::string* error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    SetError(error, "cannot read \"" + path.string() + "\"");
    return std::nullopt;
  }
  // The extra parentheses keep this from being parsed as a function declaration.
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                   std::istreambuf_iterator<char>());
  return DecodePng(bytes, format, error);
}

}  // namespace quillmar
