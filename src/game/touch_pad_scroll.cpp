// Touchpad strokes into scroll deltas with momentum.

#include <cmath>

#include "game/controllers_dialog.h"
#include "ombrellui/controller.h"

namespace quillmar {
namespace {

constexpr float kStartMoveSquared = 0.01f;  // the finger must move 0.1 first
constexpr float kDragGain = 2.5f;
// Per second: after 0.02 s the old estimate keeps exp(-0.26), about 77%, of its weight.
constexpr float kSpeedSmoothing = 13;
constexpr float kCoastMinSquared = 2;       // slower flicks stop at once
constexpr float kCoastDecay = 3;
constexpr float kCoastStopSquared = 0.4f;
constexpr float kStickDeadZoneSquared = 0.01f;
constexpr float kStickGain = 4.5f;

float Squared(Vec2 v) { return glm::dot(v, v); }

}  // namespace

TouchpadReading TouchpadReading::Of(const Controller& controller) {
  return {controller.haveRealTouchpad(), controller.touchpadTouched(), controller.touchpadPressed(),
          controller.touchpadPosition()};
}

Vec2 ControllersDialog::TouchPadScroll::Handle(const TouchpadReading& pad, double now, float frame_seconds) {
  if (!pad.real_touchpad) {
    // Here the position is a stick's deflection and sets a speed: 0.5 held for 0.02 s scrolls 0.5
    // * 0.02 * 4.5 = 0.045. The stroke state is not touched.
    if (Squared(pad.position) > kStickDeadZoneSquared) return pad.position * frame_seconds * kStickGain;
    return Vec2(0, 0);
  }
  // Pressing the pad counts as lifting the finger, so a click does not scroll.
  const bool touching = pad.touched && !pad.pressed;

  // A touch while coasting catches the scroll and begins a new stroke.
  if (state == State::WaitTouch || (state == State::FreeWheeling && touching)) {
    if (touching) {
      original_touch = pad.position;
      state = State::WaitMoveFarEnough;
    }
    return Vec2(0, 0);
  }
  if (state == State::WaitMoveFarEnough) {
    if (!touching) {
      state = State::WaitTouch;
      return Vec2(0, 0);
    }
    if (Squared(pad.position - original_touch) < kStartMoveSquared) return Vec2(0, 0);
    state = State::Moving;
    // Makes the first dt infinite: the rate and the old weight both become 0, so this step leaves
    // the estimate at 0. The distance since the touch is still returned, for example 0.12 * 2.5 =
    // 0.3.
    previous_time = -std::numeric_limits<double>::infinity();
    speed_estimate = Vec2(0, 0);
  }

  // Moving or FreeWheeling. A second reading at the same clock (a paused
  // game) has no time to measure a speed over: the estimate stays.
  const double dt_seconds = now - previous_time;
  previous_time = now;
  if (!(dt_seconds > 0)) return Vec2(0, 0);
  const float dt = static_cast<float>(dt_seconds);

  if (state == State::Moving) {
    if (touching) {
      const Vec2 delta = (pad.position - original_touch) * kDragGain;
      // From here on it holds the previous reading, so each delta covers one step.
      original_touch = pad.position;
      const Vec2 rate = delta / dt;
      speed_estimate = rate + (speed_estimate - rate) * std::min(std::exp(-kSpeedSmoothing * dt), 1.0f);
      return delta;
    }
    if (Squared(speed_estimate) < kCoastMinSquared) {
      state = State::WaitTouch;
      return Vec2(0, 0);
    }
    // Falls through, so coasting starts in the same call as the release.
    state = State::FreeWheeling;
  }

  // The speed halves about every 0.23 s. A flick at speed 2 coasts for about 0.38 s, until it
  // drops below 0.63, the root of kCoastStopSquared.
  speed_estimate *= std::exp(-kCoastDecay * dt);
  if (!pad.pressed && Squared(speed_estimate) >= kCoastStopSquared) return speed_estimate * dt;
  state = State::WaitTouch;
  return Vec2(0, 0);
}

}  // namespace quillmar
