#pragma once

// An animated GIF file read back as a viewer shows it: each frame drawn over
// the one before (no frame is disposed of), its transparent pixels keeping
// what was there. The tests that link it link giflib.

#include <gif_lib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "engine/render/image.h"

namespace quillmar::testing {

struct GifFrames {
  std::string version;  // "GIF89a"
  int width = 0, height = 0;
  bool loops = false;  // the application extension that makes viewers loop it
  std::vector<Image> frames;
  std::vector<int> delays;         // centiseconds
  std::vector<int> stored_pixels;  // per frame, the pixels not transparent
};

inline std::optional<GifFrames> ReadGifFrames(const std::filesystem::path& path,
                                              std::string* error = nullptr) {
  const auto fail = [&](const std::string& why) -> std::optional<GifFrames> {
    if (error != nullptr) *error = path.string() + ": " + why;
    return std::nullopt;
  };
  GifFrames read;
  {
    std::ifstream in(path, std::ios::binary);
    char header[6] = {};
    in.read(header, sizeof header);
    read.version.assign(header, static_cast<size_t>(in.gcount()));
  }
  int code = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &code);
  if (gif == nullptr) return fail(GifErrorString(code));
  if (DGifSlurp(gif) != GIF_OK) {
    const std::string why = GifErrorString(gif->Error);
    DGifCloseFile(gif, &code);
    return fail(why);
  }
  read.width = gif->SWidth;
  read.height = gif->SHeight;
  Image canvas(read.width, read.height, PixelFormat::Rgb8);
  for (int f = 0; f < gif->ImageCount; ++f) {
    const SavedImage& image = gif->SavedImages[f];
    for (int e = 0; e + 1 < image.ExtensionBlockCount; ++e) {
      const ExtensionBlock& block = image.ExtensionBlocks[e];
      const ExtensionBlock& data = image.ExtensionBlocks[e + 1];
      read.loops |= block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
                    std::memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0 && data.ByteCount == 3 &&
                    data.Bytes[0] == 1;
    }
    GraphicsControlBlock control{};
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(gif, f, &control);
    const ColorMapObject* map =
        image.ImageDesc.ColorMap != nullptr ? image.ImageDesc.ColorMap : gif->SColorMap;
    int stored = 0;
    for (int y = 0; y < image.ImageDesc.Height; ++y) {
      for (int x = 0; x < image.ImageDesc.Width; ++x) {
        const int index = image.RasterBits[y * image.ImageDesc.Width + x];
        if (index == control.TransparentColor) continue;
        ++stored;
        const GifColorType colour = map->Colors[index];
        canvas.Set(image.ImageDesc.Left + x, image.ImageDesc.Top + y,
                   {colour.Red, colour.Green, colour.Blue, 255});
      }
    }
    read.frames.push_back(canvas);
    read.delays.push_back(control.DelayTime);
    read.stored_pixels.push_back(stored);
  }
  DGifCloseFile(gif, &code);
  return read;
}

// The mean difference of two pictures of one size, per channel of a pixel.
inline double MeanChannelDifference(const Image& a, const Image& b) {
  double total = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const Pixel p = a.At(x, y), q = b.At(x, y);
      total += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b);
    }
  }
  return total / (3.0 * a.width() * a.height());
}

}  // namespace quillmar::testing
