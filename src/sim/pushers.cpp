// Powered pushers (and unpowered blockers) move their extensions out one
// cell, the others pull them back in, pushing whatever stands in the way.

#include <algorithm>

#include "sim/cell_centre.h"
#include "sim/geometry_updater.h"

namespace quillmar {

void GeometryUpdater::ApplyPushers() {
  for (const PusherExtensionBlock* extension : EnumInitialBlocks<PusherExtensionBlock>()) {
    const PusherBlock* pb = GetPusherBlock(*extension);
    ComputeGroup* cg = GetPusherExtensionGroup(*pb);
    if (cg == nullptr) continue;
    const bool extended = IsExtended(*pb, *extension);
    const bool wants = WantsToExtend(*pb);
    ComputeGroup* pusher_group = ComputeGroupByInitialPos(pb->position);

    // A pusher that something else moves in this step neither extends nor retracts.
    const bool pusher_still = pusher_group == nullptr || !pusher_group->final_group->movement;
    if (extended != wants && cg != pusher_group && pusher_still) {
      const UnitVector3Int move = wants ? pb->rotation.forward() : pb->rotation.back();
      const PushGroups* push_groups = nullptr;
      const bool allowed = PushAllowed(cg, move, push_groups, /*inertia=*/false);
      const bool drags_pusher =
          push_groups != nullptr && pusher_group != nullptr &&
          std::find(push_groups->begin(), push_groups->end(), pusher_group) != push_groups->end();
      if (allowed && !drags_pusher) {
        DoPush(cg, move, push_groups);
        // The pusher holds still while its extension moves.
        if (pusher_group != nullptr) MoveGroupNow(pusher_group, UnitVector3Int::zero);
        SoundEffect(wants ? Fx::Push : Fx::Retract, CellCentre(pb->position));
        continue;
      }
    }
    // The extension was moving in the previous cycle and now rests.
    const bool pusher_was_still = pusher_group == nullptr || !pusher_group->initial_inertia;
    if (cg->initial_inertia && pusher_was_still)
      SoundEffect(Fx::PusherStop, CellCentre(pb->position));
  }
}

}  // namespace quillmar
