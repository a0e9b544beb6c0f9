/*
 * Selects blocks by stretching a box, or carries the selected ones to another place. HandleHover
 * tracks the pointed cell in pd and on a press calls StartMovement, which decides between the two
 * by whether move gets a value. HandleDrag then follows the hand in pd2, and HandleAccept or
 * HandleCancel ends the use. A move is applied to the World while it is dragged, as one step held
 * in moving_undo that each new place cancels and replaces.
 */
#include "tools/selection_tool.h"

#include "tools/edit_helpers.h"
#include "tools/tool_hooks.h"
#include "world/world.h"

namespace quillmar {
namespace {

void SetSelectionMaterial(const std::shared_ptr<const Material>& material) {
  if (World* world = World::current.get()) world->selection_mat = material;
}

// Normalised linear interpolation, the short way round.
Quat Nlerp(Quat from, Quat to, float t) {
  // Opposite quaternions are the same rotation; flipping one keeps the blend from passing through
  // the long arc.
  if (glm::dot(from, to) < 0) to = -to;
  return glm::normalize(from * (1 - t) + to * t);
}

}  // namespace

// ---------------------------------------------------------------- pointing

bool T_Select::HandleHover(Controller& ctrl) {
  // 1.
  pd.UpdatePosition(GetPos(ctrl), kIdentityQuat, nullptr);
  // 2. and 3. Either hand pointing into the selection lights it up.
  GameTemplates* t = Templates();
  World* world = World::current.get();
  if (t != nullptr && world != nullptr) {
    if (SelectionContains(pd.Position)) {
      world->selection_mat = t->selectionActiveMaterial;
    } else {
      // Only a missing look is filled in, so a hand outside the selection does not undo the active
      // look the other hand has set.
      if (!world->selection_mat) world->selection_mat = t->selectionNormalMaterial;
      OverlayBoxEdges(CellsBounds(pd.Position, pd.Position),
                      OverlayOfLook(t->framePreSelectingTemplate));
    }
  }
  // 4.
  move.reset();
  initial_blocked_positions.reset();
  // 5.
  return PressDown(ctrl) && StartMovement(ctrl);
}

// The return value tells whether a use begins: false when no selected cell holds a block of the
// model.
bool T_Select::StartMovement(Controller& ctrl) {
  // 1.
  prev_position = pd.Position;
  prev_rotation = RotationInt::identity;
  // Multiplied by this, the hand's rotation reads as identity at the press, so only the turn made
  // since then counts.
  initial_inverse_rotation = glm::inverse(GetRot(ctrl));
  // An inactive pd2 makes the first drag snap afresh, and tells HandleAccept whether a drag frame
  // ever ran.
  pd2.Active = false;
  // 2. Outside the selection: a new box.
  if (!SelectionContains(pd.Position)) {
    SetSelection({});
    return true;
  }
  // 3. On it: the selection's blocks, free to land on their own cells.
  if (!World::model) return false;
  move.emplace();
  initial_blocked_positions = GetInitialBlockedPositions();
  for (const Int3 cell : *EditedSelection()) {
    const auto found = World::model->blocks().find(cell);
    if (found == World::model->blocks().end()) continue;
    move->push_back(found->second);
    // The blocks' own cells are freed so that a small shift may overlap the place they leave.
    initial_blocked_positions->erase(cell);
  }
  return !move->empty();
}

T_Select::CellSet T_Select::GetInitialBlockedPositions() {
  CellSet blocked;
  if (World::model_base) {
    for (const auto& [cell, block] : World::model_base->blocks()) {
      if (!block->IsRemoved()) blocked.insert(cell);
    }
  }
  if (World::model) {
    for (const auto& [cell, block] : World::model->blocks()) blocked.insert(cell);
  }
  return blocked;
}

// ---------------------------------------------------------------- dragging

void T_Select::HandleDrag(Controller& follow, Controller* /*other_ctrl*/) {
  // 1. The hand's turn since the press, held back a little towards the
  // last snapped rotation.
  Quat r = GetRot(follow) * initial_inverse_rotation;
  if (pd2.Active) r = Nlerp(r, static_cast<Quat>(pd2.Rotation), kRotationLag);
  // 2.
  pd2.UpdatePosition(GetPos(follow), r, nullptr);
  GameTemplates* t = Templates();
  if (move) {
    // 3.
    if (pd2.Position != prev_position || pd2.Rotation != prev_rotation) {
      if (TryMove(pd2.Position, pd2.Rotation)) follow.HapticPulse(kStepPulse);
      // The place is remembered even when it was refused, so TryMove is not repeated until the
      // hand reaches another cell or rotation.
      prev_position = pd2.Position;
      prev_rotation = pd2.Rotation;
    }
    if (t != nullptr) SetSelectionMaterial(t->selectionMovingMaterial);
    return;
  }
  // 4.
  if (t != nullptr)
    OverlayBoxEdges(CellsBounds(pd.Position, pd2.Position),
                    OverlayOfLook(t->frameSelectingTemplate));
  if (pd2.Position != prev_position) {
    follow.HapticPulse(kStepPulse);
    prev_position = pd2.Position;
  }
}

// Turns the offset from the grabbed cell and adds it to the target. With (2, 0, 0) grabbed and
// moved to (5, 0, 0) unturned, a block from (3, 0, 0) lands on (6, 0, 0).
Int3 T_Select::MapPosition(Int3 old_position, Int3 target, RotationInt target_rotation) const {
  return target + target_rotation * (old_position - pd.Position);
}

bool T_Select::TryMove(Int3 target, RotationInt target_rotation) {
  if (!move || !World::model) return false;
  // 1. Every move starts again from the blocks as grabbed, so turning and
  // shifting never pile up.
  for (const Model::BlockPtr& block : *move) {
    if (initial_blocked_positions->contains(MapPosition(block->position, target, target_rotation)))
      return false;
  }
  // 2.
  World::CancelLastStep(moving_undo.get());
  moving_undo.reset();
  // 3. Back where they started: nothing to keep.
  if (target == pd.Position && target_rotation == RotationInt::identity) {
    World::ReloadWorld();
    SetSelection({});
    return true;
  }
  // 4.
  UndoStep step;
  // The old cells are all listed for removal before the first block is added, because old and new
  // places may overlap: in a row shifted by one, a block lands where its neighbour stood.
  for (const Model::BlockPtr& block : *move) step.RemoveBlock(block->position);
  std::vector<Int3> moved;
  for (const Model::BlockPtr& block : *move) {
    // Copies are placed, so the blocks in move keep the starting cells and rotations that the next
    // TryMove begins from.
    Model::BlockPtr copy(block->Dup1());
    copy->position = MapPosition(block->position, target, target_rotation);
    copy->rotation = target_rotation * block->rotation;
    moved.push_back(copy->position);
    step.AddBlock(std::move(copy));
  }
  // 5.
  moving_undo = World::ApplyForwardStep(std::move(step));
  SetSelection(std::move(moved));
  moved_by_ = {target - pd.Position, target_rotation};
  return true;
}

// ---------------------------------------------------------------- finishing

void T_Select::HandleAccept() {
  // A press released before any drag frame is a click at the anchor.
  if (!pd2.Active) {
    // The box is then the single cell pressed: a click on a block outside the selection selects
    // it, and a click on an empty cell leaves the selection empty.
    pd2 = pd;
    pd2.Rotation = RotationInt::identity;
  }
  if (move) {
    // 1. The last place taken stays, as the one step of the move.
    if (moving_undo != nullptr) {
      ToolHooks::Emit("selection_moved", Json{{"offset", CellJson(moved_by_.first)},
                                              {"rotation", moved_by_.second.ToByte()}});
    }
    // This drops only the tool's hold on the step, so a later TryMove cannot cancel it; the step
    // itself stays applied.
    moving_undo.reset();
  } else {
    // 2.
    const Int3 vmin = MinCell(pd.Position, pd2.Position), vmax = MaxCell(pd.Position, pd2.Position);
    std::vector<Int3> selected;
    if (World::model) {
      for (const auto& [cell, block] : World::model->blocks()) {
        if (Vector3IntEx::IsBetweenMinMax(cell, vmin, vmax)) selected.push_back(cell);
      }
    }
    // Read before the move below, after which the vector's contents are unspecified.
    const bool empty = selected.empty();
    SetSelection(std::move(selected));
    if (empty) return;
  }
  // 3.
  PlayAtBlock("Set Selection", pd2.Position);
}

// Going back passes the test in TryMove because the starting cells were freed at the grab. A
// cancelled box leaves the selection empty, as StartMovement made it.
void T_Select::HandleCancel() {
  if (move) TryMove(pd.Position, RotationInt::identity);
  moving_undo.reset();
}

void T_Select::RemoveWholeSelection() {
  std::vector<Int3>* selection = EditedSelection();
  if (selection == nullptr || !World::model) return;
  UndoStep step;
  std::vector<Int3> removed;
  for (const Int3 cell : *selection) {
    step.RemoveBlock(cell);
    // The step lists every selected cell, but events are sent only for those that held a block.
    // This must be looked up before the step is applied.
    if (World::model->BlockAt(cell) != nullptr) removed.push_back(cell);
  }
  SetSelection({});
  World::ApplyForwardStep(std::move(step));
  for (const Int3 cell : removed) ToolHooks::Emit("block_removed", Json{{"cell", CellJson(cell)}});
}

}  // namespace quillmar
