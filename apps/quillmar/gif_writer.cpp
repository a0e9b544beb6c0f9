/*
 * Collects pictures as frames of 8-bit colour indices and writes them with giflib as one looping
 * GIF. The first picture added fixes the palette for the whole animation, and later ones are
 * mapped to its nearest colours. From the second frame on, pixels that kept their index are stored
 * as transparent, so a frame holds just its differences from the one before. Frames stay in memory
 * until Write, which needs at least one and doesn't change them.
 */
#include "quillmar/gif_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <gif_lib.h>

#include <limits>
#include <stdexcept>

namespace quillmar::cli {
namespace {
// Reserved: the palette search stops at 254, so no picture colour can be taken for transparent.
constexpr uint8_t kTransparent = 255;
}

// The cache has one entry for each cell of 5 bits per channel, with -1 for a cell not yet
// searched. Its entries stay right because the palette is made once.
GifWriter::GifWriter(int width, int height, int delay_centiseconds)
    : width_(width), height_(height), delay_(delay_centiseconds), nearest_cache_(32 * 32 * 32, -1) {}

void GifWriter::MakePalette(const Image& picture) {
  const size_t n = static_cast<size_t>(width_) * static_cast<size_t>(height_);
  std::vector<GifByteType> r(n), g(n), b(n), out(n);
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      const Pixel p = picture.At(x, y);
      const size_t i = static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x);
      r[i] = p.r;
      g[i] = p.g;
      b[i] = p.b;
    }
  }
  // Passed in as the most colours wanted and changed by the call to the number found; 255 leaves
  // the last index free.
  int size = 255;
  std::vector<GifColorType> colours(256);
  if (GifQuantizeBuffer(static_cast<unsigned>(width_), static_cast<unsigned>(height_), &size, r.data(), g.data(),
                        b.data(), out.data(), colours.data()) == GIF_ERROR) {
    throw std::runtime_error("the picture's colours cannot be reduced");
  }
  palette_.assign(256 * 3, 0);
  for (int i = 0; i < size && i < 255; ++i) {
    palette_[static_cast<size_t>(i) * 3] = colours[static_cast<size_t>(i)].Red;
    palette_[static_cast<size_t>(i) * 3 + 1] = colours[static_cast<size_t>(i)].Green;
    palette_[static_cast<size_t>(i) * 3 + 2] = colours[static_cast<size_t>(i)].Blue;
  }
  // Unused entries repeat the first colour so the nearest search ignores them.
  for (int i = size; i < 255; ++i) {
    for (int c = 0; c < 3; ++c) palette_[static_cast<size_t>(i) * 3 + static_cast<size_t>(c)] = palette_[static_cast<size_t>(c)];
  }
}

uint8_t GifWriter::Nearest(uint8_t r, uint8_t g, uint8_t b) {
  // Colour (200, 100, 50) falls in cell 25 * 1024 + 12 * 32 + 6 = 25990, and the search then uses
  // its centre, (204, 100, 52).
  const size_t cell = static_cast<size_t>(r >> 3) * 1024 + static_cast<size_t>(g >> 3) * 32 + static_cast<size_t>(b >> 3);
  if (nearest_cache_[cell] >= 0) return static_cast<uint8_t>(nearest_cache_[cell]);
  // The cell's centre stands for every colour in it.
  const int cr = (r & 0xf8) + 4, cg = (g & 0xf8) + 4, cb = (b & 0xf8) + 4;
  int best = 0;
  int best_distance = std::numeric_limits<int>::max();
  for (int i = 0; i < 255; ++i) {
    const int dr = palette_[static_cast<size_t>(i) * 3] - cr;
    const int dg = palette_[static_cast<size_t>(i) * 3 + 1] - cg;
    const int db = palette_[static_cast<size_t>(i) * 3 + 2] - cb;
    // Differences in green weigh most and in blue least, roughly as the eye sees them: 10 off in
    // green alone gives 400, in blue alone 200.
    const int d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
    // A tie keeps the lower index, so the repeats of the first colour never win.
    if (d < best_distance) {
      best_distance = d;
      best = i;
    }
  }
  nearest_cache_[cell] = static_cast<int16_t>(best);
  return static_cast<uint8_t>(best);
}

