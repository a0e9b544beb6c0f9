// Sensors and conduits: which cells carry electricity during the step, the
// beams the powered conduits fire, and their laser sounds.

#include <algorithm>
#include <optional>
#include <vector>

#include "grid/vector3_int_ex.h"
#include "sim/beam_line_index.h"
#include "sim/cell_centre.h"
#include "sim/geometry_updater.h"

namespace quillmar {
namespace {

// Beams walk cell by cell this far; beyond it they search the occupied cells
// of their line, which gives the same end without visiting empty cells.
constexpr int32_t kBeamWalkCells = 32;
// A beam that nothing stops is drawn this far beyond the last cell walked.
constexpr float kOpenBeamLength = 10000.0f;

class ElectricityPropagation {
 public:
  explicit ElectricityPropagation(GeometryUpdater& updater) : u_(updater) {}

  void Run() {
    u_.electricity = &u_.final->electricity;
    PowerFromSensors();
    while (!pending_.empty()) {
      const ConduitBlock* c = pending_.back();
      pending_.pop_back();
      FireConduit(*c);
    }
    u_.final->electricity_mesh = LineMesh(vertices_, indices_);
  }

 private:
  // Whether a cell stops a sensor's view or a beam. Extensions are invisible.
  bool Detect(Int3 pos) const {
    if (u_.final_block_and_wall_positions.Contains(pos)) return true;
    Block* const* block = u_.initial_blocks_by_pos.Find(pos);
    return block != nullptr && !IsPusherExtension(*block);
  }

  // Offers power to the cell pos, coming from pos - step.
  void GiveElectricity(Int3 pos, UnitVector3Int step, bool limit_to_conduit) {
    Block* const* found = u_.initial_blocks_by_pos.Find(pos);
    if (found == nullptr) return;
    const Block* block = *found;
    if (!block->ReceiveElectricity(-step)) return;
    const auto* conduit = AsBlock<ConduitBlock>(block);
    if (limit_to_conduit && conduit == nullptr) return;
    if (!u_.electricity->insert(pos).second) return;
    if (conduit != nullptr) pending_.push_back(conduit);
  }

  void PowerFromSensors() {
    for (const SensorBlock* sensor : u_.EnumInitialBlocks<SensorBlock>()) {
      const UnitVector3Int forward = sensor->rotation.forward();
      if (!Detect(sensor->position + static_cast<Int3>(forward))) continue;
      u_.electricity->insert(sensor->position);
      for (const UnitVector3Int s : UnitVector3Int::steps) {
        if (s != forward) GiveElectricity(sensor->position + static_cast<Int3>(s), s, false);
      }
    }
  }

  void FireConduit(const ConduitBlock& c) {
    const GeometryUpdater::ComputeGroup* cg = u_.ComputeGroupByInitialPos(c.position);
    const Int3 previous =
        cg != nullptr ? c.position - static_cast<Int3>(cg->initial_inertia) : c.position;
    const Vec3 origin = CellCentre(c.position);
    if (!u_.initial.electricity.contains(previous)) u_.SoundEffect(Fx::Laser, origin);

    const UnitVector3Int forward = c.rotation.forward();
    for (const UnitVector3Int s : UnitVector3Int::steps) {
      if (s != forward) GiveElectricity(c.position + static_cast<Int3>(s), s, true);
    }

    const int index = static_cast<int>(vertices_.size());
    vertices_.push_back(origin);
    vertices_.push_back(Beam(c.position, forward));
    indices_.push_back(index);
    indices_.push_back(index + 1);
  }

  // Powers what the beam from `from` along f hits, and returns where the beam
  // ends: the face it hits, or far beyond the last cell walked.
  Vec3 Beam(Int3 from, UnitVector3Int f) {
    const int32_t n =
        std::max(Vector3IntEx::Dot(u_.bounds_min, f), Vector3IntEx::Dot(u_.bounds_max, f)) -
        Vector3IntEx::Dot(from, f);
    const int32_t last_k = n + 2;
    const Int3 step = static_cast<Int3>(f);
    std::optional<int32_t> hit;
    const int32_t walked = std::min(last_k, kBeamWalkCells);
    for (int32_t k = 1; k <= walked && !hit; ++k) {
      if (Detect(from + step * k)) hit = k;
    }
    if (!hit && last_k > walked) {
      if (!line_index_filled_) FillLineIndex();
      hit = line_index_.FirstAhead(from, f, walked + 1, last_k,
                                   [this](Int3 cell) { return Detect(cell); });
    }
    const Vec3 direction = static_cast<Vec3>(f);
    if (!hit) return CellCentre(from + step * last_k) + kOpenBeamLength * direction;
    const Int3 cell = from + step * *hit;
    GiveElectricity(cell, f, false);
    return CellCentre(cell) - 0.5f * direction;
  }

  // Every cell that Detect can accept: the walls, the initial blocks and the
  // cells of the inputs' products.
  void FillLineIndex() {
    for (const auto& [cell, wall] : *u_.initial.walls) line_index_.Add(cell);
    for (const Block* b : u_.initial.blocks) line_index_.Add(b->position);
    for (const FixedGeometrySettings::Input& input : u_.initial.settings->inputs) {
      for (const ProductBlock* p : input.input_product) line_index_.Add(p->position);
    }
    line_index_filled_ = true;
  }

  GeometryUpdater& u_;
  std::vector<const ConduitBlock*> pending_;
  std::vector<Vec3> vertices_;
  std::vector<int> indices_;
  BeamLineIndex line_index_;
  bool line_index_filled_ = false;
};

}  // namespace

void GeometryUpdater::PropagateElectricity() {
  ElectricityPropagation(*this).Run();
}

}  // namespace quillmar
