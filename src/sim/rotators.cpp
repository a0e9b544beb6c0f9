// Rotators turn the group in front of them a quarter turn about their up
// axis, with every group linked to it through pushers and extensions. The
// turn is all or nothing: every destination cell must be free, and so must
// every cell that a cube's corners sweep through on the way.

#include <absl/container/flat_hash_set.h>
#include <tsl/ordered_set.h>

#include <memory>
#include <vector>

#include "grid/int_ex.h"
#include "sim/cell_centre.h"
#include "sim/geometry_updater.h"
#include "sim/rotation_sweep.h"

namespace quillmar {
namespace {

using ComputeGroup = GeometryUpdater::ComputeGroup;

// What a cell means to the turn under way. RotationBlocked is the signal
// that abandons the turn: the cell was swept by an earlier turn of this step.
enum class CellCheck { Free, Taken, RotationBlocked };

class RotatorTurns {
 public:
  explicit RotatorTurns(GeometryUpdater& updater) : u_(updater) {}

  void Run() {
    for (RotatorBlock* rotator : u_.EnumInitialBlocks<RotatorBlock>()) Turn(*rotator);
  }

 private:
  void Turn(RotatorBlock& rotator) {
    // A rotator that turned rests for one cycle.
    const auto shown = u_.initial.rotations.find(rotator.position);
    if (shown != u_.initial.rotations.end() && shown->second == RotatorBlock::TAG_ACTIVE) {
      TurningRotators().emplace_back(&rotator, RotatorBlock::TAG_AFTERGLOW);
      return;
    }
    center_ = rotator.position + static_cast<Int3>(rotator.rotation.forward());
    ComputeGroup* cg = u_.ComputeGroupByInitialPos(center_);
    if (cg == nullptr || cg->final_group_done) return;
    own_ = u_.ComputeGroupByInitialPos(rotator.position);
    if (own_ == cg) return;

    r_ = rotator.rotation;
    invr_ = RotationInt::Inverse(r_);
    rotation_axis_ = r_.up();
    corners_.clear();
    swept_.clear();

    if (!CollectLinkedGroups(cg)) return;
    for (ComputeGroup* g : cg_with_extensions_) g->initial_inertia = UnitVector3Int::zero;
    if (!DestinationsFree() || !CornerArcsFree()) return;
    Commit();
    u_.SoundEffect(Fx::Rotate, CellCentre(rotator.position));
    TurningRotators().emplace_back(&rotator, RotatorBlock::TAG_ACTIVE);
  }

  std::vector<std::pair<RotatorBlock*, int>>& TurningRotators() {
    if (!u_.turning_rotators) u_.turning_rotators.emplace();
    return *u_.turning_rotators;
  }

  Int3 RotatedPos(Int3 pos) const { return invr_ * (pos - center_); }
  Int3 RealPos(Int3 rpos) const { return r_ * rpos + center_; }

  // The groups that turn with cg: linked through pushers and extensions.
  // False when one of them cannot turn (none, already decided, or the
  // rotator's own group).
  bool CollectLinkedGroups(ComputeGroup* cg) {
    cg_with_extensions_.clear();
    in_turn_.clear();
    stack_.clear();
    stack_.push_back(cg);
    while (!stack_.empty()) {
      ComputeGroup* g = stack_.back();
      stack_.pop_back();
      if (!in_turn_.insert(g).second) continue;
      cg_with_extensions_.push_back(g);
      if (g == nullptr || g->final_group_done || g == own_) return false;
      for (const Block* b : g->initial_blocks) {
        if (const auto* pusher = AsBlock<PusherBlock>(b)) {
          stack_.push_back(u_.GetPusherExtensionGroup(*pusher));
        } else if (const auto* extension = AsBlock<PusherExtensionBlock>(b)) {
          stack_.push_back(u_.ComputeGroupByInitialPos(u_.GetPusherBlock(*extension)->position));
        }
      }
    }
    return true;
  }

  CellCheck HasBlocker(Int3 rotated_pos, const Block*& block, bool final_pos) const {
    const Int3 p = RealPos(rotated_pos);
    if (u_.rotation_axis_by_position && u_.rotation_axis_by_position->Contains(p)) {
      return CellCheck::RotationBlocked;
    }
    Block* const* initial_block = u_.initial_blocks_by_pos.Find(p);
    block = initial_block != nullptr ? *initial_block : nullptr;
    if (Block* const* placed = u_.final_block_and_wall_positions.Find(p)) {
      const Block* v = *placed;
      if (v == nullptr || v->group == nullptr || final_pos) return CellCheck::Taken;
      const UnitVector3Int movement = v->group->movement;
      if (movement == rotation_axis_ || movement == -rotation_axis_) return CellCheck::Taken;
    }
    if (block == nullptr) return CellCheck::Free;
    return in_turn_.contains(u_.ComputeGroupByInitialPos(p)) ? CellCheck::Free : CellCheck::Taken;
  }

