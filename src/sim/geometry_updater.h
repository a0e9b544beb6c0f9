#pragma once

// One step of the simulation: from the geometry of one cycle to the next,
// through a fixed table of phases over compute groups (one per rigid group
// that may move during the step).

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <memory_resource>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include "grid/int3.h"
#include "grid/math.h"
#include "grid/rotation_int.h"
#include "grid/unit_vector3_int.h"
#include "sim/block_cast.h"
#include "sim/blocks.h"
#include "sim/cell_map.h"
#include "sim/cell_table.h"
#include "sim/geometry.h"

namespace quillmar {

// A broken invariant of the step.
class GeometryUpdaterAssertion : public std::logic_error {
 public:
  GeometryUpdaterAssertion() : std::logic_error("Assertion failed in GeometryUpdater") {}
};

// An extension block whose pusher cannot be found.
class MissingPusherError : public std::runtime_error {
 public:
  MissingPusherError() : std::runtime_error("no pusher from pusherextensionblock") {}
};

class GeometryUpdater {
 public:
  struct ComputeGroup {
    // Receives this group's block copies; none once absorbed by a weld.
    Group* final_group = nullptr;
    // The movement of the group in the previous step.
    UnitVector3Int initial_inertia;
    // Set once the movement of this step is decided and the copies placed.
    bool final_group_done = false;
    // Initial position -> final position, when placed with a per-block action.
    std::unique_ptr<CellMap<Int3>> final_movement;
    // The group's blocks of the initial geometry, in the order they came.
    std::pmr::vector<Block*> initial_blocks;
    // Membership of the push search under way (see PushAllowed).
    uint32_t push_search = 0;
    // Index of this group's entry in ApplyConveyors' summaries, or -1: a
    // field instead of a hash map from group, which at 100,000 blocks cost
    // a cache miss and rehashes per carried group.
    int32_t conveyor_summary = -1;

    explicit ComputeGroup(std::pmr::memory_resource& arena) : initial_blocks(&arena) {}
  };

  // An insertion-ordered set of compute groups that move together, the group
  // asked about first.
  using PushGroups = std::pmr::vector<ComputeGroup*>;
  // Turns one block copy as it is placed (rotations).
  using BlockAction = std::function<void(Block&)>;

  explicit GeometryUpdater(const Geometry& initial);
  ~GeometryUpdater();
  GeometryUpdater(const GeometryUpdater&) = delete;
  GeometryUpdater& operator=(const GeometryUpdater&) = delete;

  // Runs every phase in order.
  void Update();
  // Only the compute groups and the welders (the weld mesh of cycle zero).
  void UpdateWeldersOnly();
  std::shared_ptr<const Geometry> TakeFinal() { return std::move(final); }

  // The phases, in the order Update runs them.
  void MakeComputeGroups();
  void SendOutputs();
  void PropagateElectricity();
  void ApplyWelders();
  void PrepareMoves();
  void ApplyPushers();
  void ApplyRotators();
  void ApplyConveyors();
  void ApplyInertia();
  void AddImmobileGroups();
  void ApplyEviscerators();
  void ApplyMillers();
  void AddFinalRotations();
  void AddOrderedGroups();

  struct Phase {
    const char* name;
    void (GeometryUpdater::*run)();
  };
  static const std::array<Phase, 14> kPhases;

  // Movement and pushing.
  bool CanMoveFrom(const Block& b, UnitVector3Int movement, ComputeGroup*& rec_push) const;
  bool PushAllowed(ComputeGroup* cg, UnitVector3Int move, const PushGroups*& out_push_groups,
                   bool inertia);
  void DoPush(ComputeGroup* cg, UnitVector3Int move, const PushGroups* push_groups);
  void Push(ComputeGroup* cg, UnitVector3Int move, bool inertia);
  void MoveGroupNow(ComputeGroup* cg, UnitVector3Int move, const BlockAction* act_block = nullptr);

  // Pushers and their extensions.
  PusherBlock* GetPusherBlock(const PusherExtensionBlock& b1) const;
  ComputeGroup* GetPusherExtensionGroup(const PusherBlock& b1) const;
  bool WantsToExtend(const PusherBlock& b) const;
  static bool IsExtended(const PusherBlock& pb, const PusherExtensionBlock& peb) {
    return pb.position != peb.position;
  }

  // Whether an output accepts a product of output_kind turned actual_rotation
  // where it expects target_rotation.
  static bool RotationIsAcceptable(const ProductDefinitions& definitions, int output_kind,
                                   RotationInt actual_rotation, RotationInt target_rotation);

