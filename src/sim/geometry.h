#pragma once

// The complete state of the factory in one cycle.

#include <cstdint>
#include <memory>
#include <memory_resource>
#include <optional>
#include <vector>

#include <tsl/ordered_map.h>

#include "grid/int3.h"
#include "sim/blocks.h"
#include "sim/cell_map.h"
#include "sim/fixed_geometry_settings.h"
#include "sim/geometry_records.h"
#include "sim/group.h"

namespace quillmar {

// Walls by cell, in the model's order; the wall objects are the model's own.
using WallMap = tsl::ordered_map<Int3, std::shared_ptr<const Wall>, Int3Hash>;

// What every geometry of a run shares with cycle zero, and keeps alive: the
// walls, the settings with the templates of inputs and outputs, and the
// arena holding every block and group of cycle zero (blocks without a group
// stay the same objects for the whole run).
struct RunOrigin {
  std::pmr::monotonic_buffer_resource arena;
  WallMap walls;
  FixedGeometrySettings settings;
};

class Geometry {
 public:
  using LineMesh = quillmar::LineMesh;
  using GroupRotationInfo = quillmar::GroupRotationInfo;
  using Surface3Int = quillmar::Surface3Int;
  using SoundEffect = quillmar::SoundEffect;
  using Fx = quillmar::Fx;

  // Empty lists and maps, new settings, no input counters. arena_hint is the
  // number of bytes this geometry's own blocks and groups are expected to
  // take, so that a step asks the heap for them once.
  explicit Geometry(size_t arena_hint = 0);
  Geometry(const Geometry&) = delete;
  Geometry& operator=(const Geometry&) = delete;

  // The next cycle. Errors of the step are exceptions; no geometry results.
  static std::shared_ptr<const Geometry> ComputeNextStep(const Geometry& initial);

  // Every output has received all its deliveries. Never true without outputs.
  bool ValidCompleteSolution() const;

  // Fills weld_mesh for cycle zero as the welders of the first step draw it.
  void UpdateInitialWeldMesh();

  // A group owned by this geometry, appended to ordered_groups.
  Group* NewGroup();
  // A group owned by this geometry, not listed.
  Group* MakeGroup();
  void AddBlock(Block* blk) { blocks.push_back(blk); }
  // Where this geometry's own block copies live; never freed piecemeal.
  std::pmr::memory_resource& arena() { return arena_; }

  // Every block except walls, machines and products in play.
  std::vector<Block*> blocks;
  std::shared_ptr<const WallMap> walls;
  // Every movable group once, in the priority order of the step.
  std::vector<Group*> ordered_groups;
  // Cells carrying electricity during the step that produced this cycle.
  CellSet electricity;
  // Display tag of each rotator that is turning or glowing.
  tsl::ordered_map<Int3, int, Int3Hash> rotations;
  // Groups (of this geometry) that turned during the step.
  tsl::ordered_map<const Group*, std::shared_ptr<GroupRotationInfo>> group_rotations;
  LineMesh electricity_mesh;
  LineMesh weld_mesh;
  std::vector<Surface3Int> welding_surfaces;
  // Products destroyed during the step: copies owned by this geometry.
  std::vector<Block*> eviscerated_blocks;
  std::optional<std::vector<int64_t>> current_input_counters;
  // Display tag per output index (0 unused); shared with the previous cycle
  // while no output changes it.
  std::shared_ptr<const std::vector<int32_t>> current_output_tags;
  std::shared_ptr<const FixedGeometrySettings> settings;
  std::vector<SoundEffect> sound_effects;
  bool is_invalid = false;

  // Keeps the run's walls, settings and fixed blocks alive.
  std::shared_ptr<const RunOrigin> origin;

 private:
  std::pmr::monotonic_buffer_resource arena_;
};

}  // namespace quillmar
