/*
 * Pins the byte codes of the six unit directions and zero, and the arithmetic built on them. The
 * codes pair opposites as neighbours (2 and 3, 4 and 5, 6 and 7), which lets negation flip one
 * bit, and U::steps lists them in code order. The product and rounding tests compare with literal
 * tables, so a change of numbering or tie order shows here.
 */
#include "grid/unit_vector3_int.h"

#include <gtest/gtest.h>

namespace quillmar {
namespace {

using U = UnitVector3Int;

TEST(UnitVector3Int, CodesValuesAndTexts) {
  struct Row {
    U u;
    int code;
    Int3 value;
    const char* text;
  };
  const Row rows[] = {
      {U::zero, 0, {0, 0, 0}, "zero"},      {U::right, 2, {1, 0, 0}, "right"},
      {U::left, 3, {-1, 0, 0}, "left"},     {U::up, 4, {0, 1, 0}, "up"},
      {U::down, 5, {0, -1, 0}, "down"},     {U::forward, 6, {0, 0, 1}, "forward"},
      {U::back, 7, {0, 0, -1}, "back"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.u.ToByte(), row.code);
    EXPECT_EQ(static_cast<Int3>(row.u), row.value);
    EXPECT_EQ(row.u.ToString(), row.text);
    // The way back from a vector must give the same code, so each row is checked in both
    // directions.
    EXPECT_EQ(U(row.value), row.u) << row.text;
    EXPECT_EQ(row.u.GetHashCode(), row.code);
    EXPECT_EQ(static_cast<bool>(row.u), row.code != 0);
  }
  // Code 1 is the gap between zero and right. FromByte lets it through, and only the text marks it
  // as invalid.
  EXPECT_EQ(U::FromByte(1).ToString(), "INVALID1");
  EXPECT_EQ(U(), U::zero);
  EXPECT_EQ(static_cast<Vec3>(U::back), Vec3(0.0f, 0.0f, -1.0f));
}

TEST(UnitVector3Int, StepsOrder) {
  const U expected[] = {U::right, U::left, U::up, U::down, U::forward, U::back};
  ASSERT_EQ(U::steps.size(), 6u);
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(U::steps[i], expected[i]);
}

TEST(UnitVector3Int, NegationFlipsLowestBit) {
  // Zero is the exception to the bit flip: 0 would become 1, the invalid code, so it has to stay
  // 0.
  EXPECT_EQ(-U::zero, U::zero);
  EXPECT_EQ(-U::right, U::left);
  for (U u : U::steps) {
    EXPECT_EQ(-(-u), u);
    EXPECT_NE(-u, u);
    EXPECT_EQ(static_cast<Int3>(-u), -static_cast<Int3>(u));
  }
}

TEST(UnitVector3Int, ConversionFromNonUnitVectorsIsZero) {
  // Conversion demands an exact unit vector. A longer one on an axis, such as (0, 0, 2), gives
  // zero instead of being normalised; Closest is the call that picks a direction for it.
  EXPECT_EQ(U(Int3{0, 0, 2}), U::zero);
  EXPECT_EQ(U(Int3{1, 1, 0}), U::zero);
  EXPECT_EQ(U(Int3{0, -1, 0}), U::down);
  EXPECT_EQ(U(Int3{0, 0, 0}), U::zero);
}

TEST(UnitVector3Int, Dot) {
  EXPECT_EQ(U::Dot(U::zero, U::zero), 0);
  EXPECT_EQ(U::Dot(U::up, U::down), -1);
  EXPECT_EQ(U::Dot(U::up, U::right), 0);
  EXPECT_EQ(U::Dot(U::forward, U::forward), 1);
}

TEST(UnitVector3Int, CrossTable) {
  // Rows u1, columns u2, in steps order.
  const U table[6][6] = {
      {U::zero, U::zero, U::forward, U::back, U::down, U::up},
      {U::zero, U::zero, U::back, U::forward, U::up, U::down},
      {U::back, U::forward, U::zero, U::zero, U::right, U::left},
      {U::forward, U::back, U::zero, U::zero, U::left, U::right},
      {U::up, U::down, U::left, U::right, U::zero, U::zero},
      {U::down, U::up, U::right, U::left, U::zero, U::zero},
  };
  for (int i = 0; i < 6; ++i) {
    for (int j = 0; j < 6; ++j) {
      EXPECT_EQ(U::Cross(U::steps[i], U::steps[j]), table[i][j]) << i << "," << j;
    }
  }
  // Runs over all eight codes, so zero and the invalid code 1 as left operand give zero even
  // against each other.
  for (int code = 0; code < 8; ++code) {
    EXPECT_EQ(U::Cross(U::zero, U::FromByte(static_cast<uint8_t>(code))), U::zero);
    EXPECT_EQ(U::Cross(U::FromByte(1), U::FromByte(static_cast<uint8_t>(code))), U::zero);
  }
}

TEST(UnitVector3Int, ClosestBreaksTiesXThenZThenY) {
  // Ties go by axis, whatever the sign: (0, -3, 3) is forward because z beats y, while (0, -4, 3)
  // is down because 4 is strictly larger.
  const struct {
    Int3 v;
    U expected;
  } cases[] = {
      {{3, -3, 0}, U::right}, {{0, -3, 3}, U::forward}, {{0, -4, 3}, U::down},
      {{0, 0, 0}, U::zero},   {{1, 1, 0}, U::right},    {{0, 2, 2}, U::forward},
      {{-5, 2, 1}, U::left},  {{0, 0, -1}, U::back},    {{0, 7, 0}, U::up},
      {{2, 0, 2}, U::right},  {{-2, 1, 2}, U::left},    {{3, 3, -3}, U::right},
      {{0, 5, -5}, U::back},
  };
  for (const auto& c : cases) EXPECT_EQ(U::Closest(c.v), c.expected) << c.v.ToString();
}

}  // namespace
}  // namespace quillmar
