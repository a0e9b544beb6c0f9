#pragma once

#include <cstdint>

#include "engine/ticks.h"

namespace quillmar {

// The times of the current frame. Each frame adds its duration to the real
// (unscaled) time and that duration times the time scale to the game time.
class FrameClock {
 public:
  // Starts the next frame, `duration` after the previous one.
  void BeginFrame(Ticks duration);

  // 1 in the first frame, 2 in the second, ...
  int64_t frame_count() const { return frame_count_; }

  Ticks delta_ticks() const { return delta_; }
  Ticks unscaled_delta_ticks() const { return unscaled_delta_; }
  Ticks time_ticks() const { return time_; }
  Ticks unscaled_time_ticks() const { return unscaled_time_; }

  // The same in seconds: the frame's durations and the times since start.
  float delta_time() const { return static_cast<float>(TicksToSeconds(delta_)); }
  float unscaled_delta_time() const { return static_cast<float>(TicksToSeconds(unscaled_delta_)); }
  double time() const { return TicksToSeconds(time_); }
  double unscaled_time() const { return TicksToSeconds(unscaled_time_); }

  double time_scale() const { return time_scale_; }
  // Takes effect from the next frame; negative values count as 0.
  void set_time_scale(double scale) { time_scale_ = scale > 0 ? scale : 0; }

 private:
  int64_t frame_count_ = 0;
  Ticks delta_ = 0;
  Ticks unscaled_delta_ = 0;
  Ticks time_ = 0;
  Ticks unscaled_time_ = 0;
  double time_scale_ = 1.0;
};

}  // namespace quillmar
