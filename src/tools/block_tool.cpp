// The block tool's uses: pointing, then placing a line (or box) of blocks,
// removing them, or carrying and turning one, until the trigger is let go.

#include "tools/block_tool.h"

#include <algorithm>
#include <cmath>

#include "sim/cell_centre.h"
#include "tools/edit_helpers.h"
#include "tools/tool_hooks.h"
#include "tools/tool_selection_ui.h"
#include "world/world.h"

namespace quillmar {
namespace {

constexpr float kGhostTowardsCell = 0.65f;     // of the way from the hand to the cell
constexpr float kGhostTowardsRotation = 0.7f;  // of the way from the hand's rotation to the cell's
constexpr double kGhostPositionRate = 70;      // per second, the ghost's catching up
constexpr double kGhostRotationRate = 30;
constexpr float kFlickIn = 0.75f;   // the stick enters a direction beyond this
constexpr float kFlickOut = 0.35f;  // and returns to rest within it

float Keep(double rate, double seconds) {
  return static_cast<float>(std::min(std::exp(-rate * seconds), 1.0));
}

}  // namespace

T_Block::T_Block(const T_Block& other)
    : ToolBase(other), blockTag(other.blockTag), toolCanDisable(other.toolCanDisable) {}

bool T_Block::CanEdit(Int3 position) {
  if (!World::model_base) return true;
  const BaseBlock* block = World::model_base->BlockAt(position);
  return block == nullptr || block->IsRemoved();
}

T_Block::PosRot& T_Block::PosRotOf(const Controller& ctrl) {
  return ctrl.GetAdditionalData(pos_rot_by_controller);
}

// ---------------------------------------------------------------- pointing

bool T_Block::HandleHover(Controller& ctrl) {
  // 1. and 2.
  moving_undo.reset();
  moving_t_block = nullptr;
  pd.UpdatePosition(GetPos(ctrl), GetRotWithJoystick(ctrl), nullptr);
  pd2.Active = false;
  if (!World::model) return false;
  // 3.
  if (!World::IsInLevelEditor() && !CanEdit(pd.Position)) return false;
  // 4. and 5.
  PosRot& drawn = PosRotOf(ctrl);
  const auto found = World::model->blocks().find(pd.Position);
  initial_block = found != World::model->blocks().end() ? found->second : nullptr;
  removal = initial_block != nullptr;
  RotationInt base = RotationInt::identity;
  if (removal) {
    // 6.
    if (GameTemplates* t = Templates()) {
      OverlayBoxEdges(CellsBounds(pd.Position, pd.Position),
                      OverlayOfLook(t->framePreRemoveTemplate));
    }
    drawn.time = -std::numeric_limits<double>::infinity();
    initial_inverse_rotation = glm::inverse(GetRot(ctrl));
    base = initial_block->rotation;
  } else {
    // 7.
    if (blockTag == EMPTY_BLOCK_TAG) return false;
    DrawGhost(ctrl, drawn);
  }
  // 8. and 9.
  moving_base_rotation = base;
  return PressDown(ctrl);
}

// The ghost between the hand and its cell, catching up with the hand
// quickly but not at once; a reset PosRot jumps straight to the target.
void T_Block::DrawGhost(const Controller& ctrl, PosRot& drawn) {
  PrepareGhost();
  const Quat q =
      glm::slerp(GetRotWithJoystick(ctrl), static_cast<Quat>(pd.Rotation), kGhostTowardsRotation);
  const Vec3 hand = GetPos(ctrl);
  const Vec3 p = hand + (CellCentre(pd.Position) - hand) * kGhostTowardsCell;
  const double now = engine().clock().unscaled_time();
  const double dt = now - drawn.time;
  const Vec3 p_drawn = p + (drawn.pos - p) * Keep(kGhostPositionRate, dt);
  const Quat q_drawn = glm::slerp(q, drawn.rot, Keep(kGhostRotationRate, dt));
  drawn = {now, p_drawn, q_drawn};
  OverlayPointerFade(p_drawn, q_drawn);
}

// ---------------------------------------------------------------- dragging

void T_Block::HandleDrag(Controller& follow, Controller* /*other_ctrl*/) {
  // 1.
  SetSelection({});
  // 2.
  Int3 old_cell = pd.Position;
  std::optional<RotationInt> old_rotation;
  bool first = true;
  if (pd2.Active) {
    old_cell = pd2.Position;
    old_rotation = NewRotation();
    first = false;
  }
  // 3. The anchor holds the hand a little: it must go further to leave it.
  const Quat r = static_cast<Quat>(pd.Rotation) * initial_inverse_rotation * GetRot(follow);
  pd2.UpdatePosition(GetPos(follow), r, &pd);
  // 4. and 5.
  const Overlay* box = nullptr;
  const bool update = removal ? DragRemoval(follow, old_cell, old_rotation, first, box)
                              : DragPlacing(follow, old_cell, first, box);
  // 6.
  if (box != nullptr) OverlayBoxEdges(CellsBounds(pd.Position, pd2.Position), box);
  // 7.
  if (update) UpdateGuideMeshForMovingBlock();
  UpdateGuideMeshDisplay();
}

Vec2 T_Block::FlickStep(const Controller& ctrl) {
  const Vec2 stick = GetJoystickPosition(ctrl);
  switch (moving_joystick) {
    case JoyState::Idle:
      if (stick.x > kFlickIn) {
        moving_joystick = JoyState::Right;
        return {1, 0};
      }
      if (stick.x < -kFlickIn) {
        moving_joystick = JoyState::Left;
        return {-1, 0};
      }
      if (stick.y > kFlickIn) {
        moving_joystick = JoyState::Up;
        return {0, 1};
      }
      if (stick.y < -kFlickIn) {
        moving_joystick = JoyState::Down;
        return {0, -1};
      }
      break;
    case JoyState::Up:
      if (stick.y < kFlickOut) moving_joystick = JoyState::Idle;
      break;
    case JoyState::Down:
      if (stick.y > -kFlickOut) moving_joystick = JoyState::Idle;
      break;
    case JoyState::Left:
      if (stick.x > -kFlickOut) moving_joystick = JoyState::Idle;
      break;
    case JoyState::Right:
      if (stick.x < kFlickOut) moving_joystick = JoyState::Idle;
      break;
  }
  return {0, 0};
}

bool T_Block::DragRemoval(Controller& follow, Int3 old_cell,
                          const std::optional<RotationInt>& old_rotation, bool first,
                          const Overlay*& box) {
  // 4.1.
  const Vec2 step = FlickStep(follow);
  const bool stepped = step != Vec2(0);
  // 4.2. A kind without a tool cannot be carried: its drag stays a removal,
  // and shows the box its release clears.
  if (CanMove(stepped) && (moving_undo != nullptr || Lift(first))) {
    if (stepped) TurnCarried(step);
    moving_t_block->OverlayPointerFade(CellCentre(pd2.Position), static_cast<Quat>(NewRotation()));
  } else if (moving_undo != nullptr) {
    // 4.3. Nowhere to go: the ghost waits at the block's own cell.
    moving_t_block->OverlayPointerFade(CellCentre(pd.Position),
                                       static_cast<Quat>(initial_block->rotation));
    if (pd2.Position != pd.Position) {
      RemoveGuideMesh();
      first = false;
    }
  } else if (GameTemplates* t = Templates()) {
    // 4.4.
    box = OverlayOfLook(t->frameRemoveTemplate);
  }
  // 4.5.
  if (pd2.Position != old_cell || (old_rotation && *old_rotation != NewRotation())) {
    follow.HapticPulse(kStepPulse);
    return true;
  }
  return first;
}

// Takes the block out of the model while it is carried; its kind's tool
// shows its ghost. False when no tool of the kind is in the tool box.
bool T_Block::Lift(bool& first) {
  ToolSelectionUI* tool_box = ToolSelectionUI::OnDisplay();
  if (tool_box == nullptr) return false;
  moving_t_block = nullptr;
  for (T_Block* tool : tool_box->GetToolsOfType<T_Block>()) {
    if (tool->blockTag == initial_block->Tag()) {
      moving_t_block = tool;
      break;
    }
  }
  if (moving_t_block == nullptr) return false;
  UndoStep lift;
  lift.RemoveBlock(pd.Position);
  moving_undo = World::ApplyForwardStep(std::move(lift));
  World::save_on_hold = true;
  first = true;
  return true;
}

void T_Block::TurnCarried(Vec2 step) {
  const RotationInt anchor_inverse = RotationInt::Inverse(pd.Rotation);
  const UnitVector3Int axis =
      (anchor_inverse * moving_base_rotation) * moving_t_block->GetSymmetryAxis();
  const RotationInt s =
      RotationInt::RoundToInt(TransformRotation(static_cast<Quat>(pd2.Rotation), step, axis));
  moving_base_rotation = pd.Rotation * (RotationInt::Inverse(pd2.Rotation) * s) * anchor_inverse *
                         moving_base_rotation;
}

bool T_Block::DragPlacing(Controller& follow, Int3 old_cell, bool first, const Overlay*& box) {
  bool update = first;
  if (!World::IsInLevelEditor()) {
    // 5.2. One straight line from the anchor, along the hand's main axis,
    // up to the first cell that is taken or not the player's.
    const Int3 v = pd2.Position - pd.Position;
    const UnitVector3Int d = UnitVector3Int::Closest(v);
    const int32_t n = Vector3IntEx::Dot(v, d);
    int32_t i = 0;
    while (i < n) {
      const Int3 next = pd.Position + static_cast<Int3>(d) * (i + 1);
      if (World::model->BlockAt(next) != nullptr || !CanEdit(next)) break;
      ++i;
    }
    if (toolCanDisable) {
      for (int32_t j = 0; j <= i; ++j) {
        OverlayPointerFade(CellCentre(pd.Position + static_cast<Int3>(d) * j),
                           static_cast<Quat>(pd.Rotation));
      }
    }
    pd2.Position = pd.Position + static_cast<Int3>(d) * i;
  }
  // 5.3.
  if (GameTemplates* t = Templates()) box = OverlayOfLook(t->frameAddTemplate);
  // 5.4.
  if (pd2.Position != old_cell) {
    follow.HapticPulse(kStepPulse);
    update = true;
  }
  // 5.5. The guide is for a single block only.
  if (pd2.Position != pd.Position) {
    RemoveGuideMesh();
    update = false;
  }
  return update;
}

RotationInt T_Block::NewRotation() const {
  return pd2.Rotation * RotationInt::Inverse(pd.Rotation) * moving_base_rotation;
}

bool T_Block::CanMove(bool joystick_active) const {
  if (pd2.Position == pd.Position) {
    return joystick_active ||
           (initial_block != nullptr && NewRotation() != initial_block->rotation);
  }
  if (World::model->BlockAt(pd2.Position) != nullptr) return false;
  return CanEdit(pd2.Position);
}

// ---------------------------------------------------------------- finishing

void T_Block::HandleAccept() {
  // 1. Whatever the use was, the carried block first goes back.
  const bool lifted = moving_undo != nullptr;
  HandleCancel();
  // 2. A press released before any drag frame is a click at the anchor.
  if (!pd.Active || !World::model) return;
  if (!pd2.Active) pd2 = pd;
  if (removal) {
    AcceptRemoval(lifted);
  } else {
    AcceptPlacing();
  }
}

void T_Block::AcceptRemoval(bool lifted) {
  const Int3 vmin = MinCell(pd.Position, pd2.Position), vmax = MaxCell(pd.Position, pd2.Position);
  UndoStep step;
  if (lifted) {
    // 3. Carried: the block moves to where the hand let it go.
    if (moving_t_block == nullptr || !CanMove(false)) return;
    step.RemoveBlock(pd.Position);
    Model::BlockPtr moved(initial_block->Dup1());
    moved->position = pd2.Position;
    moved->rotation = NewRotation();
    step.AddBlock(std::move(moved));
    PlayAtBlock("Set Selection", pd2.Position);
  } else {
    for (const auto& [cell, block] : World::model->blocks()) {
      if (Vector3IntEx::IsBetweenMinMax(cell, vmin, vmax)) step.RemoveBlock(cell);
    }
    PlayAtBlock("Remove Block", pd2.Position);
  }
  // 5.
  const std::vector<Int3> removed = step.removed;
  World::ApplyForwardStep(std::move(step));
  if (lifted) {
    ToolHooks::Emit("block_moved", Json{{"from", CellJson(pd.Position)},
                                        {"to", CellJson(pd2.Position)},
                                        {"rotation", NewRotation().ToByte()}});
  } else {
    for (const Int3 cell : removed)
      ToolHooks::Emit("block_removed", Json{{"cell", CellJson(cell)}});
  }
  ToolHooks::MaybeStartTutorial(TutorialContext::PlaceBlock);
}

void T_Block::AcceptPlacing() {
  // 4.
  if (blockTag == EMPTY_BLOCK_TAG) return;
  PlayAtBlock("Place Block", pd2.Position);
  UndoStep step;
  std::vector<Int3> placed;
  for (const Int3 cell : Vector3IntEx::BetweenMinMax(MinCell(pd.Position, pd2.Position),
                                                     MaxCell(pd.Position, pd2.Position))) {
    if (!CanEdit(cell)) continue;
    step.RemoveBlock(cell);
    Model::BlockPtr block = Model::DeserializeBlock(blockTag);
    block->position = cell;
    block->rotation = pd.Rotation;
    step.AddBlock(std::move(block));
    placed.push_back(cell);
  }
  // 5.
  World::ApplyForwardStep(std::move(step));
  for (const Int3 cell : placed) {
    ToolHooks::Emit(
        "block_placed",
        Json{{"tag", blockTag}, {"cell", CellJson(cell)}, {"rotation", pd.Rotation.ToByte()}});
  }
  ToolHooks::MaybeStartTutorial(TutorialContext::PlaceBlock);
}

void T_Block::HandleCancel() {
  RemoveGuideMesh();
  PutBackLifted();
}

void T_Block::PutBackLifted() {
  if (moving_undo == nullptr) return;
  World::CancelLastStep(moving_undo.get());
  moving_undo.reset();
  World::save_on_hold = false;
  World::ReloadWorld();
}

// ---------------------------------------------------------------- the tool box

void T_Block::PrepareGhost() {
  GrayTool* entry = Entry();
  if (entry != nullptr && entry->toolTemplate == nullptr && blockTag != EMPTY_BLOCK_TAG)
    InitializeFromBlockType(blockTag);
}

void T_Block::HandleClickToolBoxButton() {
  pd.Active = false;
  pos_rot_by_controller.clear();
  RemoveGuideMesh();
}

}  // namespace quillmar
