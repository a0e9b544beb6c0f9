/*
 * Advances both clocks by one frame; a negative duration counts as 0, and the scaled delta is
 * rounded to whole ticks.
 */
#include "engine/frame_clock.h"

#include <cmath>

namespace quillmar {

void FrameClock::BeginFrame(Ticks duration) {
  ++frame_count_;
  unscaled_delta_ = duration > 0 ? duration : 0;
  delta_ = static_cast<Ticks>(std::llround(static_cast<double>(unscaled_delta_) * time_scale_));
  unscaled_time_ += unscaled_delta_;
  time_ += delta_;
}

}  // namespace quillmar
