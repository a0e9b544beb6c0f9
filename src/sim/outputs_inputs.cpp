// Inputs release products at their rate; outputs judge, take in or hold
// the products that reach them.

#include "sim/geometry_updater.h"

#include <stdexcept>
#include <string>

namespace quillmar {
namespace {

bool HasExtrudedMetal(const FixedGeometrySettings::Input& input) {
  for (const ProductBlock* p : input.input_product) {
    if (p->kind == ProductBlock::KIND_EXTRUDED_METAL) return true;
  }
  return false;
}

}  // namespace

// An input earns step credit per cycle and pays denominator per release, so the remainder carries
// over and uneven rates average out. From 0 with step 2 and denominator 5, the credit reads 2
// (fires, -3), -1, 1 (fires, -4), -2, 0, 2 (fires): releases on cycles 1, 3 and 6.
void GeometryUpdater::FireInputs(ComputeGroupsOfGroups& groups,
                                 std::vector<std::pair<Block*, ComputeGroup*>>& extension_blocks) {
  const std::vector<FixedGeometrySettings::Input>& inputs = initial.settings->inputs;
  for (size_t i = 0; i < inputs.size(); ++i) {
    const FixedGeometrySettings::Input& input = inputs[i];
    int64_t credit;
    if (initial.current_input_counters) {
      credit = initial.current_input_counters->at(i);
    } else {
      // Extruding inputs start ready to fire.
      credit = HasExtrudedMetal(input) ? input.denominator - input.step : 0;
    }
    // With step 1 and denominator 4, extruded metal starts at 3, reaches 4 here and fires down to
    // 0, then fires again on the next cycle at 1.
    credit += input.step;

    // One occupied cell holds back the whole product. The credit is kept and goes on growing
    // meanwhile, so a due release happens as soon as the cells are free.
    bool cells_free = true;
    for (const ProductBlock* p : input.input_product) {
      cells_free = cells_free && !initial_blocks_by_pos.Contains(p->position);
    }
    if (credit >= 1 && cells_free) {
      ComputeGroup* cg = nullptr;
      for (ProductBlock* p : input.input_product) {
        cg = AddBlock(p, groups, extension_blocks);
        if (p->kind == ProductBlock::KIND_EXTRUDED_METAL) {
          if (!input_metal_blocks) input_metal_blocks.emplace();
          input_metal_blocks->push_back(p);
        }
      }
      // The group of the last block stands for the whole product, so its blocks must share one
      // group. An input without blocks would trip this once its credit is due.
      Assert(cg != nullptr);
      compute_groups.push_back(cg);
      credit -= input.denominator;
    }
    (*final->current_input_counters)[i] = credit;
  }
}

// Must run after FireInputs, whose new counters it reads. Settling the metal with a zero move
// makes PushAllowed refuse to shift it later in the step.
void GeometryUpdater::PrepareMoves() {
  const std::vector<FixedGeometrySettings::Input>& inputs = initial.settings->inputs;
  // The test repeats the credit check that FireInputs will make next cycle. With step 1, a counter
  // of -3 gives -2 and the metal is held; a counter of 0 gives 1 and it stays free to move on.
  for (size_t i = 0; i < inputs.size(); ++i) {
    // Metal at an input that will not fire next step stays where it is.
    if (inputs[i].step + (*final->current_input_counters)[i] >= 1) continue;
    for (const ProductBlock* p : inputs[i].input_product) {
      if (p->kind != ProductBlock::KIND_EXTRUDED_METAL) continue;
      Block* const* found = initial_blocks_by_pos.Find(p->position);
      const auto* metal = found != nullptr ? AsBlock<ProductBlock>(*found) : nullptr;
      // Something other than this input's metal may stand on the cell, and that is not held.
      if (metal == nullptr || metal->kind != p->kind) continue;
      if (ComputeGroup* cg = ComputeGroupByInitialPos(p->position)) {
        MoveGroupNow(cg, UnitVector3Int::zero);
      }
    }
  }
}

bool GeometryUpdater::RotationIsAcceptable(const ProductDefinitions& definitions, int output_kind,
                                           RotationInt actual_rotation,
                                           RotationInt target_rotation) {
  if (definitions == nullptr) return true;
  // A kind outside the table, negative or too large, is judged by the entry for missing kinds.
  const size_t index = output_kind >= 0 && static_cast<size_t>(output_kind) < definitions->size()
                           ? static_cast<size_t>(output_kind)
                           : ProductBlock::KIND_MISSING;
  // A table too short to hold the entry of missing kinds cannot judge this one.
  if (index >= definitions->size()) {
    throw std::runtime_error("no product definition for kind " + std::to_string(output_kind));
  }
  return (*definitions)[index].RotationIsAcceptable(actual_rotation, target_rotation);
}

// Whether cg, and every group linked to it through pushers and extensions,
// stands wholly on output cells. The linked groups are marked visited.
bool GeometryUpdater::InClusterOnOutputs(
    ComputeGroup* cg, const CellMap<const FixedGeometrySettings::Output*>& outputs,
    absl::flat_hash_set<const ComputeGroup*>& visited) {
  ComputeGroup* current = cg;
  std::optional<absl::flat_hash_set<const ComputeGroup*>> cluster;
  std::vector<ComputeGroup*> stack;
  for (;;) {
    for (const Block* b : current->initial_blocks) {
      // Cells of different outputs count alike here; DeliveryIsCorrect checks the match with one
      // output.
      if (!outputs.Contains(b->position)) return false;
    }
    for (const Block* b : current->initial_blocks) {
      ComputeGroup* partner;
      if (const auto* extension = AsBlock<PusherExtensionBlock>(b)) {
        partner = ComputeGroupByInitialPos(GetPusherBlock(*extension)->position);
      } else if (const auto* pusher = AsBlock<PusherBlock>(b)) {
        partner = GetPusherExtensionGroup(*pusher);
      } else {
        continue;
      }
      if (partner == nullptr) return false;
      // Seeding the set with cg keeps a link back to it from queueing it again.
      if (!cluster) cluster.emplace().insert(cg);
      if (cluster->insert(partner).second) stack.push_back(partner);
    }
    if (stack.empty()) return true;
    current = stack.back();
    stack.pop_back();
    // SendOutputs skips visited groups, so a linked cluster is judged once, through the group it
    // reached first.
    visited.insert(current);
  }
}

// Compares the starting cells of the step with the output's product, cell by cell; an empty cell
// or a block that is no product fails.
bool GeometryUpdater::DeliveryIsCorrect(const ComputeGroup* cg,
                                        const FixedGeometrySettings::Output& o) const {
  for (const ProductBlock* p : o.output_product) {
    Block* const* found = initial_blocks_by_pos.Find(p->position);
    const auto* product = found != nullptr ? AsBlock<ProductBlock>(*found) : nullptr;
    if (product == nullptr || product->kind != p->kind) return false;
    if (!RotationIsAcceptable(initial.settings->product_definitions, product->kind,
                              product->rotation, p->rotation)) {
      return false;
    }
    // Loose pieces that fill the right cells together do not count: they must all belong to cg.
    if (ComputeGroupByInitialPos(p->position) != cg) return false;
  }
  return true;
}

void GeometryUpdater::SendOutputs() {
  final->current_output_tags = initial.current_output_tags;
  CellMap<const FixedGeometrySettings::Output*> output_at;
  for (const FixedGeometrySettings::Output& output : initial.settings->outputs) {
    for (const ProductBlock* p : output.output_product) output_at.Add(p->position, &output);
  }
  if (output_at.empty()) return;

  absl::flat_hash_set<const ComputeGroup*> consumed;
  absl::flat_hash_set<const ComputeGroup*> visited;
  std::shared_ptr<std::vector<int32_t>> tags;  // this step's copy, once changed
  for (ComputeGroup* cg : compute_groups) {
    if (visited.contains(cg) || cg->initial_blocks.empty()) continue;
    const FixedGeometrySettings::Output* const* found =
        output_at.Find(cg->initial_blocks.front()->position);
    // The first block alone settles most of the question cheaply, since a group with one block off
    // the outputs cannot be delivered anyway.
    if (found == nullptr) continue;
    const FixedGeometrySettings::Output& o = **found;
    if (!InClusterOnOutputs(cg, output_at, visited)) continue;

    if (tags == nullptr) {
      // The tags are shared with the initial geometry until a group is judged, so the change must
      // go into a copy.
      tags = std::make_shared<std::vector<int32_t>>(*initial.current_output_tags);
      final->current_output_tags = tags;
    }
    const auto k = static_cast<size_t>(o.output_index);
    if (tags->size() < k + 1) tags->resize(k + 1, OutputNumberBlock::TAG10);
    // Taken after the resize, which may move the elements and would leave an earlier reference
    // dangling.
    int32_t& tag = (*tags)[k];

    if (!DeliveryIsCorrect(cg, o)) {
      // A wrong product stays on the output.
      if (tag != OutputNumberBlock::TAGX) {
        // The tag stays at TAGX, so the sound plays once although the wrong product is held again
        // on later steps.
        tag = OutputNumberBlock::TAGX;
        SoundEffect(Fx::IncorrectOutput, *cg);
        final->is_invalid = true;
      }
      MoveGroupNow(cg, UnitVector3Int::zero);
      continue;
    }
    // A right delivery lowers the tag by one until it rests at TAG0.
    if (tag > OutputNumberBlock::TAG0 && tag <= OutputNumberBlock::TAG10) --tag;
    // Clearing both lookups makes the cells count as empty for the rest of the step, so
    // CanMoveFrom no longer finds a block to push there.
    for (const Block* b : cg->initial_blocks) {
      initial_blocks_by_pos.Erase(b->position);
      compute_groups_by_initial_pos.Erase(b->position);
    }
    consumed.insert(cg);
    SoundEffect(Fx::Output, *cg);
  }
  // Removal waits until here because the loop above is still walking compute_groups.
  DropItems(compute_groups, consumed);
}

}  // namespace quillmar
