// Model::BuildInitialGeometry: from the combined model to the state of cycle
// zero. The steps below follow the order in which they must happen.

#include <array>
#include <memory>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_set.h>
#include <tsl/ordered_map.h>

#include "sim/block_cast.h"
#include "sim/cell_map.h"
#include "sim/geometry.h"
#include "sim/model.h"
#include "sim/union_find.h"

namespace quillmar {
namespace {

template <class T>
T* NewInArena(std::pmr::memory_resource& arena) {
  return new (arena.allocate(sizeof(T), alignof(T))) T();
}

// Products counted per kind, and the product lists of the groups counted.
struct IOCounters {
  std::array<int, 256> counters{};
  tsl::ordered_map<Group*, std::vector<ProductBlock*>> blocks_by_group;
};

class InitialGeometryBuilder {
 public:
  InitialGeometryBuilder(const Model& model, ProductDefinitions product_definitions)
      : model_(model), origin_(std::make_shared<RunOrigin>()), g_(std::make_shared<Geometry>()) {
    origin_->settings.product_definitions = std::move(product_definitions);
    null_rep_ = NewInArena<Group>(origin_->arena);
  }

  std::shared_ptr<const Geometry> Build() {
    AddWalls();
    AddBlocks();
    GroupProducts();
    any_mill_ = AnyMill();
    ClassifyProductGroups();
    AttachFreeProducts();
    FixBlocks();
    OrderGroups();
    MakeInputsAndOutputs();
    NumberOutputs();
    if (!origin_->settings.inputs.empty()) SetReleaseRates();
    model_.GetBounds(origin_->settings.model_bounds_min, origin_->settings.model_bounds_max);

    g_->walls = std::shared_ptr<const WallMap>(origin_, &origin_->walls);
    g_->settings = std::shared_ptr<const FixedGeometrySettings>(origin_, &origin_->settings);
    g_->origin = origin_;
    g_->UpdateInitialWeldMesh();
    return g_;
  }

 private:
  // Step 1: walls stand for attachment to the level.
  void AddWalls() {
    for (const auto& [cell, block] : model_.blocks()) {
      auto wall = std::dynamic_pointer_cast<const Wall>(block);
      if (wall == nullptr) continue;
      origin_->walls.insert_or_assign(cell, wall);
      by_pos_1_.Set(cell, wall.get());
    }
  }

  // Step 2: every other block is recorded as a copy of its own.
  void AddBlocks() {
    for (const auto& [cell, block] : model_.blocks()) {
      if (!IsBlock<Block>(block.get())) continue;
      auto* copy = static_cast<Block*>(block->Dup1(origin_->arena));
      copy->position = block->position;
      copy->rotation = block->rotation;
      Record(copy);
    }
  }

  // The group a neighbour stands for: its own, or the level's for a wall.
  Group* GroupOf(const BaseBlock* block) const {
    const auto* as_block = AsBlock<Block>(block);
    return as_block != nullptr ? as_block->group : null_rep_;
  }

  // The block recorded next to b in direction d that sticks back, if any.
  const BaseBlock* StickingNeighbour(const Block& b, UnitVector3Int d) const {
    const Int3 cell = b.position + static_cast<Int3>(d);
    for (const CellMap<const BaseBlock*>* map : {&by_pos_1_, &by_pos_2_}) {
      const BaseBlock* const* found = map->Find(cell);
      if (found != nullptr && (*found)->BuildAttachedToNeighbor(-d)) return *found;
    }
    return nullptr;
  }

