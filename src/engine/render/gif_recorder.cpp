#include "engine/render/gif_recorder.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace quillmar {
namespace {
// Viewers show shorter delays as a tenth of a second.
constexpr int kShortestDelay = 2;
}  // namespace

GifRecorder::GifRecorder(int every, std::optional<SurfaceSize> size)
    : every_(std::max(1, every)), size_(size) {}

GifRecorder::~GifRecorder() = default;

void GifRecorder::Shown(int64_t number, double seconds, const Image& picture) {
  unrecorded_seconds_ += seconds;
  if (!Records(number) || picture.empty() || !failure_.empty()) return;
  try {
    Record(seconds, picture);
  } catch (const std::exception& e) {
    failure_ = "the recording ended at frame " + std::to_string(number) + ": " + e.what();
    writer_.reset();
  }
}

void GifRecorder::Record(double seconds, const Image& picture) {
  if (!writer_) {
    const SurfaceSize size = size_.value_or(
        SurfaceSize{std::max(1, picture.width() / 2), std::max(1, picture.height() / 2)});
    writer_ = std::make_unique<GifWriter>(size.width, size.height, kShortestDelay);
    // The first frame stands for as many frames as any other.
    unrecorded_seconds_ = seconds * every_;
  }
  // Each frame is shown for the time since the last one recorded; what the
  // centiseconds round away is carried to the next, so the clip's length
  // stays the time played.
  const double exact = unrecorded_seconds_ * 100 + rounding_;
  const int delay = std::clamp(static_cast<int>(std::lround(exact)), kShortestDelay, 65535);
  rounding_ = std::clamp(exact - delay, -1.0, 1.0);
  unrecorded_seconds_ = 0;
  writer_->Add(picture.Scaled(writer_->width(), writer_->height()), delay);
}

bool GifRecorder::Write(const std::filesystem::path& path, std::string* error) const {
  if (!failure_.empty()) {
    if (error != nullptr) *error = path.string() + ": " + failure_;
    return false;
  }
  if (!writer_) {
    if (error != nullptr) *error = path.string() + ": no frame was drawn for the animation";
    return false;
  }
  return writer_->Write(path, error);
}

}  // namespace quillmar
