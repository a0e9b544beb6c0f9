/*
 * Gathers drawable components from the scene graph and lends them to the Renderer for one frame.
 * RenderCameras empties its three lists, Collect refills them by walking the nodes depth first,
 * and the entries are added, drawn and removed again. Meshes are copied into MeshRenderer values
 * owned by the SceneRenderer, while cameras and emitters are passed as pointers into their
 * components.
 */
#include "engine/render/render_components.h"

#include "engine/scene_node.h"

namespace quillmar {

const std::shared_ptr<const Material>& MeshRendererComponent::material() const {
  // The function returns a reference, so the null result needs an object that outlives the call.
  static const std::shared_ptr<const Material> none;
  return materials.empty() ? none : materials.front();
}

CameraComponent::CameraComponent(const CameraComponent& other) : SceneComponent(other) {
  // Settings are copied one by one so that the rest of the camera stays behind. A new setting
  // reaches template instances only if it is added here too.
  const Camera& from = other.camera;
  camera.position = from.position;
  camera.rotation = from.rotation;
  camera.projection = from.projection;
  camera.field_of_view = from.field_of_view;
  camera.orthographic_size = from.orthographic_size;
  camera.near_plane = from.near_plane;
  camera.far_plane = from.far_plane;
  camera.eye_angles = from.eye_angles;
  camera.culling_mask = from.culling_mask;
  camera.target = from.target;
  camera.clear = from.clear;
  camera.clear_color = from.clear_color;
  camera.sky = from.sky;
  camera.viewport = from.viewport;
  camera.depth = from.depth;
  camera.enabled = from.enabled;
}

void ParticleEmitterComponent::Update() {
  // Keeps the matrix current for particles emitted between frames; the ones already flying do not
  // use it.
  emitter.local_to_world = node().LocalToWorld();
  emitter.Update(engine().clock().delta_time());
}

void SceneRenderer::Collect(const SceneNode& node) {
  // Returning here also skips the children, so an inactive node hides its whole subtree.
  if (!node.active_self()) return;
  for (const auto& component : node.components()) {
    if (!component->enabled() || component->being_destroyed()) continue;
    if (const auto* drawn = dynamic_cast<const MeshRendererComponent*>(component.get())) {
      // Without a mesh there is nothing to draw, so no entry is made.
      if (!drawn->mesh) continue;
      MeshRenderer& mesh = meshes_.emplace_back();
      mesh.mesh = drawn->mesh;
      mesh.materials = drawn->materials;
      mesh.local_to_world = node.LocalToWorld();
      mesh.layer = node.layer();
      mesh.shadows = drawn->shadows;
      mesh.property_block = drawn->property_block;
    } else if (auto* camera = dynamic_cast<CameraComponent*>(component.get())) {
      camera->camera.position = node.position();
      camera->camera.rotation = node.rotation();
      cameras_.push_back(&camera->camera);
    } else if (auto* particles = dynamic_cast<ParticleEmitterComponent*>(component.get())) {
      particles->emitter.local_to_world = node.LocalToWorld();
      particles->emitter.layer = node.layer();
      emitters_.push_back(&particles->emitter);
    }
  }
  for (const auto& child : node.children()) Collect(*child);
}

void SceneRenderer::RenderCameras(Engine& engine) {
  meshes_.clear();
  cameras_.clear();
  emitters_.clear();
  // Collecting must finish before anything is added: growing meshes_ can move its elements, and
  // the renderer would be left observing old addresses.
  for (const SceneNode* root : engine.RootNodesAllScenes()) Collect(*root);
  // The renderer observes what it is given only for this frame.
  for (const MeshRenderer& mesh : meshes_) renderer_.Add(mesh);
  for (Camera* camera : cameras_) renderer_.Add(*camera);
  for (ParticleEmitter* emitter : emitters_) renderer_.Add(*emitter);
  renderer_.RenderFrame();
  // The pointers must not stay registered, because the lists are rebuilt next frame and components
  // may be gone by then.
  for (ParticleEmitter* emitter : emitters_) renderer_.Remove(*emitter);
  for (Camera* camera : cameras_) renderer_.Remove(*camera);
  for (const MeshRenderer& mesh : meshes_) renderer_.Remove(mesh);
}

}  // namespace quillmar
