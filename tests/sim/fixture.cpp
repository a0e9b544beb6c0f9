/*
 * Steps geometries forward and finds blocks and product cells in them for the simulation tests.
 */
#include "sim/fixture.h"

#include <gtest/gtest.h>

namespace quillmar::testing {

const Block* BlockAt(const Geometry& g, Int3 cell) {
  const std::vector<const Block*> found = BlocksAt(g, cell);
  // Not fatal: with two blocks in the cell the test fails, yet the first in list order is still
  // returned.
  EXPECT_LE(found.size(), 1u) << "several blocks at " << cell.ToString();
  return found.empty() ? nullptr : found.front();
}

std::shared_ptr<const Geometry> Steps(std::shared_ptr<const Geometry> g, int n) {
  for (int i = 0; i < n; ++i) g = Geometry::ComputeNextStep(*g);
  return g;
}

std::vector<Int3> ProductCells(const Geometry& g) {
  std::vector<Int3> cells;
  for (const Block* b : g.blocks) {
    if (dynamic_cast<const ProductBlock*>(b) != nullptr) cells.push_back(b->position);
  }
  return cells;
}

}  // namespace quillmar::testing
