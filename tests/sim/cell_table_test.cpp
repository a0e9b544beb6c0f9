#include "sim/cell_table.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "sim/cell_map.h"

namespace quillmar {
namespace {

// The dense table must answer every operation exactly as the hash map it
// replaces, inside its box, on its faces, just outside and far outside, so a
// machine that straddles the box edge behaves the same on both sides.
struct Case {
  const char* name;
  Int3 min, max;
  size_t expected_cells;
};

class CellTableMatchesCellMap : public ::testing::TestWithParam<Case> {};

TEST_P(CellTableMatchesCellMap, OnEveryOperationNearAndAcrossTheBoxEdges) {
  const Case& c = GetParam();
  static int values[64];
  CellTable<int*> table;
  table.Cover(c.min, c.max, c.expected_cells);
  CellMap<int*> reference;

  std::mt19937 random(12345);
  // Cells from one beyond the box to one beyond it on every axis, plus a few
  // far away and one whose packed key wraps onto a cell of the box.
  auto coordinate = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo - 2, hi + 2)(random); };
  auto cell = [&]() -> Int3 {
    switch (random() % 16) {
      case 0: return {c.min.x - 1000, c.min.y, c.max.z + 77};
      case 1: return {c.min.x + (1 << 21), c.min.y, c.min.z};
      default: return {coordinate(c.min.x, c.max.x), coordinate(c.min.y, c.max.y), coordinate(c.min.z, c.max.z)};
    }
  };
  for (int step = 0; step < 20000; ++step) {
    const Int3 at = cell();
    int* value = &values[random() % 64];
    switch (random() % 5) {
      case 0: {
        bool table_threw = false, reference_threw = false;
        try { table.Add(at, value); } catch (const DuplicateKeyError&) { table_threw = true; }
        try { reference.Add(at, value); } catch (const DuplicateKeyError&) { reference_threw = true; }
        ASSERT_EQ(table_threw, reference_threw) << "Add at step " << step;
        break;
      }
      case 1:
        table.Set(at, value);
        reference.Set(at, value);
        break;
      case 2:
        ASSERT_EQ(table.Erase(at), reference.Erase(at)) << "Erase at step " << step;
        break;
      case 3:
        ASSERT_EQ(table.Contains(at), reference.Contains(at)) << "Contains at step " << step;
        break;
      default: {
        int** found = table.Find(at);
        int** expected = reference.Find(at);
        ASSERT_EQ(found == nullptr, expected == nullptr) << "Find at step " << step;
        if (found != nullptr) {
          ASSERT_EQ(*found, *expected);
        }
        if (expected == nullptr) {
          EXPECT_THROW(table.At(at), KeyNotFoundError);
        } else {
          EXPECT_EQ(table.At(at), *expected);
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, CellTableMatchesCellMap,
    ::testing::Values(Case{"SmallBoxAroundTheOrigin", {-3, -2, -4}, {5, 1, 6}, 100},
                      Case{"FlatFactoryFarFromTheOrigin", {900, 0, -1200}, {960, 2, -1150}, 2000},
                      Case{"OneCell", {7, 7, 7}, {7, 7, 7}, 1},
                      Case{"BoxTooLargeForItsCellsStaysHashed", {0, 0, 0}, {3000, 3000, 10}, 10},
                      Case{"EmptyBoxStaysHashed", {5, 0, 0}, {4, 0, 0}, 10}),
    [](const ::testing::TestParamInfo<Case>& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace quillmar
