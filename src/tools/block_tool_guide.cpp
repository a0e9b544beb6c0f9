// The block tool's guide mesh, the beams the block would send or receive
// where it is held, and the block tool's hooks of the tool box.

#include <algorithm>
#include <utility>

#include "engine/render/render_components.h"
#include "sim/block_cast.h"
#include "sim/cell_centre.h"
#include "tools/block_tool.h"
#include "tools/edit_helpers.h"
#include "tools/gray_tool.h"
#include "world/world.h"

namespace quillmar {
namespace {

// Shoots from `p` along `dir` through the model and the level: beams pass
// pusher extensions and the anchor cell. The last cell reached and the
// block hit there, none when nothing was hit.
std::pair<Int3, const BaseBlock*> Shoot(Int3 p, UnitVector3Int dir, Int3 anchor) {
  // Projecting both corners on dir and taking the larger gives the far side of the model for
  // negative directions too. With min.x -4, max.x 6 and dir (-1, 0, 0) it is 4; from p.x = 2 the
  // dot is -2, so n is 6 and the loop takes at most 26 steps.
  const int32_t ahead = std::max(Vector3IntEx::Dot(World::prepared_model_min, dir),
                                 Vector3IntEx::Dot(World::prepared_model_max, dir));
  const int32_t n = std::max(0, ahead - Vector3IntEx::Dot(p, dir));
  // The 20 extra steps reach blocks a little outside the prepared bounds, and the limit ends a
  // beam that meets nothing.
  for (int32_t k = 0; k < n + 20; ++k) {
    p += static_cast<Int3>(dir);
    const BaseBlock* block = World::model ? World::model->BlockAt(p) : nullptr;
    if (block == nullptr && World::model_base) block = World::model_base->BlockAt(p);
    // The anchor test comes after the lookup, so whatever stands in that cell is looked through.
    if (block == nullptr || IsBlock<PusherExtensionBlock>(block) || p == anchor) continue;
    return {p, block};
  }
  return {p, nullptr};
}

}  // namespace

// Drops the stored mesh as well as the shown one; otherwise UpdateGuideMeshDisplay would put it
// back.
void T_Block::RemoveGuideMesh() {
  current_guide_mesh.reset();
  if (World* world = World::current.get()) world->RemoveGuideMesh();
}

void T_Block::UpdateGuideMeshDisplay() {
  World* world = World::current.get();
  // Sets the mesh only while the world shows none, so repeated calls cost little. A recomputed
  // mesh gets through because UpdateGuideMeshForMovingBlock removes the shown one first.
  if (world != nullptr && current_guide_mesh && !world->GuideMeshIsActive())
    world->SetGuideMesh(*current_guide_mesh);
}

void T_Block::UpdateGuideMeshForMovingBlock() {
  // 1.
  Model::BlockPtr considered;
  if (removal) {
    // The duplicate takes the position and rotation written below in place of initial_block.
    if (initial_block != nullptr) considered = initial_block->Dup1();
  } else if (blockTag != EMPTY_BLOCK_TAG && NamesBlockKind(blockTag)) {
    considered = Model::DeserializeBlock(blockTag);
  }
  const Block* block = AsBlock<Block>(considered.get());
  if (block == nullptr) return;
  // 2.
  considered->position = pd2.Position;
  // A placed block keeps the rotation fixed at the anchor, while a carried one follows its turns;
  // both stand in the cell of pd2.
  considered->rotation = removal ? NewRotation() : pd.Rotation;
  // 3.
  std::vector<Vec3> vertices;
  std::vector<int> indices;
  const auto segment = [&](Vec3 from, Vec3 to) {
    indices.push_back(static_cast<int>(vertices.size()));
    vertices.push_back(from);
    indices.push_back(static_cast<int>(vertices.size()));
    vertices.push_back(to);
  };
  const Vec3 centre = CellCentre(block->position);
  if (IsBlock<ConduitBlock>(block)) {
    const UnitVector3Int forward = block->rotation.forward();
    const Int3 end = Shoot(block->position, forward, pd.Position).first;
    // Stops half a cell short of the end cell's centre, on the face the beam enters.
    segment(centre, CellCentre(end) - 0.5f * static_cast<Vec3>(forward));
  }
  for (const UnitVector3Int dir : UnitVector3Int::steps) {
    if (!block->ReceiveElectricity(dir)) continue;
    const auto [end, hit] = Shoot(block->position, dir, pd.Position);
    // dir leads from the block to the conduit, so the conduit sends this way only if its back
    // points along dir. The kind is tested first because hit may be null.
    if (IsBlock<ConduitBlock>(hit) && hit->rotation.back() == dir) {
      segment(CellCentre(end), centre + 0.5f * static_cast<Vec3>(dir));
    }
  }
  // 4.
  current_guide_mesh.reset();
  if (!vertices.empty()) current_guide_mesh = LineMesh(vertices, indices);
  if (World* world = World::current.get()) world->RemoveGuideMesh();
}

// ---------------------------------------------------------------- the tool box's hooks

bool T_Block::ToolDisabled() {
  // The range keeps the shift valid: tag 3 tests bit 3. Walls, products and the empty hand fall
  // outside it and are never disabled here.
  if (!toolCanDisable || !World::level_file || blockTag < 0 || blockTag > 30) return false;
  return ((World::level_file->hidden_blocks >> blockTag) & 1) != 0;
}

void T_Block::StartTool() {
  PrepareGhost();
  if (!ToolDisabled()) return;
  // Runs before the "missing tool" child is created, so that child's renderer stays enabled.
  for (MeshRendererComponent* renderer :
       node().GetComponentsInChildren<MeshRendererComponent>(true)) {
    renderer->SetEnabled(false);
  }
  GameTemplates* templates = Templates();
  if (templates == nullptr || !templates->missingToolTemplate) return;
  SceneNode& missing = node().CreateChild("missing tool");
  auto& renderer = missing.AddComponent<MeshRendererComponent>();
  renderer.mesh = templates->missingToolTemplate->mesh;
  renderer.materials = templates->missingToolTemplate->materials;
}

}  // namespace quillmar
