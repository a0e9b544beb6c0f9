// The product table: each stored mask accepts exactly the orientations in
// which the product looks the same, as the rotation tables work them out.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>

#include "levels/product_table.h"

namespace quillmar {
namespace {
using U = UnitVector3Int;

// Tries the 64 six-bit codes and keeps the valid ones, which are the 24 ways a cube can be turned.
std::vector<RotationInt> AllRotations() {
  std::vector<RotationInt> all;
  for (int code = 0; code < 64; ++code) {
    if (RotationInt::ByteValid(static_cast<uint8_t>(code))) {
      all.push_back(RotationInt::FromByte(static_cast<uint8_t>(code)));
    }
  }
  return all;
}

// Where each mark of a look ends up when the product stands in `rotation`:
// two orientations look alike when these agree.
std::vector<std::string> Appearance(const ProductLook& look, RotationInt rotation) {
  // Each mark becomes a text of its pattern and turned face, followed by a direction only where
  // the pattern shows one. A dot leaves toward out, so turning it about its own face changes
  // nothing.
  std::vector<std::string> seen;
  for (const ProductMark& mark : look.marks) {
    const U face = rotation * mark.face;
    U toward = rotation * mark.toward;
    std::string text = std::to_string(static_cast<int>(mark.pattern)) + std::string(face.ToString());
    if (mark.pattern == ProductMark::Pattern::Arrow) text += std::string(toward.ToString());
    // A bar has no head, so both of its ends must give the same text. Opposite directions are
    // taken to differ in the low bit of their byte, and flipping the odd one leaves a single name
    // for the pair.
    if (mark.pattern == ProductMark::Pattern::Bar) {
      if (toward.ToByte() & 1) toward = -toward;
      text += std::string(toward.ToString());
    }
    seen.push_back(text);
  }
  // Marks have no order of their own. Sorting lets two equal dots that have changed places still
  // compare equal.
  std::sort(seen.begin(), seen.end());
  return seen;
}

TEST(ProductTable, EveryMaskAcceptsExactlyTheOrientationsThatLookAlike) {
  const ProductTable table = LoadProductTable(ProductTableFile(QUILLMAR_TEST_RESOURCES));
  ASSERT_EQ(table.looks.size(), 13u);
  for (size_t kind = 0; kind < table.looks.size(); ++kind) {
    SCOPED_TRACE("kind " + std::to_string(kind) + " " + table.looks[kind].name);
    const ProductDefinition& definition = table.definitions[kind];
    // Each pair of orientations is compared, 24 x 24 = 576 for a kind. The stored mask is held
    // against the turned marks and not against LookRotationMask, so a mistake in that function
    // cannot hide here.
    for (RotationInt actual : AllRotations()) {
      for (RotationInt target : AllRotations()) {
        const bool alike =
            Appearance(table.looks[kind], actual) == Appearance(table.looks[kind], target);
        ASSERT_EQ(definition.RotationIsAcceptable(actual, target), alike)
            << actual.ToString() << " at an output wanting " << target.ToString();
      }
    }
  }
  // Orientation matters for some kinds, or rotators would have nothing to do.
  EXPECT_NE(table.definitions[3].rotationMask, 0u);
  // A set bit refuses a rotation, so a mask of 0 accepts every orientation.
  EXPECT_EQ(table.definitions[12].rotationMask, 0u);  // the look of a missing kind
}

TEST(ProductTable, SymmetriesOfTheMarkPatterns) {
  struct Case {
    std::vector<ProductMark> marks;
    size_t orientations;
  };
  using P = ProductMark::Pattern;
  // The counts follow from geometry. One dot allows the 4 turns about its axis; a dot on the
  // opposite face adds the flips, 4 x 2 = 8. A bar allows a half turn, an arrow nothing but
  // standing still. Dots on two adjacent faces allow the one half turn that swaps them, which
  // makes 2.
  const std::vector<Case> cases = {
      {{}, 24},
      {{{P::Dot, U::up, U::zero}}, 4},
      {{{P::Dot, U::up, U::zero}, {P::Dot, U::down, U::zero}}, 8},
      {{{P::Bar, U::up, U::forward}}, 2},
      {{{P::Arrow, U::up, U::forward}}, 1},
      {{{P::Dot, U::forward, U::zero}, {P::Dot, U::right, U::zero}}, 2},
  };
  for (const Case& c : cases) {
    ProductLook look;
    look.marks = c.marks;
    EXPECT_EQ(LookSymmetries(look).size(), c.orientations);
    // The mask has a bit for each rotation that changes the look: a single dot keeps 4 of 24 and
    // sets 20 bits, an arrow keeps 1 and sets 23.
    EXPECT_EQ(std::popcount(LookRotationMask(look)), static_cast<int>(24 - c.orientations));
  }
}

TEST(ProductTable, FaultyTablesAreRefusedWithTheCause) {
  // The last table is well formed but holds kind 0 alone, so it is the check for a complete set of
  // kinds that refuses it.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"[]", "expected {\"products\""},
      {R"({"products": [{"kind": 1, "name": "x", "colour": "#000000", "rotationMask": "0"}]})",
       "out of order"},
      {R"({"products": [{"kind": 0, "name": "x", "colour": "red", "rotationMask": "0"}]})",
       "colour is #RRGGBB"},
      {R"({"products": [{"kind": 0, "name": "x", "colour": "#000000", "rotationMask": "0",
          "marks": [{"pattern": "arrow", "face": "up", "toward": "up"}]}]})",
       "points along its face"},
      {R"({"products": [{"kind": 0, "name": "x", "colour": "#000000", "rotationMask": "0"}]})",
       "kinds 0 to 12"},
  };
  for (const auto& [text, message] : cases) {
    try {
      ReadProductTable(text);
      ADD_FAILURE() << text;
    } catch (const ProductTableError& error) {
      EXPECT_NE(std::string(error.what()).find(message), std::string::npos) << error.what();
    }
  }
}

}  // namespace
}  // namespace quillmar