  // Step 3.
  void Record(Block* b) {
    Group* provisional = b->IsAlwaysFixed() ? null_rep_ : NewInArena<Group>(origin_->arena);
    for (const UnitVector3Int d : UnitVector3Int::steps) {
      if (!b->BuildAttachedToNeighbor(d)) continue;
      const BaseBlock* neighbour = StickingNeighbour(*b, d);
      if (neighbour == nullptr) continue;
      // Products stick to machines and walls only once they are known to be
      // free, not templates of an input or an output.
      if (IsProduct(b) != IsProduct(neighbour)) {
        delayed_attach_.push_back(b);
        delayed_attach_.push_back(neighbour);
        continue;
      }
      provisional = union_.Union(provisional, GroupOf(neighbour));
    }
    b->group = provisional;

    if (auto* product = AsBlock<ProductBlock>(b)) {
      input_output_blocks_.push_back(product);
    } else {
      g_->blocks.push_back(b);
    }
    (IsPusherExtension(b) ? by_pos_2_ : by_pos_1_).Set(b->position, b);

    // A pusher and its extension share a cell: the extension sticks only by
    // its front face, the pusher by all the others.
    Block* extension = nullptr;
    if (IsBlock<BlockerBlock>(b)) {
      extension = NewInArena<BlockerExtensionBlock>(origin_->arena);
    } else if (IsPusher(b)) {
      extension = NewInArena<PusherExtensionBlock>(origin_->arena);
    } else {
      return;
    }
    extension->position = b->position;
    extension->rotation = b->rotation;
    Record(extension);
  }

  // Step 4.
  void GroupProducts() {
    Model::SortBaseBlocks(input_output_blocks_);
    for (ProductBlock* p : input_output_blocks_) {
      p->group = union_.FindRep(p->group);
      product_groups_[p->group].push_back(p);
    }
  }

  // Step 5.
  bool AnyMill() const {
    for (const auto& [cell, block] : model_.blocks()) {
      if (IsBlock<MillerBlock>(block.get())) return true;
    }
    return false;
  }

  // With a miller in the level, milled products are fed by millable ones.
  uint8_t EffectiveKind(const ProductBlock& p) const {
    if (any_mill_ && p.kind == ProductBlock::KIND_MILLED_2) return ProductBlock::KIND_MILLABLE_2;
    if (any_mill_ && p.kind == ProductBlock::KIND_MILLED_1) return ProductBlock::KIND_MILLABLE_1;
    return p.kind;
  }

  // Step 6: a group lying on an output number block is what that output
  // expects; one lying on an input conveyor is what that input releases.
  void ClassifyProductGroups() {
    for (auto& [group, products] : product_groups_) {
      bool at_output = false;
      bool at_input = false;
      for (const ProductBlock* p : products) {
        for (const UnitVector3Int d : UnitVector3Int::steps) {
          const BaseBlock* below = model_.BlockAt(p->position + static_cast<Int3>(d));
          if (below == nullptr || below->rotation.down() != d) continue;
          at_output = at_output || IsBlock<OutputNumberBlock>(below);
          at_input = at_input || IsBlock<InputConveyorBlock>(below);
        }
      }
      if (at_output) {
        output_counters_.blocks_by_group[group] = products;
        for (const ProductBlock* p : products) ++output_counters_.counters[EffectiveKind(*p)];
      } else if (at_input) {
        input_groups_[group] = products;
      } else {
        for (ProductBlock* p : products) {
          free_products_.insert(p);
          g_->blocks.push_back(p);
        }
      }
    }
  }

  // Step 7: free products stick to the machines and walls they touch.
  void AttachFreeProducts() {
    for (size_t k = 0; k < delayed_attach_.size(); ++k) {
      const auto* product = AsBlock<ProductBlock>(delayed_attach_[k]);
      if (product == nullptr || !free_products_.contains(product)) continue;
      union_.Union(GroupOf(delayed_attach_[k]), GroupOf(delayed_attach_[k ^ 1]));
    }
  }

  // Step 8: whatever ended in the level's set never moves.
  void FixBlocks() {
    Model::SortBaseBlocks(g_->blocks);
    Group* const fixed_root = union_.FindRep(null_rep_);
    for (Block* b : g_->blocks) {
      b->group = union_.FindRep(b->group);
      if (b->group == fixed_root) {
        b->group = nullptr;
      } else {
        b->group->movement = UnitVector3Int::up;  // not listed yet
      }
    }
  }

  // Step 9: groups in the order of their first block.
  void OrderGroups() {
    for (const Block* b : g_->blocks) {
      if (b->group == nullptr || b->group->movement != UnitVector3Int::up) continue;
      b->group->movement = UnitVector3Int::zero;
      g_->ordered_groups.push_back(b->group);
    }
  }

