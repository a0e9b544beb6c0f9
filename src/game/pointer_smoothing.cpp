#include "game/pointer_smoothing.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/quaternion.hpp>

namespace quillmar {
namespace {

constexpr float kTwoPi = 6.2831853f;

// How far a sample moves the output, for a cut-off and a sample interval:
// an exponential smoothing equal to a first-order low-pass filter.
float Alpha(float cutoff, float seconds) {
  const float tau = 1.0f / (kTwoPi * cutoff);
  return 1.0f / (1.0f + tau / seconds);
}

// The turn from `from` to `to` as a vector: its axis, as long as its angle
// in radians.
Vec3 TurnBetween(Quat from, Quat to) {
  Quat delta = to * glm::inverse(from);
  if (delta.w < 0) delta = -delta;  // the shorter way round
  const Vec3 axis(delta.x, delta.y, delta.z);
  const float sine = glm::length(axis);
  if (sine < 1e-9f) return Vec3(0);
  return axis * (2.0f * std::atan2(sine, delta.w) / sine);
}

}  // namespace

PointerSmoothing PointerSmoothingNamed(std::string_view name) {
  if (name == "low") return PointerSmoothing::Low;
  if (name == "high") return PointerSmoothing::High;
  return PointerSmoothing::Off;
}

std::string_view PointerSmoothingName(PointerSmoothing level) {
  switch (level) {
    case PointerSmoothing::Low:
      return "low";
    case PointerSmoothing::High:
      return "high";
    case PointerSmoothing::Off:
      break;
  }
  return "off";
}

void OneEuroPoseFilter::Filter(Vec3& position, Quat& rotation, float seconds) {
  if (!last_) {
    last_ = State{position, rotation};
    return;
  }
  State& s = *last_;
  if (!(seconds > 0)) {  // no time has passed: the last output stands
    position = s.position;
    rotation = s.rotation;
    return;
  }
  // 1. The velocity of the raw sample against the last output, smoothed.
  const Vec3 velocity = (position - s.position) / seconds;
  const Vec3 angular_velocity = TurnBetween(s.rotation, rotation) / seconds;
  s.velocity += Alpha(position_settings_.derivative_cutoff, seconds) * (velocity - s.velocity);
  s.angular_velocity +=
      Alpha(rotation_settings_.derivative_cutoff, seconds) * (angular_velocity - s.angular_velocity);
  // 2. The cut-off rises with that speed.
  const float cutoff = position_settings_.min_cutoff + position_settings_.beta * glm::length(s.velocity);
  const float angular_cutoff =
      rotation_settings_.min_cutoff + rotation_settings_.beta * glm::length(s.angular_velocity);
  // 3. The output moves towards the sample by as much as the cut-off lets it.
  s.position += Alpha(cutoff, seconds) * (position - s.position);
  s.rotation = glm::normalize(glm::slerp(s.rotation, rotation, Alpha(angular_cutoff, seconds)));
  position = s.position;
  rotation = s.rotation;
}

OneEuroSettings PointerSmoothingFilters::PositionSettings(PointerSmoothing level) {
  // Hertz, hertz per metre a second.
  return level == PointerSmoothing::High ? OneEuroSettings{0.5f, 6.0f, 1.0f} : OneEuroSettings{1.5f, 10.0f, 1.0f};
}

OneEuroSettings PointerSmoothingFilters::RotationSettings(PointerSmoothing level) {
  // Hertz, hertz per radian a second.
  return level == PointerSmoothing::High ? OneEuroSettings{0.5f, 4.0f, 1.0f} : OneEuroSettings{1.5f, 6.0f, 1.0f};
}

void PointerSmoothingFilters::Filter(int controller_index, Vec3& position, Quat& rotation, float seconds,
                                     bool restart) {
  if (level_ == PointerSmoothing::Off || controller_index < 0) return;
  while (static_cast<int>(hands_.size()) <= controller_index) {
    hands_.emplace_back(PositionSettings(level_), RotationSettings(level_));
  }
  OneEuroPoseFilter& hand = hands_[static_cast<size_t>(controller_index)];
  if (restart) hand.Restart();
  hand.Filter(position, rotation, seconds);
}

}  // namespace quillmar