void GifWriter::Add(const Image& picture) {
  // Checked before anything is changed, so a refused picture leaves the animation as it was.
  if (picture.width() != width_ || picture.height() != height_) {
    throw std::invalid_argument("every frame of an animation has its size");
  }
  if (palette_.empty()) MakePalette(picture);
  const size_t n = static_cast<size_t>(width_) * static_cast<size_t>(height_);
  std::vector<uint8_t> indices(n);
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      const Pixel p = picture.At(x, y);
      indices[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)] = Nearest(p.r, p.g, p.b);
    }
  }
  // The full indices are kept apart from the stored ones for the next comparison. A pixel that is
  // 7 in three frames is stored as 7, 255, 255; compared with the stored 255, the third would be
  // written as 7 again.
  std::vector<uint8_t> stored = indices;
  if (!previous_.empty()) {
    for (size_t i = 0; i < n; ++i) {
      if (indices[i] == previous_[i]) stored[i] = kTransparent;
    }
  }
  previous_ = std::move(indices);
  frames_.push_back(std::move(stored));
}

bool GifWriter::Write(const std::filesystem::path& path, std::string* error) const {
  const auto fail = [&](const std::string& why) {
    if (error != nullptr) *error = path.string() + ": " + why;
    return false;
  };
  // Also guards the palette, which is empty until the first Add and is read in full below.
  if (frames_.empty()) return fail("an animation needs a frame");
  // A picture to share: readable as the user's umask lets any new file be
  // (the library's own opening makes it the owner's alone).
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return fail(std::strerror(errno));
  int code = 0;
  GifFileType* gif = EGifOpenFileHandle(fd, &code);
  if (gif == nullptr) {
    ::close(fd);
    return fail(GifErrorString(code));
  }
  bool ok = true;
  std::vector<GifColorType> colours(256);
  for (size_t i = 0; i < 256; ++i) colours[i] = {palette_[i * 3], palette_[i * 3 + 1], palette_[i * 3 + 2]};
  ColorMapObject* map = GifMakeMapObject(256, colours.data());
  // Extensions need the GIF89 format, and the version must be set before the screen description,
  // which writes the file's header.
  EGifSetGifVersion(gif, true);
  ok = EGifPutScreenDesc(gif, width_, height_, 8, 0, map) != GIF_ERROR;
  // The application extension that makes viewers loop the animation.
  if (ok) {
    static const char kNetscape[] = "NETSCAPE2.0";
    // The last two bytes are the repeat count, where 0 means without end.
    const unsigned char loop[3] = {1, 0, 0};
    ok = EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) != GIF_ERROR &&
         EGifPutExtensionBlock(gif, 11, kNetscape) != GIF_ERROR &&
         EGifPutExtensionBlock(gif, 3, loop) != GIF_ERROR && EGifPutExtensionTrailer(gif) != GIF_ERROR;
  }
  for (size_t f = 0; ok && f < frames_.size(); ++f) {
    GraphicsControlBlock control{};
    // Each frame stays on the screen under the next one, which is what lets transparent pixels
    // show the earlier picture.
    control.DisposalMode = DISPOSE_DO_NOT;
    control.DelayTime = delay_;
    // The first frame has nothing beneath it and is stored whole.
    control.TransparentColor = f == 0 ? NO_TRANSPARENT_COLOR : kTransparent;
    GifByteType extension[4];
    const size_t length = EGifGCBToExtension(&control, extension);
    ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) != GIF_ERROR &&
         EGifPutImageDesc(gif, 0, 0, width_, height_, false, nullptr) != GIF_ERROR;
    for (int y = 0; ok && y < height_; ++y) {
      // EGifPutLine takes a pointer to writable pixels, while the frames are const in this method.
      auto* row = const_cast<GifPixelType*>(frames_[f].data() + static_cast<size_t>(y) * static_cast<size_t>(width_));
      ok = EGifPutLine(gif, row, width_) != GIF_ERROR;
    }
  }
  // Read before closing, which frees gif.
  const int write_error = gif->Error;
  GifFreeMapObject(map);
  int close_code = 0;
  // Closing also finishes the file, so its failure counts as well, but an earlier write error is
  // the one reported.
  if (EGifCloseFile(gif, &close_code) == GIF_ERROR && ok) return fail(GifErrorString(close_code));
  if (!ok) return fail(GifErrorString(write_error));
  return true;
}

}  // namespace quillmar::cli
