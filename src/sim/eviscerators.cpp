// Eviscerators destroy the product cubes in front of them once every group's
// movement is decided; what is left of a partly destroyed group falls apart
// into its connected pieces, each a group of its own.

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include <optional>
#include <vector>

#include "sim/cell_centre.h"
#include "sim/geometry_updater.h"

namespace quillmar {
namespace {

using ComputeGroup = GeometryUpdater::ComputeGroup;

// The elements of list in order, each element with an entry in replacements
// giving way to the elements of its entry.
std::vector<ComputeGroup*> ListWithReplacement(
    const std::vector<ComputeGroup*>& list,
    const absl::flat_hash_map<const ComputeGroup*, std::vector<ComputeGroup*>>& replacements) {
  std::vector<ComputeGroup*> result;
  result.reserve(list.size() + replacements.size());
  for (ComputeGroup* cg : list) {
    const auto it = replacements.find(cg);
    if (it == replacements.end()) {
      result.push_back(cg);
    } else {
      result.insert(result.end(), it->second.begin(), it->second.end());
    }
  }
  return result;
}

// NewPiece() gives a new decided compute group without initial blocks.
template <class NewPiece>
class Evisceration {
 public:
  Evisceration(GeometryUpdater& updater, NewPiece new_piece) : u_(updater), new_piece_(new_piece) {}

  void Run() {
    for (const EvisceratorBlock* e : u_.EnumInitialBlocks<EvisceratorBlock>()) MarkInFront(*e);
    if (destroyed_order_.empty()) return;
    std::erase_if(u_.final->blocks, [&](const Block* b) { return destroyed_.contains(b); });
    for (const Block* d : destroyed_order_) SplitGroupOf(*d);
    GeometryUpdater::Assert(u_.final->eviscerated_blocks.size() == destroyed_order_.size());
    u_.compute_groups = ListWithReplacement(u_.compute_groups, replacements_);
  }

 private:
  UnitVector3Int FinalMovementOfGroupAt(Int3 position) const {
    const ComputeGroup* cg = u_.ComputeGroupByInitialPos(position);
    return cg != nullptr ? cg->final_group->movement : UnitVector3Int::zero;
  }

  // The copy placed at a cell, none for a wall or a fixed block or nothing.
  Block* PlacedAt(Int3 cell) const {
    Block* const* placed = u_.final_block_and_wall_positions.Find(cell);
    return placed != nullptr ? *placed : nullptr;
  }

  // Whether the initial block at cell is a product whose group moved, and
  // where it went.
  std::optional<UnitVector3Int> ProductMovedAwayFrom(Int3 cell) const {
    Block* const* found = u_.initial_blocks_by_pos.Find(cell);
    if (found == nullptr || !(*found)->CanBeDestroyed()) return std::nullopt;
    const ComputeGroup* cg = u_.ComputeGroupByInitialPos(cell);
    if (cg == nullptr || !cg->final_group->movement) return std::nullopt;
    return cg->final_group->movement;
  }

  void MarkInFront(const EvisceratorBlock& e) {
    const Int3 t = e.position + static_cast<Int3>(e.rotation.forward());
    const UnitVector3Int m = FinalMovementOfGroupAt(e.position);
    MarkDestroyed(PlacedAt(t), m);
    // A product in front at the start of the step is caught though it moved away.
    if (const auto d = ProductMovedAwayFrom(t)) {
      MarkDestroyed(u_.final_block_and_wall_positions.At(t + static_cast<Int3>(*d)), std::nullopt);
    }
    if (!m) return;
    // And so is one in front of where the eviscerator went.
    const Int3 t2 = t + static_cast<Int3>(m);
    MarkDestroyed(PlacedAt(t2), std::nullopt);
    if (const auto d2 = ProductMovedAwayFrom(t2)) {
      MarkDestroyed(u_.final_block_and_wall_positions.At(t2 + static_cast<Int3>(*d2)), m);
    }
  }

  void MarkDestroyed(Block* block, std::optional<UnitVector3Int> unless_moves) {
    if (block == nullptr) return;
    GeometryUpdater::Assert(block->group != nullptr);
    if (!block->CanBeDestroyed() || u_.final->group_rotations.contains(block->group)) return;
    // A block travelling along with the eviscerator is spared.
    if (unless_moves && *unless_moves && block->group->movement == *unless_moves) return;
    if (destroyed_.insert(block).second) destroyed_order_.push_back(block);
  }

