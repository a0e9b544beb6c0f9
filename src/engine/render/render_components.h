#pragma once

// Drawing from the scene graph: components that put a mesh, a camera or a
// particle emitter where their node is, and the engine's drawing step that
// hands them to a Renderer each frame.
//
// Each frame SceneRenderer walks the active nodes of every scene; an
// enabled component on an active node takes its node's local-to-world
// matrix (cameras: its world position and rotation) and, for mesh
// renderers and emitters, its node's layer. Cameras of components draw
// together with the cameras added to the Renderer directly, by depth.

#include <memory>
#include <vector>

#include "engine/engine.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/particles.h"
#include "engine/render/renderer.h"
#include "engine/scene_component.h"

namespace quillmar {

// A mesh drawn with its materials (material i draws submesh i).
class MeshRendererComponent : public SceneComponent {
 public:
  MeshRendererComponent() = default;
  MeshRendererComponent(const MeshRendererComponent& other) = default;

  std::shared_ptr<const Mesh> mesh;
  std::vector<std::shared_ptr<const Material>> materials;
  ShadowFlags shadows;
  // Values that override the materials' for this renderer only.
  PropertySet property_block;

  // The first material, or none (what a template's look is copied from).
  const std::shared_ptr<const Material>& material() const;
};

// A camera that follows its node. A copy (a template's instance) takes the
// settings; callbacks and command lists stay with the original.
class CameraComponent : public SceneComponent {
 public:
  CameraComponent() = default;
  CameraComponent(const CameraComponent& other);

  Camera camera;
};

// A particle emitter that follows its node; its particles move on with the
// game time in the component's Update.
class ParticleEmitterComponent : public SceneComponent {
 public:
  ParticleEmitter emitter;

 protected:
  void Update() override;
};

class SceneRenderer : public FrameRenderer {
 public:
  explicit SceneRenderer(Renderer& renderer) : renderer_(renderer) {}

  // Draws a frame of every enabled camera, those of components included,
  // and shows it.
  void RenderCameras(Engine& engine) override;

  Renderer& renderer() { return renderer_; }

 private:
  void Collect(const SceneNode& node);

  Renderer& renderer_;
  std::vector<MeshRenderer> meshes_;
  std::vector<Camera*> cameras_;
  std::vector<ParticleEmitter*> emitters_;
};

}  // namespace quillmar
