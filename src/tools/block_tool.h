#pragma once

// The block tool: places blocks of one kind and, with the same gestures,
// removes, carries and turns the blocks already in the model. While the
// hand only points, a ghost of the block shows where it would go (the hand
// snapped to a cell, its rotation, tilted by the thumbstick, snapped to a
// cube rotation); over a block a box shows instead. On an empty cell a
// drag lays a straight line of blocks (a box of them in the level editor);
// on a block a click removes it, a drag carries it to a free cell and stick
// flicks turn it by quarter turns. Each finished use is one undo step. A
// guide mesh shows the beams the block would send or receive where it is.
//
// Every tool-box entry of a block kind carries one; one more, with
// EMPTY_BLOCK_TAG, is the empty hand, which removes, carries and turns but
// never places.

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "grid/rotation_int.h"
#include "grid/unit_vector3_int.h"
#include "sim/geometry_records.h"
#include "sim/model.h"
#include "tools/position_detector.h"
#include "tools/tool_base.h"
#include "tools/tool_interfaces.h"
#include "tools/undo/undo_step.h"

namespace quillmar {

class T_Block : public ToolBase, public IStartTool, public IToolDisabled, public IBlockKindTool {
 public:
  static constexpr int32_t EMPTY_BLOCK_TAG = -9999;
  static constexpr int kStepPulse = 500;  // microseconds, a haptic pulse per cell or turn

  // Where the ghost was last drawn for one hand (smoothing).
  struct PosRot {
    double time = -std::numeric_limits<double>::infinity();
    Vec3 pos{0};
    Quat rot = kIdentityQuat;
  };
  enum class JoyState { Idle = 0, Up = 1, Down = 2, Left = 3, Right = 4 };

  T_Block() = default;
  T_Block(const T_Block& other);

  // --- Scene data
  int32_t blockTag = EMPTY_BLOCK_TAG;
  // The level may hide the tool; it also shows the ghost line while placing.
  bool toolCanDisable = false;

  // --- A use
  PositionDetector pd;                          // the anchor, found while pointing
  PositionDetector pd2;                         // under the hand during the use
  bool removal = false;                         // the anchor held a block of the model
  std::shared_ptr<const UndoStep> moving_undo;  // the applied lift of the carried block
  T_Block* moving_t_block = nullptr;            // the tool of the carried block's kind
  JoyState moving_joystick = JoyState::Idle;
  RotationInt moving_base_rotation = RotationInt::identity;
  Model::BlockPtr initial_block;
  Quat initial_inverse_rotation = kIdentityQuat;
  std::optional<LineMesh> current_guide_mesh;
  std::vector<PosRot> pos_rot_by_controller;

  // --- The framework's calls
  bool HandleHover(Controller& ctrl) override;
  void HandleDrag(Controller& follow_ctrl, Controller* other_ctrl) override;
  void HandleAccept() override;
  void HandleCancel() override;
  bool AlwaysStopAfterTriggerRelease() override { return true; }
  void HandleClickToolBoxButton() override;

  // --- The tool box's calls
  void StartTool() override;
  bool ToolDisabled() override;
  int BlockKind() const override { return blockTag; }

  // Whether the player may change the cell: the level has no block there,
  // or only an invisible marker.
  static bool CanEdit(Int3 position);
  // Whether a tool may place `tag`: a machine, a wall, a product, or the
  // empty hand.
  static bool NamesBlockKind(int32_t tag);

  // --- Turning, by the hand and the thumbstick
  // The axis about which the kind is symmetric: zero for the axis-free
  // conveyor, rotator and miller, up for the welder, input conveyor and
  // output number, forward for the others.
  static UnitVector3Int GetSymmetryAxis(int32_t tag);
  UnitVector3Int GetSymmetryAxis() const { return GetSymmetryAxis(blockTag); }
  // The stick with its weaker axis damped to a fifth.
  static Vec2 GetJoystickPosition(const Controller& ctrl);
  // rot tilted a quarter turn per unit of tp.y about x, then turned per
  // unit of tp.x about y (kinds whose axis points forward, and axis-free
  // kinds whose up stays nearer to vertical so) or rolled about z.
  static Quat TransformRotation(Quat rot, Vec2 tp, UnitVector3Int axis);
  Quat GetRotWithJoystick(const Controller& ctrl) const;

  bool CanMove(bool joystick_active) const;
  RotationInt NewRotation() const;

  // --- The guide mesh
  void RemoveGuideMesh();
  void UpdateGuideMeshForMovingBlock();
  void UpdateGuideMeshDisplay();

  // The ghost template of the entry is made from the block's look, once.
  void PrepareGhost();

 private:
  PosRot& PosRotOf(const Controller& ctrl);
  void DrawGhost(const Controller& ctrl, PosRot& drawn);
  // The quarter turn a thumbstick flick asks for on this frame, (0, 0) for none.
  Vec2 FlickStep(const Controller& ctrl);
  bool Lift(bool& first);
  void TurnCarried(Vec2 step);
  // The drag frames of a removal (or carry) and of a placement: whether the
  // guide mesh is to be recomputed, and the box to draw (none: no box).
  bool DragRemoval(Controller& follow, Int3 old_cell,
                   const std::optional<RotationInt>& old_rotation, bool first, const Overlay*& box);
  bool DragPlacing(Controller& follow, Int3 old_cell, bool first, const Overlay*& box);
  void AcceptRemoval(bool lifted);
  void AcceptPlacing();
  void PutBackLifted();
};

}  // namespace quillmar
