#pragma once

#include <cmath>
#include <cstdint>

namespace quillmar {

// Frame time is counted in whole nanoseconds, so that sums of frame durations
// compare exactly: a wait of 0.3 s under 0.1 s frames ends on the third frame,
// not on the fourth because of a rounding error.
using Ticks = int64_t;

inline constexpr Ticks kTicksPerSecond = 1'000'000'000;

// Nearest tick to a duration in seconds.
inline Ticks SecondsToTicks(double seconds) {
  return static_cast<Ticks>(std::llround(seconds * static_cast<double>(kTicksPerSecond)));
}
inline double TicksToSeconds(Ticks ticks) {
  return static_cast<double>(ticks) / static_cast<double>(kTicksPerSecond);
}

}  // namespace quillmar
