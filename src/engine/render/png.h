#pragma once

// PNG encoding and decoding of images (libpng).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/render/image.h"

namespace quillmar {

// The PNG file of an image, in its own channel layout.
std::vector<uint8_t> EncodePng(const Image& image);
// False, with `error` set, when the file cannot be written.
bool WritePng(const Image& image, const std::filesystem::path& path, std::string* error = nullptr);

// The picture of a PNG file, as RGBA or RGB; none (with `error`) when the
// bytes are not a PNG that libpng can read.
std::optional<Image> DecodePng(const std::vector<uint8_t>& bytes, PixelFormat format,
                               std::string* error = nullptr);
std::optional<Image> ReadPng(const std::filesystem::path& path, PixelFormat format,
                             std::string* error = nullptr);

}  // namespace quillmar
