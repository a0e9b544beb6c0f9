/*
 * Snapshots the shown tool box entries under a new node, then turns that node and shrinks its
 * children each frame until it destroys itself. The launching function builds the copies first and
 * attaches the component last, with its turn and start time. From then on each update works on the
 * copies alone.
 */
#include "tools/animate_fade_out.h"

#include <cmath>

#include "engine/engine.h"
#include "engine/render/render_components.h"
#include "tools/tool_selection_ui.h"

namespace quillmar {
namespace {

// The visible part of `from` under `parent`: the nodes and their mesh
// renderers, nothing that would act.
void CopyLook(const SceneNode& from, SceneNode& parent) {
  // An inactive node drops its whole subtree.
  if (!from.active_self()) return;
  SceneNode& copy = parent.CreateChild(from.name());
  copy.set_local_position(from.local_position());
  copy.set_local_rotation(from.local_rotation());
  copy.set_local_scale(from.local_scale());
  copy.set_layer(from.layer());
  if (const auto* renderer = from.GetComponent<MeshRendererComponent>()) {
    auto& shown = copy.AddComponent<MeshRendererComponent>();
    shown.mesh = renderer->mesh;
    shown.materials = renderer->materials;
    shown.shadows = renderer->shadows;
  }
  for (const auto& child : from.children()) CopyLook(*child, copy);
}

}  // namespace

void AnimateFadeOut::Update() {
  const float t = static_cast<float>(2.0 * (engine().clock().unscaled_time() - start_time));
  if (t >= 1) {
    node().Destroy();
    return;
  }
  // The square root makes the turn start fast: at 0.125 s, t is 0.25 and a quarter of q is already
  // reached.
  node().set_rotation(glm::slerp(kIdentityQuat, q, std::sqrt(std::max(t, 0.0f)) * 0.5f));
  const float scale = 1 - t;
  // Dividing by the previous scale keeps each child's own size as the base: going from 0.75 to 0.5
  // multiplies by 2/3. The divisor stays above zero because t >= 1 returns earlier.
  for (const auto& child : node().children()) child->set_local_scale(child->local_scale() * (scale / prev_scale));
  prev_scale = scale;
}

void ToolSelectionUI::AnimateFadeOutToolSelection(Vec3 movement) {
  SceneNode& anim = engine().CreateNode("toolbox anim");
  anim.KeepAcrossSceneLoads();
  // The pivot sits half a unit behind the box, so turning it swings the copies sideways.
  anim.set_position(node().position() - 0.5f * node().forward());
  for (const Ref<GrayTool>& entry : grayed_tools) {
    if (!entry || !entry->node().active_in_hierarchy()) continue;
    const SceneNode& from = entry->node();
    CopyLook(from, anim);
    // The active check above guarantees that CopyLook added a child, so back() is this entry's
    // copy.
    SceneNode& copy = *anim.children().back();
    // The copy keeps the entry's pose in the world.
    copy.set_position(from.position());
    copy.set_rotation(from.rotation());
    copy.set_local_scale(from.lossy_scale());
  }
  auto& fade = anim.AddComponent<AnimateFadeOut>();
  fade.q = LookRotation(movement);
  fade.start_time = engine().clock().unscaled_time();
}

}  // namespace quillmar
