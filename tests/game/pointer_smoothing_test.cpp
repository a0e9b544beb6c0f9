// The pointer's smoothing on its own: a still hand's tremor is steadied, a
// moving hand is followed closely, and a hand that stops is met where it
// stopped.

#include <gtest/gtest.h>

#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "game/pointer_smoothing.h"

namespace quillmar {
namespace {

constexpr float kFrame = 1.0f / 72;  // a headset's frame
constexpr float kTwoPi = 6.2831853f;

// A tremor: `amplitude` metres to and fro, and a degree's turn about the
// vertical, at `hertz`.
struct Tremor {
  float amplitude = 0.004f;
  float hertz = 6.0f;
  Vec3 Offset(float t) const { return Vec3(amplitude * std::sin(kTwoPi * hertz * t), 0, 0); }
  Quat Turn(float t) const {
    return glm::angleAxis(glm::radians(1.0f) * std::sin(kTwoPi * hertz * t + 1.0f), Vec3(0, 1, 0));
  }
};

struct Measured {
  float position_jitter = 0;  // the output's largest distance from the still point, the last second
  float rotation_jitter = 0;  // radians
};

// Three seconds of a still hand trembling; the last second measured.
Measured Trembling(PointerSmoothing level, const Tremor& tremor) {
  PointerSmoothingFilters filters(level);
  const Vec3 still(0.2f, 1.1f, -0.3f);
  Measured m;
  for (int i = 0; i < 3 * 72; ++i) {
    const float t = static_cast<float>(i) * kFrame;
    Vec3 position = still + tremor.Offset(t);
    Quat rotation = tremor.Turn(t);
    filters.Filter(1, position, rotation, kFrame, i == 0);
    if (i < 2 * 72) continue;
    m.position_jitter = std::max(m.position_jitter, glm::length(position - still));
    m.rotation_jitter = std::max(m.rotation_jitter, 2 * std::acos(std::min(std::abs(rotation.w), 1.0f)));
  }
  return m;
}

TEST(PointerSmoothing, AStillHandsTremorIsSteadiedTheMoreTheHigherTheLevel) {
  const Tremor tremor;
  const Measured off = Trembling(PointerSmoothing::Off, tremor);
  const Measured low = Trembling(PointerSmoothing::Low, tremor);
  const Measured high = Trembling(PointerSmoothing::High, tremor);
  EXPECT_NEAR(off.position_jitter, tremor.amplitude, 1e-4f) << "off: the hand as tracked";
  EXPECT_LT(low.position_jitter, off.position_jitter / 3);
  EXPECT_LT(high.position_jitter, off.position_jitter / 6);
  EXPECT_LT(low.rotation_jitter, off.rotation_jitter / 3);
  EXPECT_LT(high.rotation_jitter, off.rotation_jitter / 6);
  // A slower tremor (of a resting hand) is steadied too.
  EXPECT_LT(Trembling(PointerSmoothing::High, Tremor{0.004f, 4.0f}).position_jitter, tremor.amplitude / 4);
}

// A sweep across a panel at 0.5 m/s, then still: the output keeps close
// behind while moving and comes to where the hand stopped.
TEST(PointerSmoothing, AMovingHandIsFollowedCloselyAndMetWhereItStops) {
  struct Case {
    PointerSmoothing level;
    float most_lag;        // metres behind, in the sweep
    float most_turn_lag;   // radians behind, turning at a radian a second
    float settled_within;  // seconds after the stop, to 1 mm
  };
  for (const Case& c :
       {Case{PointerSmoothing::Low, 0.012f, 0.05f, 0.25f}, Case{PointerSmoothing::High, 0.025f, 0.1f, 0.5f}}) {
    SCOPED_TRACE(PointerSmoothingName(c.level));
    PointerSmoothingFilters filters(c.level);
    const Vec3 start(0, 1, -0.3f);
    const Vec3 velocity(0.5f, 0, 0);
    float lag = 0, turn_lag = 0;
    Vec3 hand = start;
    for (int i = 0; i < 72; ++i) {  // one second of the sweep, the hand turning as it goes
      const float t = static_cast<float>(i) * kFrame;
      hand = start + velocity * t;
      const Quat turn = glm::angleAxis(t, Vec3(0, 1, 0));
      Vec3 position = hand;
      Quat rotation = turn;
      filters.Filter(0, position, rotation, kFrame, i == 0);
      if (i < 36) continue;
      lag = std::max(lag, glm::length(position - hand));
      turn_lag = std::max(turn_lag, 2 * std::acos(std::min(std::abs(glm::dot(rotation, turn)), 1.0f)));
    }
      EXPECT_LT(lag, c.most_lag);
    EXPECT_LT(turn_lag, c.most_turn_lag);
    float settled = -1;
    for (int i = 1; i <= 72 && settled < 0; ++i) {
      Vec3 position = hand;
      Quat rotation = kIdentityQuat;
      filters.Filter(0, position, rotation, kFrame, false);
      if (glm::length(position - hand) < 0.001f) settled = static_cast<float>(i) * kFrame;
    }
    EXPECT_GE(settled, 0.0f) << "never met";
      EXPECT_LT(settled, c.settled_within);
  }
}

TEST(PointerSmoothing, AHandHeldStillWithoutTremorIsNeverMoved) {
  PointerSmoothingFilters filters(PointerSmoothing::High);
  const Vec3 still(0.1f, 0.9f, 0.2f);
  const Quat turned = glm::angleAxis(0.3f, glm::normalize(Vec3(1, 1, 0)));
  for (int i = 0; i < 100; ++i) {
    Vec3 position = still;
    Quat rotation = turned;
    filters.Filter(1, position, rotation, kFrame, i == 0);
    ASSERT_EQ(position, still) << "frame " << i;
    ASSERT_LT(std::abs(std::abs(glm::dot(rotation, turned)) - 1), 1e-6f) << "frame " << i;
  }
}

TEST(PointerSmoothing, TheLevelsAreNamedAsInTheSettingsFile) {
  for (PointerSmoothing level : {PointerSmoothing::Off, PointerSmoothing::Low, PointerSmoothing::High}) {
    EXPECT_EQ(PointerSmoothingNamed(PointerSmoothingName(level)), level);
  }
  EXPECT_EQ(PointerSmoothingName(PointerSmoothing::High), "high");
  EXPECT_EQ(PointerSmoothingNamed("very high"), PointerSmoothing::Off) << "an unknown name is off";
}

}  // namespace
}  // namespace quillmar
