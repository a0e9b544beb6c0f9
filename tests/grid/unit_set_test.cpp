/*
 * Checks a set of unit directions stored as one bit per UnitVector3Int code, covering union,
 * membership, complement and text. The complement works on the six real directions only, so the
 * bit for zero needs cases of its own.
 */
#include "grid/unit_set.h"

#include <gtest/gtest.h>

namespace quillmar {
namespace {

using U = UnitVector3Int;

TEST(UnitSet, UnionMembershipAndText) {
  const UnitSet s = UnitSet(U::right) | UnitSet(U::up);
  EXPECT_TRUE(s.Contains(U::right));
  EXPECT_TRUE(s.Contains(U::up));
  EXPECT_FALSE(s.Contains(U::left));
  EXPECT_TRUE(s.Multiple());
  EXPECT_EQ(s.ToString(), "UnitSet(right,up)");

  // right and up are bits 2 and 4, so s is 20 and its complement within 252 is 232: left, down,
  // forward and back.
  const UnitSet inverse = s.Inverse();
  for (U u : U::steps) EXPECT_EQ(inverse.Contains(u), u != U::right && u != U::up);
}

TEST(UnitSet, EmptyAllAndZeroBit) {
  EXPECT_EQ(UnitSet().ToString(), "UnitSet()");
  EXPECT_FALSE(UnitSet().Multiple());
  EXPECT_FALSE(UnitSet(U::back).Multiple());
  EXPECT_EQ(UnitSet::all.ToString(), "UnitSet(right,left,up,down,forward,back)");
  // Bits 2 to 7 give 4 + 8 + 16 + 32 + 64 + 128 = 252; bits 0 and 1 stay clear.
  EXPECT_EQ(UnitSet::all.bits(), 252);
  EXPECT_EQ(UnitSet().Inverse(), UnitSet::all);

  // Bit 0 (zero) is a member that Inverse keeps and ToString never lists.
  const UnitSet with_zero = UnitSet(U::zero);
  EXPECT_TRUE(with_zero.Contains(U::zero));
  EXPECT_TRUE(with_zero.Inverse().Contains(U::zero));
  EXPECT_EQ(with_zero.ToString(), "UnitSet()");
}

}  // namespace
}  // namespace quillmar
