#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "world/cycle_sounds.h"

namespace quillmar {
namespace {

// Whatever order the welds of a cycle come in, the nearest and the second
// nearest are heard: a nearer one arriving moves the old nearest to second
// place rather than dropping it.
TEST(CycleSounds, OnlyTheTwoNearestOfAKindAreKeptNearestFirstInAnyOrderOfArrival) {
  struct Case {
    std::vector<float> weld_x;  // the welds of the cycle at (x, 0, 0), in order
    float nearest, second;      // 0 for no second
  };
  const Case cases[] = {
      {{5, 1, 3}, 1, 3}, {{3, 1}, 1, 3},    {{1, 3}, 1, 3},    {{9, 5, 3, 1}, 1, 3},
      {{3, 5, 1}, 1, 3}, {{2, 9, 4}, 2, 4}, {{4, 2, 9}, 2, 4}, {{7}, 7, 0},
  };
  for (const Case& c : cases) {
    std::string order;
    std::vector<SoundEffect> effects;
    for (const float x : c.weld_x) {
      order += std::to_string(static_cast<int>(x)) + " ";
      effects.push_back({Vec3(x, 0, 0), Fx::Weld});
    }
    SCOPED_TRACE("welds at " + order);
    effects.push_back({Vec3(9, 0, 0), Fx::Push});
    const CycleSounds sounds = ChooseCycleSounds(effects, Vec3(0));
    const SoundPos& weld = sounds[static_cast<size_t>(Fx::Weld)];
    EXPECT_EQ(weld.pos1, Vec3(c.nearest, 0, 0));
    EXPECT_FLOAT_EQ(weld.dist1, c.nearest * c.nearest);
    if (c.second != 0) {
      EXPECT_EQ(weld.pos2, Vec3(c.second, 0, 0));
      EXPECT_FLOAT_EQ(weld.dist2, c.second * c.second);
    } else {
      EXPECT_FALSE(weld.has2());
    }
    const SoundPos& push = sounds[static_cast<size_t>(Fx::Push)];
    EXPECT_TRUE(push.has1());
    EXPECT_FALSE(push.has2());
    EXPECT_FALSE(sounds[static_cast<size_t>(Fx::Laser)].has1());
  }
}

}  // namespace
}  // namespace quillmar
