#pragma once

// The selection tool: marks cells of the model (the selection, kept by the
// World) and carries the marked blocks together, turned as the hand turns.
// A press outside the selection stretches a box; its release selects every
// block of the model inside. A press on a selected cell grabs the
// selection: the blocks follow the hand cell by cell and in quarter turns,
// refusing any place where one of them would land on a taken cell. Each
// place they take is one applied undo step that replaces the previous one,
// so a finished move leaves one step on the undo stack.

#include <memory>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "grid/int3.h"
#include "grid/rotation_int.h"
#include "sim/model.h"
#include "tools/position_detector.h"
#include "tools/tool_base.h"
#include "tools/undo/undo_step.h"

namespace quillmar {

class T_Select : public ToolBase {
 public:
  static constexpr int kStepPulse = 500;       // microseconds, a haptic pulse per place taken
  static constexpr float kRotationLag = 0.2f;  // of the way back to the last snapped rotation

  using CellSet = std::unordered_set<Int3, Int3Hash>;

  T_Select() = default;
  T_Select(const T_Select& other) : ToolBase(other) {}

  PositionDetector pd;   // the cell pressed: the grab or the box's anchor
  PositionDetector pd2;  // under the hand during the use
  // The model's selected blocks at the grab, at their starting cells and
  // rotations; none while a box is stretched.
  std::optional<std::vector<Model::BlockPtr>> move;
  std::optional<CellSet> initial_blocked_positions;  // where the moved blocks may not land
  Int3 prev_position;
  std::shared_ptr<const UndoStep> moving_undo;  // the step of the blocks' current place
  Quat initial_inverse_rotation = kIdentityQuat;
  RotationInt prev_rotation = RotationInt::identity;

  bool HandleHover(Controller& ctrl) override;
  void HandleDrag(Controller& follow_ctrl, Controller* other_ctrl) override;
  void HandleAccept() override;
  void HandleCancel() override;
  bool AlwaysStopAfterTriggerRelease() override { return true; }
  void HandleClickToolBoxButton() override { pd.Active = false; }

  // Removes every selected cell from the model in one undo step (also for
  // an empty selection) and empties the selection.
  static void RemoveWholeSelection();

  // Cells of the level that are not invisible markers, and every cell of
  // the model.
  static CellSet GetInitialBlockedPositions();
  bool StartMovement(Controller& ctrl);
  // Puts the grabbed blocks at `target` turned by `target_rotation`, each
  // keeping its offset from the grabbed cell. False, and nothing changes,
  // when one of them would land on a blocked cell.
  bool TryMove(Int3 target, RotationInt target_rotation);

 private:
  Int3 MapPosition(Int3 old_position, Int3 target, RotationInt target_rotation) const;

  std::pair<Int3, RotationInt> moved_by_;  // the offset and turn of the place taken last
};

}  // namespace quillmar
