#pragma once

// Steadier pointing for unsteady hands: the pose the laser and the tools
// read is passed through a 1€ filter (Casiez, Roussel and Vogel, CHI 2012),
// a low-pass filter whose cut-off rises with the hand's speed. A still hand
// is smoothed hard, and as the filter's input stays where the hand is, so
// does its output: no lag when still. A moving hand is followed closely,
// so aiming across a panel does not trail behind.

#include <optional>
#include <string_view>
#include <vector>

#include "grid/math.h"

namespace quillmar {

enum class PointerSmoothing { Off = 0, Low = 1, High = 2 };

// "off", "low", "high"; anything else is off.
PointerSmoothing PointerSmoothingNamed(std::string_view name);
std::string_view PointerSmoothingName(PointerSmoothing level);

// The filter's settings for one kind of value: the cut-off in hertz when
// still, how much it rises per unit of speed, and the cut-off of the speed
// estimate itself.
struct OneEuroSettings {
  float min_cutoff = 1.0f;
  float beta = 0.0f;
  float derivative_cutoff = 1.0f;
};

// One hand's pose through the filter: the position (metres) and the
// rotation (radians of turn), each with its own settings.
class OneEuroPoseFilter {
 public:
  OneEuroPoseFilter(OneEuroSettings position, OneEuroSettings rotation)
      : position_settings_(position), rotation_settings_(rotation) {}

  // The filtered pose of a new sample `seconds` after the last one. The
  // first sample, and one after `Restart`, passes as it is.
  void Filter(Vec3& position, Quat& rotation, float seconds);
  void Restart() { last_.reset(); }

 private:
  struct State {
    Vec3 position{0};
    Quat rotation = kIdentityQuat;
    Vec3 velocity{0};          // m/s, smoothed: a tremor's back and forth cancels out
    Vec3 angular_velocity{0};  // rad/s about its axis, smoothed
  };
  OneEuroSettings position_settings_, rotation_settings_;
  std::optional<State> last_;
};

// The filter of every controller, by controller index, at one level.
class PointerSmoothingFilters {
 public:
  explicit PointerSmoothingFilters(PointerSmoothing level) : level_(level) {}
  PointerSmoothing level() const { return level_; }
  void Filter(int controller_index, Vec3& position, Quat& rotation, float seconds, bool restart);
  // The settings of each level (positions, rotations).
  static OneEuroSettings PositionSettings(PointerSmoothing level);
  static OneEuroSettings RotationSettings(PointerSmoothing level);

 private:
  PointerSmoothing level_;
  std::vector<OneEuroPoseFilter> hands_;
};

}  // namespace quillmar
