/*
 * Collects an animation's frames in memory and encodes them as a GIF in one go. Add reduces each
 * picture to 15-bit colour cells, counts its exact colours and keeps the cells deflated. Write can
 * choose the shared palette only once every frame is counted, so it then inflates the frames one
 * by one, turns cells into palette indices and stores only the pixels that changed since the frame
 * before.
 */
#include "engine/render/gif_writer.h"

#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace quillmar {
namespace {
// Palette entries 0 to 254 are colours; this one is "unchanged".
constexpr uint8_t kTransparent = 255;
// Passed as the palette's upper limit, so the highest colour index is 254 and no real colour can
// collide with kTransparent.
constexpr int kColours = 255;
}  // namespace

GifWriter::GifWriter(int width, int height, int delay_centiseconds)
    : width_(width), height_(height), delay_(delay_centiseconds) {}

void GifWriter::Add(const Image& picture, int delay_centiseconds) {
  if (picture.width() != width_ || picture.height() != height_) {
    throw std::invalid_argument("every frame of an animation has its size");
  }
  std::vector<uint16_t> cells(static_cast<size_t>(width_) * static_cast<size_t>(height_));
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      const Pixel p = picture.At(x, y);
      counts_.Count(p.r, p.g, p.b);
      cells[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)] =
          ColourCell(p.r, p.g, p.b);
    }
  }
  // Deflated, minutes of frames fit in memory: a rendered picture is mostly
  // even surfaces.
  const uLong size = static_cast<uLong>(cells.size() * sizeof(uint16_t));
  Frame frame;
  frame.delay = delay_centiseconds;
  // Room for the worst case, which is larger than the input, so compress2 cannot run out of space.
  frame.cells.resize(compressBound(size));
  uLongf deflated = static_cast<uLongf>(frame.cells.size());
  // The length goes in as the buffer's capacity and comes back as the bytes used; level 1 favours
  // speed over size.
  if (compress2(frame.cells.data(), &deflated, reinterpret_cast<const Bytef*>(cells.data()), size,
                1) != Z_OK) {
    throw std::runtime_error("a frame of the animation cannot be kept");
  }
  frame.cells.resize(deflated);
  // Shrinking the size alone would keep the worst-case allocation for as long as the frame is
  // held.
  frame.cells.shrink_to_fit();
  frames_.push_back(std::move(frame));
}

bool GifWriter::Inflate(const Frame& frame, std::vector<uint16_t>& cells) const {
  cells.resize(static_cast<size_t>(width_) * static_cast<size_t>(height_));
  uLongf size = static_cast<uLongf>(cells.size() * sizeof(uint16_t));
  // A frame counts as restored only if it fills the whole picture; a shorter result is refused
  // even when zlib reports success.
  return uncompress(reinterpret_cast<Bytef*>(cells.data()), &size, frame.cells.data(),
                    static_cast<uLong>(frame.cells.size())) == Z_OK &&
         size == cells.size() * sizeof(uint16_t);
}

bool GifWriter::Write(const std::filesystem::path& path, std::string* error) const {
  const auto fail = [&](const std::string& why) {
    if (error != nullptr) *error = path.string() + ": " + why;
    return false;
  };
  // Checked before the file is opened, because opening truncates whatever is already at the path.
  if (frames_.empty()) return fail("an animation needs a frame");
  // The palette of every frame's colours; entries past its colours stay black.
  const std::vector<PaletteColour> palette = MedianCutPalette(counts_, kColours);
  // The nearest colour is searched once per cell here, so each pixel below costs one table lookup.
  const std::vector<uint8_t> nearest = NearestPaletteIndices(counts_, palette);
  std::vector<GifColorType> colours(256, GifColorType{0, 0, 0});
  for (size_t i = 0; i < palette.size(); ++i)
    colours[i] = {palette[i].r, palette[i].g, palette[i].b};
  // A picture to share: readable as the user's umask lets any new file be
  // (the library's own opening makes it the owner's alone).
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return fail(std::strerror(errno));
  int code = 0;
  // Once this succeeds the descriptor belongs to the library and EGifCloseFile closes it; only on
  // failure is it closed by hand.
  GifFileType* gif = EGifOpenFileHandle(fd, &code);
  if (gif == nullptr) {
    ::close(fd);
    return fail(GifErrorString(code));
  }
  bool ok = true;
  ColorMapObject* map = GifMakeMapObject(256, colours.data());
  // Selects GIF89a, which the extension blocks need; it must precede the screen descriptor, which
  // writes the version into the header.
  EGifSetGifVersion(gif, true);
  ok = EGifPutScreenDesc(gif, width_, height_, 8, 0, map) != GIF_ERROR;
  // The application extension that makes viewers loop the animation.
  if (ok) {
    static const char kNetscape[] = "NETSCAPE2.0";
    const unsigned char loop[3] = {1, 0, 0};
    ok = EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) != GIF_ERROR &&
         EGifPutExtensionBlock(gif, 11, kNetscape) != GIF_ERROR &&
         EGifPutExtensionBlock(gif, 3, loop) != GIF_ERROR &&
         EGifPutExtensionTrailer(gif) != GIF_ERROR;
  }
  const size_t n = static_cast<size_t>(width_) * static_cast<size_t>(height_);
  std::vector<uint8_t> previous, indices(n), stored(n);
  std::vector<uint16_t> cells;
  bool kept = true;
  for (size_t f = 0; ok && f < frames_.size(); ++f) {
    if (!Inflate(frames_[f], cells)) {
      // Marks a failure that is not the library's, so that the end of the function reports it with
      // its own message.
      kept = ok = false;
      break;
    }
    for (size_t i = 0; i < n; ++i) {
      indices[i] = nearest[cells[i]];
      // Compares palette indices, not exact colours: after a 7, another 7 is stored as 255, while
      // a 9 is stored as 9. In the first frame there is nothing to compare with, so every pixel
      // keeps its index.
      stored[i] = !previous.empty() && indices[i] == previous[i] ? kTransparent : indices[i];
    }
    // Keeps the true indices rather than the stored ones, which hold 255 wherever nothing changed.
    // The swap hands back the older buffer, empty after the first frame, hence the resize.
    previous.swap(indices);
    indices.resize(n);
    GraphicsControlBlock control{};
    // The shown picture stays in place, so transparent pixels let the earlier frames show through.
    control.DisposalMode = DISPOSE_DO_NOT;
    control.DelayTime = frames_[f].delay;
    control.TransparentColor = f == 0 ? NO_TRANSPARENT_COLOR : kTransparent;
    GifByteType extension[4];
    const size_t length = EGifGCBToExtension(&control, extension);
    ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) !=
             GIF_ERROR &&
         EGifPutImageDesc(gif, 0, 0, width_, height_, false, nullptr) != GIF_ERROR;
    for (int y = 0; ok && y < height_; ++y) {
      GifPixelType* row = stored.data() + static_cast<size_t>(y) * static_cast<size_t>(width_);
      ok = EGifPutLine(gif, row, width_) != GIF_ERROR;
    }
  }
  // Read before closing, which frees the handle.
  const int write_error = gif->Error;
  GifFreeMapObject(map);
  int close_code = 0;
  // Closing can fail too, but its error is reported only when all went well before; otherwise the
  // earlier cause is given below.
  if (EGifCloseFile(gif, &close_code) == GIF_ERROR && ok) return fail(GifErrorString(close_code));
  if (!kept) return fail("a frame kept for it was lost");
  if (!ok) return fail(GifErrorString(write_error));
  return true;
}

}  // namespace quillmar