  // Step 10: inputs and outputs numbered by their first product.
  void MakeInputsAndOutputs() {
    FixedGeometrySettings& settings = origin_->settings;
    absl::flat_hash_set<const Group*> taken;
    for (const ProductBlock* p : input_output_blocks_) {
      if (!taken.insert(p->group).second) continue;
      if (const auto it = input_groups_.find(p->group); it != input_groups_.end()) {
        settings.inputs.push_back({it->second, 1, 0});
      } else if (const auto out = output_counters_.blocks_by_group.find(p->group);
                 out != output_counters_.blocks_by_group.end()) {
        settings.outputs.push_back(
            {out->second, static_cast<int>(settings.outputs.size()) + 1});
      }
    }
  }

  // Step 11: number blocks under an output's products, and those beside them
  // facing the same way, show that output. The first output to reach one
  // keeps it.
  void NumberOutputs() {
    CellMap<OutputNumberBlock*> number_blocks;
    for (Block* b : g_->blocks) {
      if (auto* nb = AsBlock<OutputNumberBlock>(b)) number_blocks.Set(nb->position, nb);
    }
    std::vector<std::pair<const Block*, int>> queue;
    for (const FixedGeometrySettings::Output& output : origin_->settings.outputs) {
      for (const ProductBlock* p : output.output_product) queue.emplace_back(p, output.output_index);
    }
    for (size_t i = 0; i < queue.size(); ++i) {
      const auto [item, n] = queue[i];
      const bool item_is_product = IsProduct(item);
      const bool item_is_number = IsBlock<OutputNumberBlock>(item);
      for (const UnitVector3Int d : UnitVector3Int::steps) {
        if (!item->BuildAttachedToNeighbor(d)) continue;
        OutputNumberBlock* const* found = number_blocks.Find(item->position + static_cast<Int3>(d));
        if (found == nullptr || (*found)->output_index != 0) continue;
        OutputNumberBlock* nb = *found;
        const bool lies_on = item_is_product && d == nb->rotation.down();
        const bool beside = item_is_number && nb->rotation.down() == item->rotation.down();
        if (!lies_on && !beside) continue;
        nb->output_index = n;
        queue.emplace_back(nb, n);
      }
    }
  }

  // Step 12: each input releases as many rounds of its products as the
  // outputs still need, within the period of the fastest input.
  void SetReleaseRates() {
    std::vector<FixedGeometrySettings::Input>& inputs = origin_->settings.inputs;
    std::array<int, 256>& counters = output_counters_.counters;
    std::vector<size_t> queue;
    for (size_t k = 0; k < inputs.size(); ++k) {
      queue.push_back(k);
      for (const ProductBlock* p : inputs[k].input_product) --counters[EffectiveKind(*p)];
    }
    for (size_t i = 0; i < queue.size(); ++i) {
      FixedGeometrySettings::Input& input = inputs[queue[i]];
      bool still_needed = false;
      for (const ProductBlock* p : input.input_product) {
        still_needed = still_needed || counters[EffectiveKind(*p)] > 0;
      }
      if (!still_needed) continue;
      ++input.step;
      for (const ProductBlock* p : input.input_product) --counters[EffectiveKind(*p)];
      queue.push_back(queue[i]);
    }
    const int64_t denominator = inputs[queue.back()].step * model_.MinInputSteps();
    for (FixedGeometrySettings::Input& input : inputs) input.denominator = denominator;
  }

  const Model& model_;
  std::shared_ptr<RunOrigin> origin_;
  std::shared_ptr<Geometry> g_;

  CellMap<const BaseBlock*> by_pos_1_;  // walls and blocks other than extensions
  CellMap<const BaseBlock*> by_pos_2_;  // pusher and blocker extensions
  UnionFind<Group*> union_;
  Group* null_rep_ = nullptr;  // attachment to the level
  std::vector<const BaseBlock*> delayed_attach_;  // pairs: block, neighbour
  std::vector<ProductBlock*> input_output_blocks_;
  tsl::ordered_map<Group*, std::vector<ProductBlock*>> product_groups_;
  bool any_mill_ = false;
  IOCounters output_counters_;
  tsl::ordered_map<Group*, std::vector<ProductBlock*>> input_groups_;
  absl::flat_hash_set<const ProductBlock*> free_products_;
};

}  // namespace

std::shared_ptr<const Geometry> Model::BuildInitialGeometry(
    ProductDefinitions product_definitions) const {
  return InitialGeometryBuilder(*this, std::move(product_definitions)).Build();
}

}  // namespace quillmar
