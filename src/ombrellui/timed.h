#pragma once

// The library's clock. Every consumer within one rendered frame sees the same
// time: the wall clock is sampled on the first request of a frame and kept.

#include <cstdint>
#include <functional>
#include <limits>

namespace quillmar {

class Timed {
 public:
  // A time in seconds.
  class Time {
   public:
    constexpr Time() = default;
    constexpr explicit Time(double s) : seconds(s) {}

    double seconds = 0;

    static const Time Zero;
    static const Time NegativeInfinity;
    static const Time PositiveInfinity;

    friend float operator-(Time a, Time b) { return static_cast<float>(a.seconds - b.seconds); }
    friend Time operator+(Time t, double d) { return Time(t.seconds + d); }
    friend Time operator-(Time t, double d) { return Time(t.seconds - d); }
    friend auto operator<=>(Time a, Time b) = default;
    friend bool operator==(Time a, Time b) = default;
    bool Equals(Time other) const { return seconds == other.seconds; }
    static Time Min(Time a, Time b) { return a < b ? a : b; }
    static Time Max(Time a, Time b) { return a > b ? a : b; }
    // The remainder of seconds * multiply divided by modulo, with the sign of
    // the dividend: an animation phase.
    float MultiplyModulo(double multiply, double modulo) const;
  };

  // Wall-clock seconds since the clock was first used.
  static double realtimeSinceStartup();
  // realtimeSinceStartup as sampled once in the current rendered frame.
  static Time time();
  static Time unscaledTime() { return time(); }

  // Where the rendered-frame counter comes from (the engine's clock).
  static void SetFrameCounter(std::function<int64_t()> counter);
  // Replaces the wall clock, so that a replayed script sees the frame time
  // it was written for; none restores the wall clock.
  static void SetRealtimeSource(std::function<double()> source);
  static void ResetForTests();
};

inline constexpr Timed::Time Timed::Time::Zero{0.0};
inline constexpr Timed::Time Timed::Time::NegativeInfinity{-std::numeric_limits<double>::infinity()};
inline constexpr Timed::Time Timed::Time::PositiveInfinity{std::numeric_limits<double>::infinity()};

}  // namespace quillmar

template <>
struct std::hash<quillmar::Timed::Time> {
  std::size_t operator()(quillmar::Timed::Time t) const noexcept { return std::hash<double>()(t.seconds); }
};