  // Replaces the compute group of a destroyed copy by the pieces of its
  // surviving copies.
  void SplitGroupOf(const Block& d) {
    ComputeGroup* cg =
        u_.compute_groups_by_initial_pos.At(d.position - static_cast<Int3>(d.group->movement));
    GeometryUpdater::Assert(cg->final_group == d.group);
    if (replacements_.contains(cg)) return;

    const Int3 moved = static_cast<Int3>(cg->final_group->movement);
    for (const Block* x : cg->initial_blocks) {
      const bool is_extension = IsPusherExtension(x);
      const CellTable<Block*>& placed =
          is_extension ? u_.final_extension_blocks_positions : u_.final_block_and_wall_positions;
      Block* const* found = placed.Find(x->position + moved);
      GeometryUpdater::Assert(found != nullptr && *found != nullptr &&
                              (*found)->group == cg->final_group);
      Block* y = *found;
      if (destroyed_.contains(y)) {
        u_.final->eviscerated_blocks.push_back(y);
        u_.SoundEffect(Fx::Eviscerate, CellCentre(y->position));
      } else {
        survivors_.push_back(y);
        (is_extension ? extension_survivors_ : other_survivors_).Add(y->position, y);
      }
    }

    std::vector<ComputeGroup*>& pieces = replacements_[cg];
    for (Block* y : survivors_) {
      if (y->group == cg->final_group) pieces.push_back(BuildPiece(*y, *cg));
    }
    GeometryUpdater::Assert(extension_survivors_.empty() && other_survivors_.empty());
    survivors_.clear();
  }

  // Gives every surviving copy connected to `start` one new group.
  ComputeGroup* BuildPiece(Block& start, const ComputeGroup& cg) {
    const Group* old_group = cg.final_group;
    GeometryUpdater::Assert(SurvivorsAt(start).Erase(start.position));
    stack_.push_back(&start);
    ComputeGroup* piece = new_piece_();
    Group* group = piece->final_group;
    group->movement = old_group->movement;

    while (!stack_.empty()) {
      Block* z = stack_.back();
      stack_.pop_back();
      GeometryUpdater::Assert(z->group == old_group);
      z->group = group;
      for (const UnitVector3Int s : UnitVector3Int::steps) {
        if (Block* w = TakeNeighbour(*z, s)) stack_.push_back(w);
      }
    }
    return piece;
  }

  // The surviving neighbour of z in direction s that belongs to z's piece,
  // taken out of its survivor map; none if there is none.
  Block* TakeNeighbour(const Block& z, UnitVector3Int s) {
    const Int3 n = z.position + static_cast<Int3>(s);
    // An extension holds on only by its front face.
    if (Block* const* w = extension_survivors_.Find(n);
        w != nullptr && (*w)->rotation.back() == s) {
      Block* taken = *w;
      extension_survivors_.Erase(n);
      return taken;
    }
    Block* const* w = other_survivors_.Find(n);
    if (w == nullptr) return nullptr;
    // A pusher's front waits for its retracted extension, not yet reached.
    if (IsPusher(&z) && s == z.rotation.forward() && extension_survivors_.Contains(z.position)) {
      return nullptr;
    }
    Block* taken = *w;
    other_survivors_.Erase(n);
    return taken;
  }

  CellMap<Block*>& SurvivorsAt(const Block& b) {
    return IsPusherExtension(&b) ? extension_survivors_ : other_survivors_;
  }

  GeometryUpdater& u_;
  NewPiece new_piece_;
  absl::flat_hash_set<const Block*> destroyed_;
  std::vector<Block*> destroyed_order_;
  absl::flat_hash_map<const ComputeGroup*, std::vector<ComputeGroup*>> replacements_;
  std::vector<Block*> survivors_;
  CellMap<Block*> extension_survivors_;
  CellMap<Block*> other_survivors_;
  std::vector<Block*> stack_;
};

}  // namespace

void GeometryUpdater::ApplyEviscerators() {
  const auto new_piece = [this] {
    ComputeGroup* piece = NewComputeGroup(UnitVector3Int::zero);
    piece->final_group_done = true;
    return piece;
  };
  Evisceration<decltype(new_piece)>(*this, new_piece).Run();
}

}  // namespace quillmar
