/*
 * Gathers draws as items, each naming a run of matrices in one shared array by first index and
 * count. Adding and appending extend that array, while filtering and sorting touch only the items,
 * so the runs stay valid until Clear empties both. Meshes, materials and overrides are held by
 * plain pointer and must outlive their use here.
 */
#include "engine/render/draw_list.h"

#include <algorithm>

namespace quillmar {

void DrawList::Add(const Mesh& mesh, int submesh, const Material& material,
                   std::span<const Mat4> matrices, int layer, ShadowFlags shadows,
                   const PropertySet* overrides) {
  if (matrices.empty()) return;
  const Vec4 local_center(mesh.bounds().center(), 1);
  Vec3 center(0);
  for (const Mat4& matrix : matrices) center += Vec3(matrix * local_center);
  // The mean of the placed bounds centres: instances at x = 2 and x = 6 sort as one draw at x = 4.
  // The early return for no matrices keeps this from dividing by zero.
  center /= static_cast<float>(matrices.size());
  DrawItem item;
  item.mesh = &mesh;
  item.submesh = submesh;
  item.material = &material;
  item.overrides = overrides;
  item.layer = layer;
  item.first_instance = static_cast<uint32_t>(instances_.size());
  item.instance_count = static_cast<uint32_t>(matrices.size());
  item.shadows = shadows;
  item.center = center;
  instances_.insert(instances_.end(), matrices.begin(), matrices.end());
  items_.push_back(item);
}

void DrawList::AddRaw(const Mesh& mesh, int submesh, const Material& material,
                      std::span<const Mat4> columns, int layer, Vec3 center) {
  if (columns.empty()) return;
  DrawItem item;
  item.mesh = &mesh;
  item.submesh = submesh;
  item.material = &material;
  item.layer = layer;
  item.first_instance = static_cast<uint32_t>(instances_.size());
  item.instance_count = static_cast<uint32_t>(columns.size());
  item.shadows = {false, false};
  item.center = center;
  instances_.insert(instances_.end(), columns.begin(), columns.end());
  items_.push_back(item);
}

void DrawList::KeepLayers(uint32_t culling_mask) {
  std::erase_if(items_, [culling_mask](const DrawItem& item) {
    // The range is tested first, since shifting a 32-bit value by a negative count or by 32 or
    // more is undefined.
    return item.layer < 0 || item.layer > 31 || (culling_mask & (1u << item.layer)) == 0;
  });
}

void DrawList::Sort(Vec3 eye) {
  std::stable_sort(items_.begin(), items_.end(), [eye](const DrawItem& a, const DrawItem& b) {
    const int queue_a = a.material->render_queue();
    const int queue_b = b.material->render_queue();
    if (queue_a != queue_b) return queue_a < queue_b;
    if (!a.material->transparent()) return false;
    const Vec3 to_a = a.center - eye;
    const Vec3 to_b = b.center - eye;
    return glm::dot(to_a, to_a) > glm::dot(to_b, to_b);
  });
}

void DrawList::Append(const DrawList& other) {
  // Taken before the insert: with 10 matrices already here, an item starting at 3 in the other
  // list starts at 13.
  const auto offset = static_cast<uint32_t>(instances_.size());
  instances_.insert(instances_.end(), other.instances_.begin(), other.instances_.end());
  for (DrawItem item : other.items_) {
    item.first_instance += offset;
    items_.push_back(item);
  }
}

void DrawList::Clear() {
  items_.clear();
  instances_.clear();
}

}  // namespace quillmar
