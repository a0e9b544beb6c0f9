// Welders join the groups under neighbouring weld points into one rigid
// group before anything moves in the step; extruded metal released by an
// input joins the metal of its kind next to it. Also draws the weld seams.

#include <absl/container/flat_hash_set.h>
#include <tsl/ordered_map.h>

#include <vector>

#include "grid/unit_set.h"
#include "sim/cell_centre.h"
#include "sim/geometry_updater.h"

namespace quillmar {
namespace {

using ComputeGroup = GeometryUpdater::ComputeGroup;

class Welding {
 public:
  explicit Welding(GeometryUpdater& updater) : u_(updater) {}

  void Run() {
    WeldExtrudedMetal();
    WeldUnderWelders();
    DrawWeldMesh();
    if (!removed_.empty()) GeometryUpdater::DropItems(u_.compute_groups, removed_);
  }

 private:
  // Metal just released by an input sticks to metal of its kind beside it,
  // silently.
  void WeldExtrudedMetal() {
    if (!u_.input_metal_blocks) return;
    for (const ProductBlock* m : *u_.input_metal_blocks) {
      cg1_ = u_.ComputeGroupByInitialPos(m->position);
      for (const UnitVector3Int s : UnitVector3Int::steps) {
        Block* const* next = u_.initial_blocks_by_pos.Find(m->position + static_cast<Int3>(s));
        const auto* metal = next != nullptr ? AsBlock<ProductBlock>(*next) : nullptr;
        if (metal != nullptr && metal->kind == m->kind) TryWeld(m->position, s);
      }
    }
  }

  void WeldUnderWelders() {
    for (const WelderBlock* welder : u_.EnumInitialBlocks<WelderBlock>()) {
      const Int3 p = welder->position + static_cast<Int3>(welder->rotation.down());
      UnitSet directions(welder->rotation.up());
      // Walls, fixed blocks and extensions take no weld.
      if (u_.final_block_and_wall_positions.Contains(p)) continue;
      Block* const* at = u_.initial_blocks_by_pos.Find(p);
      if (at != nullptr && IsPusherExtension(*at)) continue;

      if (auto it = weld_positions_.find(p); it != weld_positions_.end()) {
        it.value() = it->second | directions;  // a second welder on the point welds nothing new
        continue;
      }
      cg1_ = u_.ComputeGroupByInitialPos(p);
      for (const UnitVector3Int s : UnitVector3Int::steps) {
        if (!weld_positions_.contains(p + static_cast<Int3>(s))) continue;
        directions = directions | UnitSet(s);
        if (TryWeld(p, s)) {
          u_.final->welding_surfaces.push_back({p, s});
          u_.SoundEffect(Fx::Weld, CellCentre(p) + 0.5f * static_cast<Vec3>(s));
        }
      }
      weld_positions_.emplace(p, directions);
    }
  }

  // Merges the group at from_position + step into cg1_ (or cg1_ into it, the
  // larger group surviving), leaving cg1_ naming the survivor.
  bool TryWeld(Int3 from_position, UnitVector3Int step) {
    if (cg1_ == nullptr) return false;
    ComputeGroup* other = u_.ComputeGroupByInitialPos(from_position + static_cast<Int3>(step));
    if (other == nullptr || other == cg1_) return false;

    const UnitVector3Int inertia1 = cg1_->initial_inertia;
    const UnitVector3Int inertia2 = other->initial_inertia;
    ComputeGroup* survivor = cg1_;
    ComputeGroup* absorbed = other;
    if (absorbed->initial_blocks.size() > survivor->initial_blocks.size()) {
      std::swap(survivor, absorbed);
    }
    cg1_ = survivor;

    removed_.insert(absorbed);
    survivor->initial_blocks.insert(survivor->initial_blocks.end(),
                                    absorbed->initial_blocks.begin(),
                                    absorbed->initial_blocks.end());
    bool holds_extension = false;
    for (const Block* b : absorbed->initial_blocks) {
      ComputeGroup** entry = u_.compute_groups_by_initial_pos.Find(b->position);
      if (entry != nullptr && *entry == absorbed) {
        *entry = survivor;
      } else {
        GeometryUpdater::Assert(IsPusherExtension(b) || (entry != nullptr && *entry == survivor));
      }
      holds_extension = holds_extension || IsPusherExtension(b);
    }
    // The pusher of a welded extension now drives the merged group.
    if (holds_extension) {
      for (auto& [pusher, extension_group] : u_.extension_groups) {
        if (extension_group == absorbed) extension_group = survivor;
      }
    }

    survivor->initial_inertia = inertia1 == inertia2 ? inertia1 : UnitVector3Int::zero;
    absorbed->final_group = nullptr;
    absorbed->initial_blocks.clear();
    return true;
  }

  // Each weld point linked to a neighbour draws a line to each of its welders
  // and to each neighbouring point that was there before it.
  void DrawWeldMesh() {
    std::vector<Vec3> vertices;
    std::vector<int> indices;
    for (const auto& [p, directions] : weld_positions_) {
      if (!directions.Multiple() && !LinkedBackTo(p)) continue;
      const int own = static_cast<int>(vertices.size());
      vertices.push_back(CellCentre(p));
      for (const UnitVector3Int s : UnitVector3Int::steps) {
        if (!directions.Contains(s)) continue;
        indices.push_back(own);
        indices.push_back(static_cast<int>(vertices.size()));
        vertices.push_back(CellCentre(p + static_cast<Int3>(s)));
      }
    }
    u_.final->weld_mesh = LineMesh(vertices, indices);
  }

  // Whether a weld point entered later links back to the point p.
  bool LinkedBackTo(Int3 p) const {
    for (const UnitVector3Int s : UnitVector3Int::steps) {
      const auto it = weld_positions_.find(p + static_cast<Int3>(s));
      if (it != weld_positions_.end() && it->second.Contains(-s)) return true;
    }
    return false;
  }

  GeometryUpdater& u_;
  ComputeGroup* cg1_ = nullptr;  // the group at the point being welded
  absl::flat_hash_set<const ComputeGroup*> removed_;
  // Weld point -> its welders' directions and the links to earlier points.
  tsl::ordered_map<Int3, UnitSet, Int3Hash> weld_positions_;
};

}  // namespace

void GeometryUpdater::ApplyWelders() {
  Welding(*this).Run();
}

}  // namespace quillmar
