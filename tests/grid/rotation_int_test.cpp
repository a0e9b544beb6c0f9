/*
 * Checks the 24 axis-aligned rotations first against a literal table, then against the algebra
 * they must obey. A rotation packs into one byte as its forward code times 8 plus its right code,
 * and the up axis follows from those two. Several tests walk the valid codes from AllRotations and
 * compare table products, integer vectors and quaternions with one another.
 */
#include "grid/rotation_int.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace quillmar {
namespace {

using U = UnitVector3Int;

// Filters the 64 codes through ByteValid, so the tests that loop over the result cover just what
// ByteValid accepts; CodeTableWithInverses pins that to 24.
std::vector<RotationInt> AllRotations() {
  std::vector<RotationInt> all;
  for (int c = 0; c < 64; ++c) {
    if (RotationInt::ByteValid(c)) all.push_back(RotationInt::FromByte(c));
  }
  return all;
}

// The 24 valid codes with their axes and inverses, as the file format fixes them.
TEST(RotationInt, CodeTableWithInverses) {
  // Each code is forward * 8 + right in UnitVector3Int codes: 20 is right (2) * 8 + up (4). The
  // ten rows that are their own inverse are the identity and the nine half turns.
  const struct {
    int code;
    U forward, right, up;
    int inverse;
  } table[] = {
      {20, U::right, U::up, U::forward, 38},   {21, U::right, U::down, U::back, 46},
      {22, U::right, U::forward, U::down, 22}, {23, U::right, U::back, U::up, 30},
      {28, U::left, U::up, U::back, 47},       {29, U::left, U::down, U::forward, 39},
      {30, U::left, U::forward, U::up, 23},    {31, U::left, U::back, U::down, 31},
      {34, U::up, U::right, U::back, 42},      {35, U::up, U::left, U::forward, 35},
      {38, U::up, U::forward, U::right, 20},   {39, U::up, U::back, U::left, 29},
      {42, U::down, U::right, U::forward, 34}, {43, U::down, U::left, U::back, 43},
      {46, U::down, U::forward, U::left, 21},  {47, U::down, U::back, U::right, 28},
      {50, U::forward, U::right, U::up, 50},   {51, U::forward, U::left, U::down, 51},
      {52, U::forward, U::up, U::left, 53},    {53, U::forward, U::down, U::right, 52},
      {58, U::back, U::right, U::down, 58},    {59, U::back, U::left, U::up, 59},
      {60, U::back, U::up, U::right, 60},      {61, U::back, U::down, U::left, 61},
  };
  int valid_count = 0;
  // Each bool adds 0 or 1. A total of 24, with all 24 rows below asserted valid, leaves no room
  // for an extra accepted code.
  for (int c = 0; c < 64; ++c) valid_count += RotationInt::ByteValid(c);
  EXPECT_EQ(valid_count, 24);

  for (const auto& row : table) {
    SCOPED_TRACE(row.code);
    ASSERT_TRUE(RotationInt::ByteValid(row.code));
    const RotationInt r = RotationInt::FromByte(row.code);
    EXPECT_EQ(r.forward(), row.forward);
    EXPECT_EQ(r.right(), row.right);
    EXPECT_EQ(r.up(), row.up);
    EXPECT_EQ(r.back(), -row.forward);
    EXPECT_EQ(r.ToByte(), row.code);
    EXPECT_EQ(r.GetHashCode(), row.code);
    EXPECT_EQ(RotationInt::InverseTable()[row.code], row.inverse);
    EXPECT_EQ(RotationInt::Inverse(r).ToByte(), row.inverse);
  }
  // Slots of invalid codes hold 0, which is itself an invalid code and so cannot pass for a real
  // inverse.
  for (int c = 0; c < 64; ++c) {
    if (!RotationInt::ByteValid(c)) {
      EXPECT_EQ(RotationInt::InverseTable()[c], 0) << c;
    }
  }
}

TEST(RotationInt, IdentityAndInvalidCodes) {
  EXPECT_EQ(RotationInt::identity.ToByte(), 50);
  EXPECT_EQ(RotationInt::FromByte(50), RotationInt::identity);
  EXPECT_EQ(RotationInt::identity.up(), U::up);
  EXPECT_EQ(RotationInt::identity.ToString(), "<forward,right>");
  EXPECT_THROW(RotationInt::FromByte(0), InvalidRotationError);
  EXPECT_THROW(RotationInt::FromByte(64), InvalidRotationError);
  EXPECT_THROW(RotationInt::FromByte(255), InvalidRotationError);
  // 16 pairs right with zero and 18 pairs right with itself, so neither spans a rotation; 20 pairs
  // right with up.
  EXPECT_FALSE(RotationInt::ByteValid(16));
  EXPECT_TRUE(RotationInt::ByteValid(20));
  EXPECT_FALSE(RotationInt::ByteValid(18));

  // The constructor takes parallel axes without throwing: up comes out as zero and the code as 4 *
  // 8 + 4 = 36. The error is raised only when such a value is put to use.
  const RotationInt parallel(U::up, U::up);
  EXPECT_EQ(parallel.up(), U::zero);
  EXPECT_EQ(parallel.ToByte(), 36);
  EXPECT_FALSE(RotationInt::ByteValid(36));
  EXPECT_THROW(static_cast<void>(static_cast<Quat>(parallel)), InvalidRotationError);
  EXPECT_THROW(RotationInt::Inverse(RotationInt()), InvalidRotationError);
  EXPECT_THROW(RotationInt() * RotationInt::identity, InvalidRotationError);
}

TEST(RotationInt, GroupLawsHoldForEveryRotation) {
  const RotationInt id = RotationInt::identity;
  for (RotationInt q : AllRotations()) {
    SCOPED_TRACE(q.ToByte());
    EXPECT_EQ(q * RotationInt::Inverse(q), id);
    EXPECT_EQ(RotationInt::Inverse(q) * q, id);
    EXPECT_EQ(id * q, q);
    EXPECT_EQ(q * id, q);
    EXPECT_EQ(RotationInt::RoundToInt(static_cast<Quat>(q)), q);
    // A quaternion, its negative and a scaled copy all describe the same turn, so rounding must
    // depend on neither sign nor length.
    EXPECT_EQ(RotationInt::RoundToInt(-static_cast<Quat>(q)), q);
    EXPECT_EQ(RotationInt::RoundToInt(static_cast<Quat>(q) * 3.0f), q);
    EXPECT_EQ(q * static_cast<Int3>(U::right), static_cast<Int3>(q.right()));
    EXPECT_EQ(q * U::up, q.up());
    EXPECT_EQ(q * U::zero, U::zero);
  }
}

TEST(RotationInt, ProductTableMatchesMatrixProducts) {
  // (a * b) * v must equal a * (b * v) for every pair, on a vector with
  // distinct components so that every axis permutation shows.
  const Int3 v{1, 2, 3};
  for (RotationInt a : AllRotations()) {
    for (RotationInt b : AllRotations()) {
      const RotationInt ab = a * b;
      // The table is flat with 64 entries per left operand: 20 times 23 sits at 20 * 64 + 23 =
      // 1303.
      EXPECT_EQ(RotationInt::ProductTable()[a.ToByte() * 64 + b.ToByte()], ab.ToByte());
      EXPECT_EQ(ab * v, a * (b * v)) << int(a.ToByte()) << " " << int(b.ToByte());
    }
  }
}

TEST(RotationInt, QuarterTurnAboutUp) {
  // Code 23 has forward = right and right = back. Applied twice it gives forward = back and right
  // = left, which is 7 * 8 + 3 = 59.
  const RotationInt q = RotationInt::FromByte(23);
  EXPECT_EQ(q * Int3(0, 0, 1), Int3(1, 0, 0));
  EXPECT_EQ(q * Int3(1, 0, 0), Int3(0, 0, -1));
  EXPECT_EQ(q * U::up, U::up);
  EXPECT_EQ((q * q).ToByte(), 59);
  EXPECT_EQ(RotationInt::Inverse(q).ToByte(), 30);

  // Code 20 moves x to y, y to z and z to x, so it takes three applications to return to the
  // start.
  const RotationInt r = RotationInt::FromByte(20);
  EXPECT_EQ(r * r * r, RotationInt::identity);
  EXPECT_NE(r * r, RotationInt::identity);
}

TEST(RotationInt, QuaternionTurnsLikeTheIntegerRotation) {
  for (RotationInt q : AllRotations()) {
    const Quat quat = static_cast<Quat>(q);
    // Comparing turned directions catches a conversion to the wrong handedness, which a round trip
    // through RoundToInt could miss if both ways shared the mistake.
    for (U u : U::steps) {
      const Vec3 turned = quat * static_cast<Vec3>(u);
      const Vec3 expected = static_cast<Vec3>(q * u);
      EXPECT_NEAR(turned.x, expected.x, 1e-5f);
      EXPECT_NEAR(turned.y, expected.y, 1e-5f);
      EXPECT_NEAR(turned.z, expected.z, 1e-5f);
    }
  }
}

TEST(RotationInt, RoundToIntPicksNearestAndFailsOnNaN) {
  // A small tilt away from the identity still rounds to it.
  const Quat tilted = glm::angleAxis(0.2f, glm::normalize(Vec3(1.0f, 1.0f, 0.0f)));
  EXPECT_EQ(RotationInt::RoundToInt(tilted), RotationInt::identity);
  const Quat nan_quat(std::nanf(""), 0.0f, 0.0f, 0.0f);
  EXPECT_THROW(RotationInt::RoundToInt(nan_quat), InvalidRotationError);
}

}  // namespace
}  // namespace quillmar
