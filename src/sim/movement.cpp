// Moving groups one cell, alone or dragging what stands in the way.

#include "sim/geometry_updater.h"

namespace quillmar {

// True means the target cell is free. On false, rec_push tells two kinds of obstacle apart: a
// group means the move may still work if that group goes along, null means nothing there can be
// dragged.
bool GeometryUpdater::CanMoveFrom(const Block& b, UnitVector3Int movement,
                                  ComputeGroup*& rec_push) const {
  Assert(static_cast<bool>(movement));
  rec_push = nullptr;
  const Int3 target = b.position + static_cast<Int3>(movement);
  // Blocks already placed for the end of the step can no longer be dragged, so rec_push stays
  // null.
  if (final_block_and_wall_positions.Contains(target)) return false;
  if (rotation_axis_by_position) {
    // A cell with a rotation axis cannot be entered along that axis from either end; a crosswise
    // move goes on to the checks below.
    const UnitVector3Int* axis = rotation_axis_by_position->Find(target);
    if (axis != nullptr && (movement == *axis || movement == -*axis)) return false;
  }
  if (!initial_blocks_by_pos.Contains(target)) return true;
  rec_push = ComputeGroupByInitialPos(target);
  return false;
}

// Searches depth first for the groups that must go along, moving none of them. On success a null
// out_push_groups means cg moves alone; otherwise the list starts with cg. If A runs into B and B
// into C, all three are listed, and a fixed obstacle before C refuses the whole push.
bool GeometryUpdater::PushAllowed(ComputeGroup* cg, UnitVector3Int move,
                                  const PushGroups*& out_push_groups, bool inertia) {
  out_push_groups = nullptr;
  if (!move || cg->final_group_done) return false;

  ComputeGroup* current = cg;
  PushGroups* push_groups = nullptr;  // made on the first group that must be dragged
  // Membership of push_groups is this search's number in each group.
  const uint32_t search = ++push_searches_;
  // An earlier search that was refused may have left groups here.
  pending_.clear();

  const auto drag_other_group = [&](ComputeGroup* cg1) {
    if (cg1 == nullptr) return false;
    if (cg1 == current) return true;
    // A group already decided lets us follow only where it went.
    if (cg1->final_group_done) return cg1->final_group->movement == move;
    // Under inertia a group joins only if it was already going the same way.
    if (inertia && cg1->initial_inertia != move) return false;
    if (push_groups == nullptr) {
      push_groups = new (scratch_.allocate(sizeof(PushGroups), alignof(PushGroups)))
          PushGroups(&scratch_);
      push_groups->push_back(current);
      current->push_search = search;
    }
    // The stamp queues a group once per search, so groups that block one another do not keep it
    // running forever.
    if (cg1->push_search != search) {
      cg1->push_search = search;
      push_groups->push_back(cg1);
      pending_.push_back(cg1);
    }
    return true;
  };

  for (;;) {
    Assert(!current->final_group_done);
    for (const Block* b1 : current->initial_blocks) {
      if (const auto* pusher = AsBlock<PusherBlock>(b1)) {
        // A pusher always takes its extension along.
        if (!drag_other_group(GetPusherExtensionGroup(*pusher))) return false;
      } else if (const auto* extension = AsBlock<PusherExtensionBlock>(b1)) {
        const PusherBlock* pb = GetPusherBlock(*extension);
        const bool wants = WantsToExtend(*pb);
        const bool extended = IsExtended(*pb, *extension);
        const UnitVector3Int own_motion =
            extended ? extension->rotation.back() : extension->rotation.forward();
        // An extension making its own stroke leaves its pusher behind. Unextended and wanting out,
        // it goes forward without the pusher, but a sideways move must drag the pusher along.
        const bool moves_by_itself = extended ? !wants : wants;
        if (move == own_motion && moves_by_itself) {
          // Retracting into the pusher needs no free cell.
          if (own_motion == extension->rotation.back()) continue;
        } else if (!drag_other_group(ComputeGroupByInitialPos(pb->position))) {
          return false;
        }
      }
      ComputeGroup* rec_push = nullptr;
      if (!CanMoveFrom(*b1, move, rec_push) && !drag_other_group(rec_push)) return false;
    }
    if (push_groups == nullptr) return true;  // moves alone
    if (pending_.empty()) {
      out_push_groups = push_groups;
      return true;
    }
    current = pending_.back();
    pending_.pop_back();
  }
}

void GeometryUpdater::DoPush(ComputeGroup* cg, UnitVector3Int move, const PushGroups* push_groups) {
  if (push_groups == nullptr) {
    MoveGroupNow(cg, move);
    return;
  }
  for (ComputeGroup* g : *push_groups) MoveGroupNow(g, move);
}

void GeometryUpdater::Push(ComputeGroup* cg, UnitVector3Int move, bool inertia) {
  const PushGroups* push_groups = nullptr;
  if (PushAllowed(cg, move, push_groups, inertia)) DoPush(cg, move, push_groups);
}

// Settles a group for this step by copying its blocks into the final geometry; a zero move settles
// it in place. Repeating the same move changes nothing, a different one trips the assertion.
void GeometryUpdater::MoveGroupNow(ComputeGroup* cg, UnitVector3Int move,
                                   const BlockAction* act_block) {
  if (cg->final_group_done) {
    Assert(cg->final_group->movement == move);
    return;
  }
  cg->final_group->movement = move;
  cg->final_group_done = true;
  if (act_block != nullptr) cg->final_movement = std::make_unique<CellMap<Int3>>();

  for (const Block* b : cg->initial_blocks) {
    auto* copy = static_cast<Block*>(b->Dup1(final->arena()));
    copy->position = b->position + static_cast<Int3>(move);
    copy->rotation = b->rotation;
    copy->group = cg->final_group;
    // The action runs before the cell is registered, so a position it changes is the one recorded.
    if (act_block != nullptr) {
      (*act_block)(*copy);
      cg->final_movement->Set(b->position, copy->position);
    }
    final->blocks.push_back(copy);

    Block** existing = final_block_and_wall_positions.Find(copy->position);
    // A pusher and its retracted extension share a cell. Whichever is placed first, the entry ends
    // up naming the pusher, so extensions also get an index of their own.
    if (!IsPusherExtension(copy)) {
      // Only a pusher may come onto its own extension (or a fixed one).
      if (existing != nullptr) {
        Assert(IsPusher(copy) && (*existing == nullptr || IsPusherExtension(*existing)));
        *existing = copy;
      } else {
        final_block_and_wall_positions.Add(copy->position, copy);
      }
    } else {
      final_extension_blocks_positions.Add(copy->position, copy);
      if (existing != nullptr) {
        Assert(*existing == nullptr || IsPusher(*existing));
      } else {
        final_block_and_wall_positions.Add(copy->position, copy);
      }
    }
  }
}

// PushAllowed turns away groups that are at rest or already settled; a blocked group stays
// unsettled.
void GeometryUpdater::ApplyInertia() {
  for (ComputeGroup* cg : compute_groups) Push(cg, cg->initial_inertia, /*inertia=*/true);
}

}  // namespace quillmar
