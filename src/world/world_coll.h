#pragma once

// One display cell of the World: every instance of one look (a block tag, a
// product kind, the inputs' or outputs' products, the selection), drawn
// instanced in batches of at most 500 matrices. An instance is a position
// and two bytes; moving instances are shifted through eight shared vectors
// (one per direction byte) and turning groups through one matrix each, so
// the interpolation of a frame costs nothing per instance until drawing.

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "world/game_templates.h"
#include "grid/int3.h"
#include "grid/rotation_int.h"
#include "grid/unit_vector3_int.h"
#include "sim/geometry_records.h"
#include "sim/group.h"

namespace quillmar {

class ParticleEmitter;

class WorldColl {
 public:
  static constexpr int NUM_MATRICES = 500;
  static constexpr uint8_t kMovementRotating = 255;

  struct Entry {
    Vec3 position;
    uint8_t rotation;
    uint8_t movement;
  };

  // A cell of a template, with one draw call per material (material i
  // draws submesh i, shadows cast and received).
  explicit WorldColl(TemplateRef look);
  // A cell with explicit draw calls (the see-through products, the
  // selection's single call whose material is set before drawing).
  WorldColl(TemplateRef look, std::vector<DrawCall> draw_calls);

  void Reset();
  void Add(Int3 position, RotationInt rotation, UnitVector3Int movement, const Group* group);
  void AddRotInfo(Int3 position, RotationInt rotation, const GroupRotationInfo* rot_info, const Group* group);
  void ChangeMaterial(std::shared_ptr<const Material> mat);

  // delta in [-1, 0]: how far back along its movement each moving entry is
  // drawn.
  static void SetShiftTime(float shift_time);

  // Draws every entry, `world_matrix` applied, through `draw` (one call per
  // draw call per batch of at most NUM_MATRICES).
  using Drawer = std::function<void(const DrawCall&, const Mesh&, std::span<const Mat4>)>;
  void DrawMeshInstanced(const Mat4& world_matrix, const Drawer& draw) const;

  // The group of the entry nearest local_pos within sqrt(closest_dist2);
  // returns the new bound.
  float FindClosest(Vec3 local_pos, float closest_dist2, const Group*& closest) const;

  // Where an entry shows now (model space).
  Vec3 DisplayedPosition(size_t index) const;

  const std::vector<Entry>& entries() const { return entries_; }
  const std::vector<const GroupRotationInfo*>& rotation_infos() const { return rotation_infos_; }
  const std::vector<const Group*>& highlight_groups() const { return highlight_groups_; }
  const std::vector<DrawCall>& draw_calls() const { return draw_calls_; }
  const TemplateRef& template_look() const { return template_; }

  // Debris emitters: 0 for blocks destroyed while still, 1 for moving ones.
  std::array<ParticleEmitter*, 2> evisceration_ps{};

  static const std::array<Mat4, 64>& ROTATE();
  static const std::array<Vec3, 8>& deltaTime() { return delta_time_; }

 private:
  TemplateRef template_;
  std::shared_ptr<const Mesh> draw_mesh_;
  std::vector<DrawCall> draw_calls_;
  std::vector<Entry> entries_;
  std::vector<const GroupRotationInfo*> rotation_infos_;
  std::vector<const Group*> highlight_groups_;

  static std::array<Vec3, 8> delta_time_;
};

}  // namespace quillmar