  // Shared operations.
  static void Assert(bool cond) {
    if (!cond) throw GeometryUpdaterAssertion();
  }
  // The initial blocks of class T (subclasses included), in list order.
  // Reads the class masks cached by MakeComputeGroups, so that each phase's
  // scan touches one word per block instead of every block object.
  template <class T>
  BlocksOfClass<T> EnumInitialBlocks() const {
    return BlocksOfClass<T>(initial.blocks, InitialClassMasks());
  }
  // ClassMask() of each initial block, in list order.
  const std::vector<uint32_t>& InitialClassMasks() const {
    if (initial_class_masks_.size() != initial.blocks.size()) {
      initial_class_masks_.clear();
      for (const Block* b : initial.blocks) initial_class_masks_.push_back(b->ClassMask());
    }
    return initial_class_masks_;
  }
  // A conveyor of the initial geometry (subclasses included), as the
  // conveyor phase reads it.
  struct InitialConveyor {
    Int3 position;
    RotationInt rotation;
    bool grouped = false;
  };
  // The initial conveyors in list order: noted by MakeComputeGroups while
  // each block is in the cache anyway, so that the conveyor phase does not
  // read every belt's block again.
  const std::pmr::vector<InitialConveyor>& InitialConveyors() const {
    if (!initial_conveyors_noted_) {
      initial_conveyors_.clear();
      for (const ConveyorBlock* c : EnumInitialBlocks<ConveyorBlock>()) NoteConveyor(*c);
      initial_conveyors_noted_ = true;
    }
    return initial_conveyors_;
  }
  ComputeGroup* ComputeGroupByInitialPos(Int3 position) const {
    ComputeGroup* const* found = compute_groups_by_initial_pos.Find(position);
    return found != nullptr ? *found : nullptr;
  }
  template <class List, class Set>
  static void DropItems(List& list, const Set& items_to_drop) {
    std::erase_if(list, [&](const auto& item) { return items_to_drop.contains(item); });
  }
  Int3 FinalMovement(const Block& initial_block) const;
  void SoundEffect(Fx sound_name, Vec3 position);
  void SoundEffect(Fx sound_name, const ComputeGroup& cg);

  // The updater's working state.
  const Geometry& initial;
  std::shared_ptr<Geometry> final;
  Int3 bounds_min;
  Int3 bounds_max;
  CellTable<Block*> initial_blocks_by_pos;
  CellTable<ComputeGroup*> compute_groups_by_initial_pos;
  // Walls and blocks without a group are entered as none (nullptr).
  CellTable<Block*> final_block_and_wall_positions;
  CellTable<Block*> final_extension_blocks_positions;
  std::optional<CellMap<UnitVector3Int>> rotation_axis_by_position;
  std::vector<ComputeGroup*> compute_groups;
  absl::flat_hash_map<const PusherBlock*, ComputeGroup*> extension_groups;
  // The final geometry's set once electricity has been propagated.
  CellSet* electricity = nullptr;
  std::optional<std::vector<std::pair<RotatorBlock*, int>>> turning_rotators;
  std::optional<std::vector<ProductBlock*>> input_metal_blocks;

 private:
  // The compute group made for each group of the initial geometry. Groups
  // listed in ordered_groups at their own order_index are found by that
  // index; any other group (an input's template) through a hash map.
  class ComputeGroupsOfGroups {
   public:
    explicit ComputeGroupsOfGroups(const std::vector<Group*>& ordered);
    ComputeGroup*& Slot(const Group* group) {
      const uint32_t i = group->order_index;
      if (i < by_order_.size() && ordered_[i] == group) return by_order_[i];
      return others_[group];
    }
    // The compute group of each ordered group, in order; fails when one has none.
    std::vector<ComputeGroup*> InOrder() const;

   private:
    const std::vector<Group*>& ordered_;
    std::vector<ComputeGroup*> by_order_;
    absl::flat_hash_map<const Group*, ComputeGroup*> others_;
  };

  ComputeGroup* NewComputeGroup(UnitVector3Int initial_inertia);
  ComputeGroup* AddBlock(Block* block, ComputeGroupsOfGroups& groups,
                         std::vector<std::pair<Block*, ComputeGroup*>>& extension_blocks);
  void FireInputs(ComputeGroupsOfGroups& groups,
                  std::vector<std::pair<Block*, ComputeGroup*>>& extension_blocks);
  bool InClusterOnOutputs(ComputeGroup* cg,
                          const CellMap<const FixedGeometrySettings::Output*>& outputs,
                          absl::flat_hash_set<const ComputeGroup*>& visited);
  bool DeliveryIsCorrect(const ComputeGroup* cg, const FixedGeometrySettings::Output& o) const;

  // Compute groups and push sets live here for the step.
  std::pmr::monotonic_buffer_resource scratch_;
  std::vector<ComputeGroup*> all_compute_groups_;
  uint32_t push_searches_ = 0;
  std::vector<ComputeGroup*> pending_;  // reused by every push search
  // Filled on first use (normally by MakeComputeGroups, while each block is
  // in the cache anyway); the initial geometry never changes during a step.
  mutable std::vector<uint32_t> initial_class_masks_;
  mutable std::pmr::vector<InitialConveyor> initial_conveyors_{&scratch_};
  mutable bool initial_conveyors_noted_ = false;
  void NoteConveyor(const Block& conveyor) const {
    initial_conveyors_.push_back({conveyor.position, conveyor.rotation, conveyor.group != nullptr});
  }
};

}  // namespace quillmar
