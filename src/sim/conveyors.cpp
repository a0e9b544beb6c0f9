// Belts push the group resting on them along their forward direction.

#include "sim/geometry_updater.h"

#include <algorithm>

namespace quillmar {
namespace {

// What the belts under one carried group add up to, read again in the
// order of the groups: small, so that this second pass stays in the cache.
struct ConveyorSummary {
  Int3 push;              // sum of the forward vectors of the conveyors that count
  int32_t computed_mask = 0;  // bit c: evaluated; bit c + 8: refused
};
// The push set of each direction evaluated, for the first pass only.
using ConveyorPushes = std::array<const GeometryUpdater::PushGroups*, 8>;

}  // namespace

void GeometryUpdater::ApplyConveyors() {
  // One summary per carried group, found through the group's own index.
  std::vector<ConveyorSummary> summaries;
  std::pmr::vector<ConveyorPushes> pushes(&scratch_);
  for (ComputeGroup* cg : all_compute_groups_) cg->conveyor_summary = -1;

  // The belts' cells and turns as MakeComputeGroups noted them, which spares
  // reading every belt's block.
  for (const InitialConveyor& conveyor : InitialConveyors()) {
    const Int3 carried = conveyor.position + static_cast<Int3>(conveyor.rotation.up());
    ComputeGroup* cg = ComputeGroupByInitialPos(carried);
    if (cg == nullptr || cg->final_group_done) continue;
    if (cg->conveyor_summary < 0) {
      cg->conveyor_summary = static_cast<int32_t>(summaries.size());
      summaries.emplace_back();
      pushes.emplace_back();
    }
    ConveyorSummary& summary = summaries[static_cast<size_t>(cg->conveyor_summary)];
    ConveyorPushes& summary_pushes = pushes[static_cast<size_t>(cg->conveyor_summary)];

    const UnitVector3Int d = conveyor.rotation.forward();
    const int c = d.ToByte();
    if ((summary.computed_mask >> c) & 1) {
      if ((summary.computed_mask >> (c + 8)) & 1) continue;
    } else {
      summary.computed_mask |= 1 << c;
      const PushGroups* set = nullptr;
      if (!PushAllowed(cg, d, set, /*inertia=*/false)) {
        summary.computed_mask |= 1 << (c + 8);
        continue;
      }
      summary_pushes[c] = set;
    }

    // A conveyor that the push would carry along does not count. A conveyor
    // without a group has no compute group at its cell (only grouped blocks
    // are filed there), so the look-up is skipped for fixed belts.
    const ComputeGroup* g2 =
        conveyor.grouped ? ComputeGroupByInitialPos(conveyor.position) : nullptr;
    if (g2 != nullptr) {
      const PushGroups* set = summary_pushes[c];
      if (set == nullptr ? g2 == cg : std::find(set->begin(), set->end(), g2) != set->end()) {
        continue;
      }
    }
    summary.push += static_cast<Int3>(d);
  }

  // Vertical first, then forward/back, then right/left: once a push is done
  // the group is decided and the later ones are refused.
  for (ComputeGroup* cg : compute_groups) {
    if (cg->conveyor_summary < 0) continue;
    const Int3 push = summaries[static_cast<size_t>(cg->conveyor_summary)].push;
    cg->initial_inertia = UnitVector3Int::zero;
    if (push.y != 0) Push(cg, push.y > 0 ? UnitVector3Int::up : UnitVector3Int::down, false);
    if (push.z != 0) Push(cg, push.z > 0 ? UnitVector3Int::forward : UnitVector3Int::back, false);
    if (push.x != 0) Push(cg, push.x > 0 ? UnitVector3Int::right : UnitVector3Int::left, false);
  }
}

}  // namespace quillmar