  bool Passes(Int3 rotated_pos, bool final_pos) const {
    const Block* block = nullptr;
    return HasBlocker(rotated_pos, block, final_pos) == CellCheck::Free;
  }

  // Every block's destination is free, and so is the cell between a block
  // beside the axis and the axis; collects the corners of every cube.
  bool DestinationsFree() {
    for (const ComputeGroup* g : cg_with_extensions_) {
      for (const Block* b : g->initial_blocks) {
        const auto [x, y, z] = RotatedPos(b->position);
        if (!Passes({z, y, -x}, /*final_pos=*/true)) return false;
        if ((x == 0) != (z == 0)) {
          const Int3 nearer =
              x != 0 ? Int3{x - IntEx::Sign(x), y, z} : Int3{0, y, z - IntEx::Sign(z)};
          if (!Passes(nearer, /*final_pos=*/false)) return false;
        }
        corners_.insert({x, y, z});
        corners_.insert({x + 1, y, z});
        corners_.insert({x, y, z + 1});
        corners_.insert({x + 1, y, z + 1});
      }
    }
    return true;
  }

  // The cells that the corners cross on their arcs are free.
  bool CornerArcsFree() {
    for (const Int3 corner : corners_) {
      const int32_t y = corner.y;
      const auto centre_corner = [&](int32_t ix, int32_t iz) {
        const Block* block = nullptr;
        const CellCheck check = HasBlocker({ix, y, iz}, block, /*final_pos=*/false);
        const bool blocked = check == CellCheck::RotationBlocked ||
                             (check == CellCheck::Taken && !FacesCentre(block));
        return blocked ? ArcVisit::Blocked : ArcVisit::Continue;
      };
      const auto swept_cell = [&](int32_t ix, int32_t iz) {
        const Int3 cell{ix, y, iz};
        if (!swept_.insert(cell).second) return ArcVisit::Continue;
        return Passes(cell, /*final_pos=*/false) ? ArcVisit::Continue : ArcVisit::Blocked;
      };
      const auto bad_arc = [] { GeometryUpdater::Assert(false); };
      if (FollowCornerArc(corner.x, corner.z, centre_corner, swept_cell, bad_arc) ==
          ArcVisit::Blocked) {
        return false;
      }
    }
    return true;
  }

  // The turning rotator itself, or another one facing the same cell.
  bool FacesCentre(const Block* block) const {
    const auto* rotator = AsBlock<RotatorBlock>(block);
    return rotator != nullptr &&
           rotator->position + static_cast<Int3>(rotator->rotation.forward()) == center_;
  }

  void Commit() {
    if (!u_.rotation_axis_by_position) u_.rotation_axis_by_position.emplace();
    for (const Int3 cell : swept_) u_.rotation_axis_by_position->Add(RealPos(cell), rotation_axis_);
    // The quarter turn taking local forward to local right, in grid axes.
    const RotationInt quarter_turn(UnitVector3Int::right, UnitVector3Int::back);
    operation_rotate_ = r_ * quarter_turn * invr_;
    auto info = std::make_shared<GroupRotationInfo>();
    info->center = center_;
    info->rotation = r_;

    const GeometryUpdater::BlockAction turn_block = [this](Block& b) {
      const auto [x, y, z] = RotatedPos(b.position);
      b.position = RealPos({z, y, -x});
      b.rotation = operation_rotate_ * b.rotation;
    };
    for (ComputeGroup* g : cg_with_extensions_) {
      u_.MoveGroupNow(g, UnitVector3Int::zero, &turn_block);
      if (!u_.final->group_rotations.emplace(g->final_group, info).second) {
        throw DuplicateKeyError("an item with the same group has already been added");
      }
    }
  }

  GeometryUpdater& u_;
  // The turn under way.
  RotationInt r_;
  RotationInt invr_;
  RotationInt operation_rotate_;
  Int3 center_;
  UnitVector3Int rotation_axis_;
  ComputeGroup* own_ = nullptr;
  std::vector<ComputeGroup*> cg_with_extensions_;  // in the order they join
  absl::flat_hash_set<const ComputeGroup*> in_turn_;
  std::vector<ComputeGroup*> stack_;
  // Local cells: corners of the cubes' cross-sections, and cells swept.
  tsl::ordered_set<Int3, Int3Hash> corners_;
  tsl::ordered_set<Int3, Int3Hash> swept_;
};

}  // namespace

void GeometryUpdater::ApplyRotators() {
  RotatorTurns(*this).Run();
}

void GeometryUpdater::AddFinalRotations() {
  if (!turning_rotators) return;
  for (const auto& [rotator, tag] : *turning_rotators) {
    final->rotations.insert_or_assign(FinalMovement(*rotator), tag);
  }
}

}  // namespace quillmar
