#pragma once

// The renderer: draws a frame of every enabled camera, in increasing depth,
// through one backend. For each camera, in this order:
//   1. the before-cull callbacks of every camera, then the camera's own,
//      in which components issue draws for this camera only;
//   2. the target is bound and cleared (colour, sky, depth only, nothing);
//   3. the draws of the ordinary renderers, the particle emitters and the
//      draws issued for this camera, kept when the camera sees their
//      layer, in render-queue order, transparent ones back to front;
//   4. the camera's command lists that run after the transparent objects.
// The renderer observes the cameras, renderers and emitters added to it;
// their owners remove them before they go.

#include <filesystem>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "engine/render/camera.h"
#include "engine/render/draw_list.h"
#include "engine/render/lighting.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/particles.h"
#include "engine/render/render_backend.h"
#include "engine/render/shader_library.h"
#include "engine/render/shadow_map.h"
#include "engine/thrown_at.h"

namespace quillmar {

// What the last frame drew, for tests and statistics.
struct DrawStats {
  struct Call {
    const Mesh* mesh;
    const Material* material;
    int instances;
  };
  std::vector<Call> calls;
  int cameras = 0;
  // Draws of the shadow map's depth passes (not in `calls`).
  int shadow_casting_draws = 0;
};

struct DrawError : std::invalid_argument, ThrownAt {
  using std::invalid_argument::invalid_argument;
};

class Renderer {
 public:
  explicit Renderer(RenderBackend& backend, std::filesystem::path shader_folder = DefaultShaderFolder());
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  RenderBackend& backend() { return backend_; }
  ShaderLibrary& shaders() { return shaders_; }
  // A new material with the named shader of the library.
  std::shared_ptr<Material> NewMaterial(std::string_view shader_name);

  Lighting& lighting() { return lighting_; }
  GlobalShaderValues& globals() { return globals_; }
  // The sky of cameras that clear to the sky, and of ambient light taken
  // from the sky (its "zenith_color", "horizon_color", "ground_color").
  void set_sky(std::shared_ptr<const Material> sky) { sky_ = std::move(sky); }
  const std::shared_ptr<const Material>& sky() const { return sky_; }

  void Add(Camera& camera);
  void Remove(Camera& camera);
  void Add(const MeshRenderer& renderer);
  void Remove(const MeshRenderer& renderer);
  void Add(const ParticleEmitter& emitter);
  void Remove(const ParticleEmitter& emitter);
  const std::vector<Camera*>& cameras() const { return cameras_; }

  // Called with each camera before it culls.
  CallbackList<Camera&>& before_cull() { return before_cull_; }

  // Draws `matrices` instances (at most 500) of a submesh with a material
  // on a layer, for `camera` only, when it next renders (in this frame's
  // before-cull callbacks: this frame). DrawError for more than 500.
  void DrawMeshInstanced(Camera& camera, const Mesh& mesh, int submesh, const Material& material,
                         std::span<const Mat4> matrices, int layer, ShadowFlags shadows = {});
  // Any number of matrices, as one instanced draw per 500.
  void DrawMeshInstancedBatches(Camera& camera, const Mesh& mesh, int submesh,
                                const Material& material, std::span<const Mat4> matrices, int layer,
                                ShadowFlags shadows = {});
  void DrawMesh(Camera& camera, const Mesh& mesh, int submesh, const Material& material,
                const Mat4& matrix, int layer, ShadowFlags shadows = {});

  // A whole frame: the backend starts it, every enabled camera draws
  // (DrawCameras), then the backend shows it.
  void RenderFrame();
  // Every enabled camera in increasing depth, without starting or showing
  // the frame (to read the picture before it is shown).
  void DrawCameras();
  // One camera now, enabled or not (cameras drawn on request).
  void Render(Camera& camera);
  // Waits until the GPU has finished everything issued so far (for
  // measurements; reading a picture back waits by itself).
  void Finish();
  const DrawStats& stats() const { return stats_; }
  void ResetStats() { stats_ = {}; }

  // A unit quad in x and y, facing -z, for particles, fades and panels.
  const std::shared_ptr<const Mesh>& quad_mesh() const { return quad_; }

 private:
  struct CameraView;
  bool BindTarget(const Camera& camera, SurfaceSize& size);
  void SetFrameUniforms(const Shader& shader, const CameraView& view);
  void ApplyProperties(const Shader& shader, const PropertySet& values, int& texture_unit);
  void ApplyMaterial(const Material& material, const PropertySet* overrides, const CameraView& view);
  void DrawSky(const Material& sky, const CameraView& view);
  void UploadInstances(const DrawList& list);
  void DrawItems(const DrawList& list, const CameraView& view);
  void RenderShadowMap(const DrawList& list);

  RenderBackend& backend_;
  ShaderLibrary shaders_;
  Lighting lighting_;
  GlobalShaderValues globals_;
  std::shared_ptr<const Material> sky_;
  std::vector<Camera*> cameras_;
  std::vector<const MeshRenderer*> renderers_;
  std::vector<const ParticleEmitter*> emitters_;
  CallbackList<Camera&> before_cull_;
  std::shared_ptr<const Mesh> quad_;
  GlHandle instance_buffer_;
  std::size_t instance_capacity_ = 0;
  GlHandle empty_vertex_array_;
  std::shared_ptr<const Texture> white_texture_;
  DrawStats stats_;
  DrawList scratch_;
  std::unique_ptr<ShadowMap> shadow_map_;
  bool shadows_ready_ = false;  // this camera's shadow map is drawn
};

}  // namespace quillmar
