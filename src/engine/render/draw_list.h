#pragma once

// What one camera draws in one frame: draws of a mesh's submesh with a
// material and one or more instance matrices, sorted by render queue, the
// transparent ones back to front.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/render/material.h"
#include "engine/render/mesh.h"

namespace quillmar {

// The most matrices one instanced draw takes.
inline constexpr int kMaxInstancesPerDraw = 500;

struct ShadowFlags {
  bool cast = true;
  bool receive = true;
};

struct DrawItem {
  const Mesh* mesh = nullptr;
  int submesh = 0;
  const Material* material = nullptr;
  const PropertySet* overrides = nullptr;  // a renderer's property block
  int layer = 0;
  uint32_t first_instance = 0;  // into DrawList::instances
  uint32_t instance_count = 0;
  ShadowFlags shadows;
  Vec3 center{0, 0, 0};  // world centre of the instances, for back-to-front order
};

class DrawList {
 public:
  // Copies the matrices; draws nothing for an empty span.
  void Add(const Mesh& mesh, int submesh, const Material& material, std::span<const Mat4> matrices,
           int layer, ShadowFlags shadows = {}, const PropertySet* overrides = nullptr);
  // Instance data that is not matrices (particles pack their own columns).
  void AddRaw(const Mesh& mesh, int submesh, const Material& material, std::span<const Mat4> columns,
              int layer, Vec3 center);
  // Keeps the draws whose layer is in the mask.
  void KeepLayers(uint32_t culling_mask);
  // Render queue first; opaque draws keep their order, transparent ones go
  // back to front from `eye`.
  void Sort(Vec3 eye);
  void Append(const DrawList& other);
  void Clear();

  const std::vector<DrawItem>& items() const { return items_; }
  const std::vector<Mat4>& instances() const { return instances_; }
  bool empty() const { return items_.empty(); }

 private:
  std::vector<DrawItem> items_;
  std::vector<Mat4> instances_;
};

}  // namespace quillmar
