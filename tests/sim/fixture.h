#pragma once

// Small factories for tests: a model built block by block, and look-ups in
// the geometries it runs to.

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "grid/int3.h"
#include "grid/rotation_int.h"
#include "grid/unit_vector3_int.h"
#include "sim/blocks.h"
#include "sim/geometry.h"
#include "sim/model.h"

namespace quillmar {
// Cells read as "(x, y, z)" in test failures.
inline void PrintTo(const Int3& cell, std::ostream* os) { *os << cell.ToString(); }
}  // namespace quillmar

namespace quillmar::testing {

// The rotation whose forward and up are the given directions.
inline RotationInt Facing(UnitVector3Int forward, UnitVector3Int up = UnitVector3Int::up) {
  return RotationInt(forward, UnitVector3Int::Cross(up, forward));
}

class ModelBuilder {
 public:
  template <class T>
  ModelBuilder& Add(Int3 cell, RotationInt rotation = RotationInt::identity) {
    auto block = std::make_shared<T>();
    block->position = cell;
    block->rotation = rotation;
    model_.AddBlock(std::move(block));
    return *this;
  }
  ModelBuilder& Wall(Int3 cell, uint8_t kind = 0) {
    auto wall = std::make_shared<quillmar::Wall>(kind);
    wall->position = cell;
    model_.AddBlock(std::move(wall));
    return *this;
  }
  // Walls in every cell of the box from min to max.
  ModelBuilder& Walls(Int3 min, Int3 max) {
    for (int x = min.x; x <= max.x; ++x) {
      for (int y = min.y; y <= max.y; ++y) {
        for (int z = min.z; z <= max.z; ++z) Wall({x, y, z});
      }
    }
    return *this;
  }
  ModelBuilder& Product(Int3 cell, uint8_t kind, RotationInt rotation = RotationInt::identity) {
    auto product = std::make_shared<ProductBlock>(kind);
    product->position = cell;
    product->rotation = rotation;
    model_.AddBlock(std::move(product));
    return *this;
  }
  // A belt at cell moving what lies on it towards forward.
  ModelBuilder& Conveyor(Int3 cell, UnitVector3Int forward) {
    return Add<ConveyorBlock>(cell, Facing(forward));
  }
  // An input conveyor at cell releasing a product of kind above it.
  ModelBuilder& Input(Int3 cell, uint8_t kind, UnitVector3Int forward = UnitVector3Int::forward) {
    Add<InputConveyorBlock>(cell, Facing(forward));
    return Product(cell + Int3{0, 1, 0}, kind);
  }
  // An output number block at cell expecting a product of kind above it.
  ModelBuilder& Output(Int3 cell, uint8_t kind) {
    Add<OutputNumberBlock>(cell);
    return Product(cell + Int3{0, 1, 0}, kind);
  }
  ModelBuilder& MinInputSteps(int n) {
    model_.ChangeMinInputSteps(n, false);
    return *this;
  }

  Model& model() { return model_; }
  std::shared_ptr<const Geometry> Build(ProductDefinitions definitions = nullptr) const {
    return model_.BuildInitialGeometry(std::move(definitions));
  }

 private:
  Model model_;
};

// The blocks of a geometry standing at cell, in list order.
inline std::vector<const Block*> BlocksAt(const Geometry& g, Int3 cell) {
  std::vector<const Block*> found;
  for (const Block* b : g.blocks) {
    if (b->position == cell) found.push_back(b);
  }
  return found;
}

// The one block at cell (nullptr when there is none; fails the test when
// there are several).
const Block* BlockAt(const Geometry& g, Int3 cell);

// The index of a group in ordered_groups, -1 when absent.
inline int GroupIndex(const Geometry& g, const Group* group) {
  for (size_t i = 0; i < g.ordered_groups.size(); ++i) {
    if (g.ordered_groups[i] == group) return static_cast<int>(i);
  }
  return -1;
}

// Steps n times from g.
std::shared_ptr<const Geometry> Steps(std::shared_ptr<const Geometry> g, int n);

// The cells of the products in a geometry, in list order.
std::vector<Int3> ProductCells(const Geometry& g);

}  // namespace quillmar::testing
