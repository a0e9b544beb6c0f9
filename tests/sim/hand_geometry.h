#pragma once

// Geometries written by hand for tests of a single step: groups with the
// movement they had in the previous cycle, which no model of cycle zero can
// give, and blocks placed exactly as a test needs them.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "grid/int3.h"
#include "grid/rotation_int.h"
#include "grid/unit_vector3_int.h"
#include "sim/blocks.h"
#include "sim/geometry.h"

namespace quillmar::testing {

class HandGeometry {
 public:
  static constexpr int kFixed = -1;  // a block without a group

  HandGeometry()
      : g_(std::make_shared<Geometry>()),
        walls_(std::make_shared<WallMap>()),
        origin_(std::make_shared<RunOrigin>()) {
    // Blocks without a group stay the same objects for the whole run.
    g_->origin = origin_;
  }

  // A new group that moved `movement` in the previous cycle; its index.
  int Group(UnitVector3Int movement = UnitVector3Int::zero) {
    quillmar::Group* group = g_->NewGroup();
    group->movement = movement;
    return static_cast<int>(g_->ordered_groups.size()) - 1;
  }

  // Appends a block of class T to the block list.
  template <class T>
  T* Add(Int3 cell, int group, RotationInt rotation = RotationInt::identity) {
    auto* block = new (origin_->arena.allocate(sizeof(T), alignof(T))) T();
    return Place(block, cell, group, rotation);
  }
  ProductBlock* Product(Int3 cell, uint8_t kind, int group,
                        RotationInt rotation = RotationInt::identity) {
    auto* block = new (origin_->arena.allocate(sizeof(ProductBlock), alignof(ProductBlock)))
        ProductBlock(kind);
    return Place(block, cell, group, rotation);
  }
  HandGeometry& Wall(Int3 cell) {
    auto wall = std::make_shared<quillmar::Wall>();
    wall->position = cell;
    walls_->insert({cell, wall});
    Widen(cell);
    return *this;
  }

  // The geometry before it is handed out, for fields a test sets itself.
  Geometry& geometry() { return *g_; }

  std::shared_ptr<const Geometry> Build() {
    auto settings = std::make_shared<FixedGeometrySettings>();
    settings->model_bounds_min = min_;
    settings->model_bounds_max = max_;
    g_->settings = settings;
    g_->walls = walls_;
    return g_;
  }

 private:
  template <class T>
  T* Place(T* block, Int3 cell, int group, RotationInt rotation) {
    block->position = cell;
    block->rotation = rotation;
    block->group = group == kFixed ? nullptr : g_->ordered_groups.at(static_cast<size_t>(group));
    g_->blocks.push_back(block);
    Widen(cell);
    return block;
  }
  void Widen(Int3 cell) {
    if (empty_) {
      min_ = max_ = cell;
      empty_ = false;
      return;
    }
    min_ = {std::min(min_.x, cell.x), std::min(min_.y, cell.y), std::min(min_.z, cell.z)};
    max_ = {std::max(max_.x, cell.x), std::max(max_.y, cell.y), std::max(max_.z, cell.z)};
  }

  std::shared_ptr<Geometry> g_;
  std::shared_ptr<WallMap> walls_;
  std::shared_ptr<RunOrigin> origin_;
  Int3 min_, max_;
  bool empty_ = true;
};

}  // namespace quillmar::testing
