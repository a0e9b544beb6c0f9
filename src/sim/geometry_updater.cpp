/*
 * Computes one step by running a fixed table of phases over shared maps and compute groups. The
 * first phase files the initial blocks by cell and gives each group with blocks a compute group,
 * paired with a new group in the final geometry. Later phases decide how those groups move, and
 * the last one lists the resulting groups in priority order. Compute groups live in the scratch
 * arena and die with the updater, while their final groups belong to the new geometry.
 */
#include "sim/geometry_updater.h"

#include <algorithm>

namespace quillmar {
namespace {

// The largest block class, for sizing the arena of a step's copies.
constexpr size_t kBlockBytes = std::max({sizeof(ProductBlock), sizeof(OutputNumberBlock),
                                         sizeof(PusherBlock), sizeof(Wall)});

// How many blocks ahead MakeComputeGroups asks for the block it will read.
constexpr size_t kPrefetchDistance = 16;

size_t TemplateProductCount(const FixedGeometrySettings& settings) {
  size_t count = 0;
  for (const FixedGeometrySettings::Input& input : settings.inputs) {
    count += input.input_product.size();
  }
  return count;
}

}  // namespace

// The order matters. WantsToExtend reads the cells PropagateElectricity filled, a group decided by
// an earlier mover is skipped by ApplyConveyors, and AddImmobileGroups must settle the rest before
// ApplyEviscerators reads the final movements. AddOrderedGroups comes last because
// ApplyEviscerators may replace entries of compute_groups.
const std::array<GeometryUpdater::Phase, 14> GeometryUpdater::kPhases = {{
    {"MakeComputeGroups", &GeometryUpdater::MakeComputeGroups},
    {"SendOutputs", &GeometryUpdater::SendOutputs},
    {"PropagateElectricity", &GeometryUpdater::PropagateElectricity},
    {"ApplyWelders", &GeometryUpdater::ApplyWelders},
    {"PrepareMoves", &GeometryUpdater::PrepareMoves},
    {"ApplyPushers", &GeometryUpdater::ApplyPushers},
    {"ApplyRotators", &GeometryUpdater::ApplyRotators},
    {"ApplyConveyors", &GeometryUpdater::ApplyConveyors},
    {"ApplyInertia", &GeometryUpdater::ApplyInertia},
    {"AddImmobileGroups", &GeometryUpdater::AddImmobileGroups},
    {"ApplyEviscerators", &GeometryUpdater::ApplyEviscerators},
    {"ApplyMillers", &GeometryUpdater::ApplyMillers},
    {"AddFinalRotations", &GeometryUpdater::AddFinalRotations},
    {"AddOrderedGroups", &GeometryUpdater::AddOrderedGroups},
}};

GeometryUpdater::GeometryUpdater(const Geometry& in_initial)
    : initial(in_initial),
      final(std::make_shared<Geometry>(
          (initial.blocks.size() + TemplateProductCount(*initial.settings)) * kBlockBytes +
          initial.ordered_groups.size() * sizeof(Group) * 2)),
      // Room for the conveyors noted as the list grows to hold them all.
      scratch_(initial.blocks.size() * 2 * (sizeof(Block*) + sizeof(InitialConveyor)) +
               (initial.ordered_groups.size() + initial.settings->inputs.size() + 1) *
                   (sizeof(ComputeGroup) + 2 * sizeof(Block*))) {}

GeometryUpdater::~GeometryUpdater() {
  // These objects were built by placement new, and the arena releases memory without running
  // destructors, so each one is destroyed by hand here.
  for (ComputeGroup* cg : all_compute_groups_) cg->~ComputeGroup();
}

void GeometryUpdater::Update() {
  for (const Phase& phase : kPhases) (this->*phase.run)();
}

// ApplyWelders needs the maps that MakeComputeGroups fills; no group is moved and no electricity
// is spread.
void GeometryUpdater::UpdateWeldersOnly() {
  MakeComputeGroups();
  ApplyWelders();
}

// Registers the compute group for destruction but does not put it in compute_groups; that is left
// to the caller. Its final group stays unlisted too, until AddOrderedGroups numbers it.
GeometryUpdater::ComputeGroup* GeometryUpdater::NewComputeGroup(UnitVector3Int initial_inertia) {
  auto* cg = new (scratch_.allocate(sizeof(ComputeGroup), alignof(ComputeGroup)))
      ComputeGroup(scratch_);
  all_compute_groups_.push_back(cg);
  cg->initial_inertia = initial_inertia;
  cg->final_group = final->MakeGroup();
  return cg;
}

void GeometryUpdater::MakeComputeGroups() {
  final->walls = initial.walls;
  final->origin = initial.origin;
  // The bounds start as the model's box and AddBlock widens them for blocks outside it, because
  // beams use them to tell how far to search.
  bounds_min = initial.settings->model_bounds_min;
  bounds_max = initial.settings->model_bounds_max;
  ComputeGroupsOfGroups map_compute_groups(initial.ordered_groups);
  std::vector<std::pair<Block*, ComputeGroup*>> extension_blocks;

  // Room for the products the inputs release too: a table that grows past
  // its reservation rehashes every entry in a late phase (at 100,000 blocks
  // that single rehash cost as much as all the other placing of copies).
  const size_t released = TemplateProductCount(*initial.settings);
  const size_t cells = initial.walls->size() + initial.blocks.size() + released;
  // The model's box, one cell wider for the moves of one step, holds all
  // that does not leave the factory.
  const Int3 one{1, 1, 1};
  const Int3 box_min = initial.settings->model_bounds_min - one;
  const Int3 box_max = initial.settings->model_bounds_max + one;
  final_block_and_wall_positions.Cover(box_min, box_max, cells);
  initial_blocks_by_pos.Cover(box_min, box_max, initial.blocks.size() + released);
  compute_groups_by_initial_pos.Cover(box_min, box_max, initial.blocks.size() + released);
  final->blocks.reserve(initial.blocks.size() + TemplateProductCount(*initial.settings));
  all_compute_groups_.reserve(initial.ordered_groups.size() + initial.settings->inputs.size());

  // A null entry means the cell is taken by something that has no copy to move, here a wall and in
  // AddBlock a fixed block; an absent entry means nothing has been placed there.
  for (const auto& [cell, wall] : *initial.walls) final_block_and_wall_positions.Add(cell, nullptr);
  initial_class_masks_.clear();
  initial_class_masks_.reserve(initial.blocks.size());
  initial_conveyors_.clear();
  const std::vector<Block*>& blocks = initial.blocks;
  for (size_t i = 0; i < blocks.size(); ++i) {
    // The blocks of a large geometry are far apart in memory, and each is
    // read once here: ask for those a few turns ahead, and for their groups.
    if (i + kPrefetchDistance < blocks.size()) __builtin_prefetch(blocks[i + kPrefetchDistance]);
    // The group's address is read from the block itself, so it is asked for only half as far
    // ahead: at i = 8 this reads block 16, which was requested at i = 0.
    if (i + kPrefetchDistance / 2 < blocks.size()) {
      __builtin_prefetch(blocks[i + kPrefetchDistance / 2]->group);
    }
    Block* b = blocks[i];
    const uint32_t mask = b->ClassMask();
    // One mask per block, at the same index as in initial.blocks.
    initial_class_masks_.push_back(mask);
    // All bits of the conveyor mask must be set; sharing some of them is not enough.
    if ((mask & ConveyorBlock::kClassMask) == ConveyorBlock::kClassMask) NoteConveyor(*b);
    AddBlock(b, map_compute_groups, extension_blocks);
  }
  initial_conveyors_noted_ = true;

  // A retracted extension shares its pusher's cell: the initial maps name the pusher.
  for (const auto& [extension, cg] : extension_blocks) {
    // This runs after the loop above because a pusher may come later in the list than its
    // extension. An extended one finds its cell free and is filed there itself.
    if (!initial_blocks_by_pos.Contains(extension->position)) {
      initial_blocks_by_pos.Add(extension->position, extension);
      if (cg != nullptr) compute_groups_by_initial_pos.Add(extension->position, cg);
    }
    if (cg == nullptr) continue;
    // GetPusherBlock looks up the extension's own cell first, so the filing above has to be done
    // by now.
    extension_groups[GetPusherBlock(static_cast<const PusherExtensionBlock&>(*extension))] = cg;
  }

  compute_groups = map_compute_groups.InOrder();
  // Leaves room for one more group per input.
  compute_groups.reserve(initial.ordered_groups.size() + initial.settings->inputs.size());

  final->settings = initial.settings;
  final->current_input_counters.emplace(initial.settings->inputs.size(), 0);
  FireInputs(map_compute_groups, extension_blocks);
}

GeometryUpdater::ComputeGroupsOfGroups::ComputeGroupsOfGroups(const std::vector<Group*>& ordered)
    : ordered_(ordered), by_order_(ordered.size(), nullptr) {}

std::vector<GeometryUpdater::ComputeGroup*> GeometryUpdater::ComputeGroupsOfGroups::InOrder()
    const {
  std::vector<ComputeGroup*> in_order;
  in_order.reserve(ordered_.size());
  size_t hashed = 0;
  // A group is taken from by_order_ at its place in the list, or else from the hash map. One found
  // in neither has no blocks and fails the assertion.
  for (size_t i = 0; i < ordered_.size(); ++i) {
    ComputeGroup* cg = by_order_[i];
    if (cg == nullptr) {
      const auto it = others_.find(ordered_[i]);
      Assert(it != others_.end());
      cg = it->second;
      ++hashed;
    }
    in_order.push_back(cg);
  }
  // Every group with blocks is an ordered group.
  Assert(others_.size() == hashed);
  return in_order;
}

// Files one block and returns its compute group, or null for a block without a group. Extensions
// are only collected here, and the caller files them once the pushers are in the maps.
GeometryUpdater::ComputeGroup* GeometryUpdater::AddBlock(
    Block* block, ComputeGroupsOfGroups& groups,
    std::vector<std::pair<Block*, ComputeGroup*>>& extension_blocks) {
  const Int3 p = block->position;
  bounds_min = {std::min(bounds_min.x, p.x), std::min(bounds_min.y, p.y),
                std::min(bounds_min.z, p.z)};
  bounds_max = {std::max(bounds_max.x, p.x), std::max(bounds_max.y, p.y),
                std::max(bounds_max.z, p.z)};

  ComputeGroup* cg = nullptr;
  if (block->group != nullptr) {
    // The slot is a reference, so the first block of a group stores the new compute group for the
    // blocks that follow. The group's last movement becomes its initial inertia.
    ComputeGroup*& slot = groups.Slot(block->group);
    if (slot == nullptr) slot = NewComputeGroup(block->group->movement);
    cg = slot;
    cg->initial_blocks.push_back(block);
  } else {
    final->blocks.push_back(block);  // never moves: the same object goes on
    final_block_and_wall_positions.Set(p, nullptr);
  }

  if (!IsPusherExtension(block)) {
    initial_blocks_by_pos.Add(p, block);
    if (cg != nullptr) compute_groups_by_initial_pos.Add(p, cg);
  } else {
    extension_blocks.emplace_back(block, cg);
  }
  return cg;
}

void GeometryUpdater::AddImmobileGroups() {
  for (ComputeGroup* cg : compute_groups) {
    // Groups that no mover decided stay where they are, but still go through MoveGroupNow like the
    // others.
    if (!cg->final_group_done) MoveGroupNow(cg, UnitVector3Int::zero);
  }
}

void GeometryUpdater::AddOrderedGroups() {
  final->ordered_groups.clear();
  final->ordered_groups.reserve(compute_groups.size());
  for (const ComputeGroup* cg : compute_groups) {
    // The index is the place in compute_groups, so pieces of a split group take over its rank: A,
    // B, C with B split in two become A 0, B1 1, B2 2, C 3.
    cg->final_group->order_index = static_cast<uint32_t>(final->ordered_groups.size());
    final->ordered_groups.push_back(cg->final_group);
  }
}

// Returns the cell where the block ends up, not an offset: from (2,0,5) with movement (1,0,0) it
// gives (3,0,5). A group with a per-cell map is looked up there instead, and a block without a
// group keeps its cell.
Int3 GeometryUpdater::FinalMovement(const Block& initial_block) const {
  const ComputeGroup* cg = ComputeGroupByInitialPos(initial_block.position);
  if (cg == nullptr) return initial_block.position;
  if (cg->final_movement != nullptr) return cg->final_movement->At(initial_block.position);
  return initial_block.position + static_cast<Int3>(cg->final_group->movement);
}

void GeometryUpdater::SoundEffect(Fx sound_name, Vec3 position) {
  final->sound_effects.push_back({position, sound_name});
}

// Plays the sound at the mean of the group's initial cells, so blocks at x = 1 and x = 2 give 1.5.
// A group without initial blocks makes no sound, which also avoids dividing by zero.
void GeometryUpdater::SoundEffect(Fx sound_name, const ComputeGroup& cg) {
  if (cg.initial_blocks.empty()) return;
  int64_t x = 0, y = 0, z = 0;
  for (const Block* b : cg.initial_blocks) {
    x += b->position.x;
    y += b->position.y;
    z += b->position.z;
  }
  const auto n = static_cast<float>(cg.initial_blocks.size());
  SoundEffect(sound_name, Vec3(static_cast<float>(x) / n, static_cast<float>(y) / n,
                               static_cast<float>(z) / n));
}

// Pushers and their extensions.

PusherBlock* GeometryUpdater::GetPusherBlock(const PusherExtensionBlock& b1) const {
  // A retracted extension shares its pusher's cell. An extended one is one cell ahead, so the
  // pusher is sought behind it: at (4,0,0) with back (-1,0,0), in (3,0,0).
  if (auto* pusher = AsBlock<PusherBlock>(initial_blocks_by_pos.At(b1.position))) return pusher;
  const Int3 behind = b1.position + static_cast<Int3>(b1.rotation.back());
  if (auto* pusher = AsBlock<PusherBlock>(initial_blocks_by_pos.At(behind))) return pusher;
  throw MissingPusherError();
}

GeometryUpdater::ComputeGroup* GeometryUpdater::GetPusherExtensionGroup(
    const PusherBlock& b1) const {
  const auto it = extension_groups.find(&b1);
  // Null also when the extension has no group, since only grouped ones are noted.
  return it != extension_groups.end() ? it->second : nullptr;
}

bool GeometryUpdater::WantsToExtend(const PusherBlock& b) const {
  const bool powered = electricity != nullptr && electricity->contains(b.position);
  // Power extends an ordinary pusher and retracts a blocker, which therefore extends when
  // unpowered. Until electricity is set, every cell counts as unpowered.
  return powered != IsBlock<BlockerBlock>(&b);
}

}  // namespace quillmar
