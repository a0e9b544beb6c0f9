#pragma once

// A small scene that shows what the renderer draws, for `quillmar
// render-test` and for checking a backend by eye or by pixels: a sky that
// also gives the ambient light, a floor lit by a light that casts shadows, a field of instanced cubes,
// a grayed-out cube, a textured unlit panel, a see-through box over an
// opaque one, a line-mesh outline and a burst of particles. The picture
// at a given time is the same on every backend.

#include <memory>
#include <vector>

#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/particles.h"
#include "engine/render/renderer.h"

namespace quillmar {

class ShowcaseScene {
 public:
  // Places the scene in `renderer` (its camera draws into the main view),
  // at time 0.
  explicit ShowcaseScene(Renderer& renderer);
  ~ShowcaseScene();
  ShowcaseScene(const ShowcaseScene&) = delete;
  ShowcaseScene& operator=(const ShowcaseScene&) = delete;

  // Moves the scene to `seconds` after its start: the spinning cube's
  // angle and the particles, which are simulated in fixed steps from the
  // start, so a time gives one picture whatever the frame rate was.
  void SetTime(double seconds);

  Camera& camera() { return camera_; }

  // Where things are, for tests that check the picture.
  static constexpr int kFieldSide = 20;  // instanced cubes per side
  static Vec3 FieldCubeCenter(int column, int row);
  static Vec3 OpaqueBoxCenter();       // red, behind the see-through box
  static Vec3 SeeThroughBoxCenter();   // blue, half transparent
  static Vec3 GrayedCubeCenter();
  static Vec3 PanelCenter();           // the textured panel, facing the camera
  static Vec3 OutlineCorner();         // a corner of the yellow outline
  // The pixel (from the top left) at which a world point shows in a picture
  // of `size`.
  Vec2 PixelOf(Vec3 world, SurfaceSize size) const;

 private:
  void DrawField(Camera& camera);

  Renderer& renderer_;
  Camera camera_;
  std::shared_ptr<Material> sky_;
  std::shared_ptr<const Mesh> cube_;
  std::shared_ptr<Material> field_material_;
  std::vector<Mat4> field_matrices_;
  std::vector<std::unique_ptr<MeshRenderer>> renderers_;
  MeshRenderer* spinner_ = nullptr;
  std::unique_ptr<ParticleEmitter> sparks_;
  double particle_time_ = 0;
};

}  // namespace quillmar
