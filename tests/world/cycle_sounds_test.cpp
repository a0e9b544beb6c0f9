#include <gtest/gtest.h>

#include "world/cycle_sounds.h"

namespace quillmar {
namespace {

TEST(CycleSounds, OnlyTheTwoNearestOfAKindAreKeptNearestFirst) {
  const std::vector<SoundEffect> effects{
      {Vec3(5, 0, 0), Fx::Weld}, {Vec3(1, 0, 0), Fx::Weld}, {Vec3(3, 0, 0), Fx::Weld}, {Vec3(9, 0, 0), Fx::Push}};
  const CycleSounds sounds = ChooseCycleSounds(effects, Vec3(0));
  const SoundPos& weld = sounds[static_cast<size_t>(Fx::Weld)];
  EXPECT_EQ(weld.pos1, Vec3(1, 0, 0));
  EXPECT_EQ(weld.pos2, Vec3(3, 0, 0));
  EXPECT_FLOAT_EQ(weld.dist1, 1);
  EXPECT_FLOAT_EQ(weld.dist2, 9);
  const SoundPos& push = sounds[static_cast<size_t>(Fx::Push)];
  EXPECT_TRUE(push.has1());
  EXPECT_FALSE(push.has2());
  EXPECT_FALSE(sounds[static_cast<size_t>(Fx::Laser)].has1());
}

}  // namespace
}  // namespace quillmar
