/*
 * Keeps one process-wide clock whose time is sampled once per frame number. time() asks the frame
 * counter first and reads the real-time source, or the steady clock, only when the number has
 * changed or the sample was dropped.
 */
#include "ombrellui/timed.h"

#include <chrono>
#include <cmath>
#include <optional>

namespace quillmar {
namespace {

struct ClockState {
  std::optional<std::chrono::steady_clock::time_point> program_start;
  std::function<int64_t()> frame_counter;
  std::function<double()> realtime_source;
  int64_t current_frame_count = -1;
  Timed::Time most_recent_time;
  bool sampled = false;
};

ClockState& State() {
  static ClockState state;
  return state;
}

}  // namespace

float Timed::Time::MultiplyModulo(double multiply, double modulo) const {
  // Worked out in double and narrowed last, so a long run keeps its phase: 2.5 s times 2, modulo
  // 3, gives 2.
  return static_cast<float>(std::fmod(seconds * multiply, modulo));
}

double Timed::realtimeSinceStartup() {
  ClockState& state = State();
  if (state.realtime_source) return state.realtime_source();
  const auto now = std::chrono::steady_clock::now();
  if (!state.program_start) state.program_start = now;
  return std::chrono::duration<double>(now - *state.program_start).count();
}

Timed::Time Timed::time() {
  ClockState& state = State();
  // Without a counter the frame stays 0, so the first sample holds until a setter drops it.
  const int64_t frame = state.frame_counter ? state.frame_counter() : 0;
  if (!state.sampled || frame != state.current_frame_count) {
    state.most_recent_time = Time(realtimeSinceStartup());
    state.current_frame_count = frame;
    state.sampled = true;
  }
  return state.most_recent_time;
}

void Timed::SetFrameCounter(std::function<int64_t()> counter) {
  State().frame_counter = std::move(counter);
  // Forces a new sample even if the new counter gives the same frame number.
  State().sampled = false;
}

void Timed::SetRealtimeSource(std::function<double()> source) {
  State().realtime_source = std::move(source);
  State().sampled = false;
}

// `program_start` is kept, so the wall clock runs on from its first use.
void Timed::ResetForTests() {
  ClockState& state = State();
  state.frame_counter = nullptr;
  state.realtime_source = nullptr;
  state.sampled = false;
  state.current_frame_count = -1;
}

}  // namespace quillmar
