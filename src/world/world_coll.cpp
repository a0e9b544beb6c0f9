/*
 * Gathers the instances of one look as entries, then turns them into matrices and hands them to a
 * drawer in batches. A cell is emptied with Reset and refilled with Add or AddRotInfo. The shared
 * shifts and the group matrices are read only when a position is computed, so they can change
 * between frames without a refill. Rotation infos and highlight groups run parallel to the entries
 * by index, and grow only when an entry needs one.
 */
#include "world/world_coll.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/euler_angles.hpp>
#include <numbers>

namespace quillmar {

std::array<Vec3, 8> WorldColl::delta_time_{};

namespace {
// The scratch space every cell's batches are written into.
std::array<Mat4, WorldColl::NUM_MATRICES>& Matrices() {
  static std::array<Mat4, WorldColl::NUM_MATRICES> matrices;
  return matrices;
}
}  // namespace

const std::array<Mat4, 64>& WorldColl::ROTATE() {
  static const std::array<Mat4, 64> table = [] {
    std::array<Mat4, 64> t;
    const float quarter = std::numbers::pi_v<float> / 4;
    for (int b = 0; b < 64; ++b) {
      // An invalid byte shows the block visibly tilted instead of failing.
      t[b] = RotationInt::ByteValid(b) ? glm::mat4_cast(static_cast<Quat>(RotationInt::FromByte(b)))
                                       : glm::eulerAngleXYZ(quarter, quarter, quarter);
    }
    return t;
  }();
  return table;
}

WorldColl::WorldColl(TemplateRef look) : template_(std::move(look)) {
  draw_mesh_ = template_->mesh;
  for (size_t i = 0; i < template_->materials.size(); ++i) {
    draw_calls_.push_back({template_->materials[i], static_cast<int>(i), true, true});
  }
}

WorldColl::WorldColl(TemplateRef look, std::vector<DrawCall> draw_calls)
    : template_(std::move(look)), draw_calls_(std::move(draw_calls)) {
  draw_mesh_ = template_->mesh;
}

void WorldColl::Reset() {
  entries_.clear();
  rotation_infos_.clear();
  highlight_groups_.clear();
}

void WorldColl::Add(Int3 position, RotationInt rotation, UnitVector3Int movement, const Group* group) {
  entries_.push_back({Vec3(static_cast<float>(position.x), static_cast<float>(position.y),
                           static_cast<float>(position.z)),
                      rotation.ToByte(), movement.ToByte()});
  // Nulls pad the list up to this entry, so index i means the same entry in both; the list stays
  // shorter when the last entries have no group.
  if (group != nullptr) {
    highlight_groups_.resize(entries_.size(), nullptr);
    highlight_groups_.back() = group;
  }
}

void WorldColl::AddRotInfo(Int3 position, RotationInt rotation, const GroupRotationInfo* rot_info,
                           const Group* group) {
  Add(position, rotation, UnitVector3Int::zero, group);
  // This marker sends drawing through rotation_infos_[i], which is dereferenced unchecked:
  // rot_info must be non-null and stay alive until Reset.
  entries_.back().movement = kMovementRotating;
  rotation_infos_.resize(entries_.size(), nullptr);
  rotation_infos_.back() = rot_info;
}

void WorldColl::ChangeMaterial(std::shared_ptr<const Material> mat) {
  if (!draw_calls_.empty()) draw_calls_[0].mat = std::move(mat);
}

void WorldColl::SetShiftTime(float shift_time) {
  delta_time_[0] = Vec3(0);
  // With shift_time -0.25, an entry at x = 3 moving toward +x shows at 2.75.
  for (const UnitVector3Int u : UnitVector3Int::steps) delta_time_[u.ToByte()] = static_cast<Vec3>(u) * shift_time;
}

Vec3 WorldColl::DisplayedPosition(size_t i) const {
  const Entry& e = entries_[i];
  if (e.movement != kMovementRotating) return e.position + delta_time_[e.movement & 7];
  return Vec3(rotation_infos_[i]->rendering_matrix * Vec4(e.position, 1));
}

void WorldColl::DrawMeshInstanced(const Mat4& world_matrix, const Drawer& draw) const {
  if (entries_.empty() || !draw_mesh_) return;
  std::array<Mat4, NUM_MATRICES>& matrices = Matrices();
  const std::array<Mat4, 64>& rotate = ROTATE();
  int filled = 0;
  // 1200 entries go out as 500, 500 and 200. The drawer must be done with the span when it
  // returns, since the next batch overwrites the same matrices.
  const auto flush = [&] {
    const std::span<const Mat4> batch(matrices.data(), static_cast<size_t>(filled));
    for (const DrawCall& call : draw_calls_) draw(call, *draw_mesh_, batch);
    filled = 0;
  };
  for (size_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    Mat4 local = rotate[e.rotation & 63];
    if (e.movement != kMovementRotating) {
      local[3] = Vec4(e.position + delta_time_[e.movement & 7], 1);
      matrices[filled] = world_matrix * local;
    } else {
      local[3] = Vec4(e.position, 1);
      // The entry is placed first and turned with its group afterwards, so its position turns too.
      matrices[filled] = world_matrix * (rotation_infos_[i]->rendering_matrix * local);
    }
    if (++filled == NUM_MATRICES) flush();
  }
  if (filled > 0) flush();
}

float WorldColl::FindClosest(Vec3 local_pos, float closest_dist2, const Group*& closest) const {
  for (size_t i = highlight_groups_.size(); i-- > 0;) {
    if (highlight_groups_[i] == nullptr) continue;
    const Vec3 q = DisplayedPosition(i);
    const Vec3 d = q - local_pos;
    const float e = glm::dot(d, d);
    if (e <= closest_dist2) {
      closest = highlight_groups_[i];
      // The margin lets an earlier entry win only when clearly nearer: after a hit at squared
      // distance 0.09 the bound is 0.089, so one at 0.0895 is passed over.
      closest_dist2 = e - 0.001f;
    }
  }
  return closest_dist2;
}

}  // namespace quillmar
