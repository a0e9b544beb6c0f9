#pragma once

// A running program's frames recorded as an animated GIF: every Nth frame
// from the first, scaled down to the animation's size, each shown for the
// time the frames it stands for took, so the clip plays at the speed it
// was played.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "engine/render/gif_writer.h"
#include "engine/render/image.h"
#include "engine/render/render_backend.h"

namespace quillmar {

class GifRecorder {
 public:
  // Every `every`th frame (at least 1), at `size`; without one, at half the
  // first frame's size.
  GifRecorder(int every, std::optional<SurfaceSize> size);
  ~GifRecorder();

  // Whether the picture of frame `number` (counted from 1) is recorded.
  bool Records(int64_t number) const { return (number - 1) % every_ == 0; }
  // Frame `number` has been shown, `seconds` after the one before it; its
  // picture is read only when the frame is recorded. A frame that cannot be
  // kept (no memory left) ends the recording, not the program: Write then
  // says why.
  void Shown(int64_t number, double seconds, const Image& picture);
  int frame_count() const { return writer_ ? writer_->frame_count() : 0; }

  // Writes the file; false with `error` (naming the file) on failure or
  // when no frame was recorded.
  bool Write(const std::filesystem::path& path, std::string* error) const;

 private:
  void Record(double seconds, const Image& picture);

  int every_;
  std::optional<SurfaceSize> size_;
  std::unique_ptr<GifWriter> writer_;
  double unrecorded_seconds_ = 0;  // since the last recorded frame
  double rounding_ = 0;            // centiseconds the delays so far fell short
  std::string failure_;            // why the recording ended early
};

}  // namespace quillmar
