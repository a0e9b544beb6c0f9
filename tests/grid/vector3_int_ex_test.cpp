/*
 * Checks the helpers for integer cells: walking a box, testing whether a cell lies in it, dot and
 * cross products, and the scalar and hash functions beneath them. Boxes include both corners, and
 * the order of the walk is part of what is tested.
 */
#include "grid/vector3_int_ex.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "grid/int_ex.h"

namespace quillmar {
namespace {

using U = UnitVector3Int;

// Drains the range into a vector, so that a test can compare the order of the cells as well as
// their number.
std::vector<Int3> Collect(Int3 min, Int3 max) {
  std::vector<Int3> cells;
  for (Int3 c : Vector3IntEx::BetweenMinMax(min, max)) cells.push_back(c);
  return cells;
}

TEST(Vector3IntEx, BetweenMinMaxRunsXFastestThenYThenZ) {
  EXPECT_EQ(Collect({0, 0, 0}, {1, 1, 0}),
            (std::vector<Int3>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}));
  EXPECT_EQ(Collect({0, 0, 0}, {0, 1, 1}),
            (std::vector<Int3>{{0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 1, 1}}));
  EXPECT_EQ(Collect({2, 2, 2}, {2, 2, 2}), (std::vector<Int3>{{2, 2, 2}}));
  // Both bounds count, so x has 3 values and y and z have 2 each: 3 * 2 * 2 = 12.
  EXPECT_EQ(Collect({-1, 0, 0}, {1, 1, 1}).size(), 12u);
}

TEST(Vector3IntEx, BetweenMinMaxIsEmptyWhenAnyMaxIsBelowMin) {
  // One inverted axis is enough to empty the whole box, even when the other two span several
  // cells.
  EXPECT_TRUE(Collect({0, 0, 0}, {-1, 0, 0}).empty());
  EXPECT_TRUE(Collect({0, 0, 0}, {3, -1, 3}).empty());
  EXPECT_TRUE(Collect({0, 0, 0}, {3, 3, -1}).empty());
}

TEST(Vector3IntEx, IsBetweenMinMaxIncludesBounds) {
  EXPECT_TRUE(Vector3IntEx::IsBetweenMinMax({0, 0, 0}, {0, 0, 0}, {0, 0, 0}));
  EXPECT_TRUE(Vector3IntEx::IsBetweenMinMax({3, -2, 1}, {-3, -2, 0}, {3, 0, 1}));
  EXPECT_FALSE(Vector3IntEx::IsBetweenMinMax({4, 0, 0}, {0, 0, 0}, {3, 3, 3}));
  EXPECT_FALSE(Vector3IntEx::IsBetweenMinMax({0, 0, -1}, {0, 0, 0}, {3, 3, 3}));
}

TEST(Vector3IntEx, DotAndCross) {
  EXPECT_EQ(Vector3IntEx::Dot(Int3{1, 2, 3}, Int3{4, -5, 6}), 12);
  EXPECT_EQ(Vector3IntEx::Cross(Int3{1, 0, 0}, Int3{0, 1, 0}), (Int3{0, 0, 1}));
  // The components are 3*7 - 4*6 = -3, 4*5 - 2*7 = 6 and 2*6 - 3*5 = -3.
  EXPECT_EQ(Vector3IntEx::Cross(Int3{2, 3, 4}, Int3{5, 6, 7}), (Int3{-3, 6, -3}));
  // Distinct magnitudes and a negative y show a mixed-up axis or sign. Zero and the invalid code 1
  // must both contribute 0.
  const Int3 v{7, -8, 9};
  const struct {
    U u;
    int expected;
  } along[] = {{U::right, 7}, {U::left, -7}, {U::up, -8}, {U::down, 8},
               {U::forward, 9}, {U::back, -9}, {U::zero, 0}, {U::FromByte(1), 0}};
  for (const auto& a : along) EXPECT_EQ(Vector3IntEx::Dot(v, a.u), a.expected) << a.u.ToString();
}

TEST(IntEx, AbsoluteValueAndSign) {
  EXPECT_EQ(IntEx::AbsoluteValue(-5), 5);
  EXPECT_EQ(IntEx::AbsoluteValue(5), 5);
  // 32 bits have no positive counterpart for INT32_MIN, so callers can get a negative result for
  // this one input.
  EXPECT_EQ(IntEx::AbsoluteValue(INT32_MIN), INT32_MIN);
  EXPECT_EQ(IntEx::Sign(-7), -1);
  EXPECT_EQ(IntEx::Sign(0), 0);
  EXPECT_EQ(IntEx::Sign(12), 1);
}

TEST(Int3, ArithmeticWrapsAndHashIsStable) {
  EXPECT_EQ(Int3(INT32_MAX, 0, 0) + Int3(1, 0, 0), Int3(INT32_MIN, 0, 0));
  EXPECT_EQ(Int3(1, 2, 3) - Int3(1, 1, 1), Int3(0, 1, 2));
  EXPECT_EQ(Int3(1, 2, 3) * 2, Int3(2, 4, 6));
  // Cells that differ only in which axis holds the value need different keys, also when that value
  // is negative.
  EXPECT_NE(PackCell({1, 0, 0}), PackCell({0, 1, 0}));
  EXPECT_NE(PackCell({-1, 0, 0}), PackCell({0, 0, -1}));
  EXPECT_EQ(Int3Hash()({4, 5, 6}), Int3Hash()({4, 5, 6}));
}

}  // namespace
}  // namespace quillmar
