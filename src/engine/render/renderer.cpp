/*
 * Turns the registered cameras, mesh renderers and particle emitters into GL draws. DrawCameras
 * calls Render for the enabled cameras in depth order; Render runs the callbacks, binds and clears
 * the target, gathers the draws in scratch_, draws the shadow map, then the sky, the items and the
 * camera's late command lists. DrawItems puts the matrices of a list into one instance buffer and
 * sets uniforms and blend, depth and cull state afresh for each draw through ApplyMaterial. The
 * shadow pass must come before the items, because shadows_ready_ tells DrawItems whether a draw
 * may receive shadows.
 */
#include "engine/render/renderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <glm/gtc/type_ptr.hpp>

#include "engine/render/mesh_builders.h"
#include "engine/render/render_target.h"

namespace quillmar {

// What Render works out once per camera and passes to the sky and item draws, which hand it to
// each shader as uniforms.
struct Renderer::CameraView {
  Mat4 view;
  Mat4 projection;
  Mat4 view_projection;
  Vec3 eye;
  Vec2 viewport_size;
  Mat4 inverse_view_rotation_projection;
};

namespace {

constexpr GLsizei kInstanceBytes = sizeof(Mat4);
// Material textures take the units from 0 up; the shadow map keeps its own.
constexpr int kShadowTextureUnit = 15;

// The SetUniform overloads write to the program in use, so glUseProgram must have run for the same
// shader. A name the shader lacks is skipped, which lets one set of uniforms be offered to every
// shader.
void SetUniform(const Shader& shader, std::string_view name, float value) {
  const int location = shader.Uniform(name);
  if (location >= 0) glUniform1f(location, value);
}
void SetUniform(const Shader& shader, std::string_view name, int value) {
  const int location = shader.Uniform(name);
  if (location >= 0) glUniform1i(location, value);
}
void SetUniform(const Shader& shader, std::string_view name, Vec2 value) {
  const int location = shader.Uniform(name);
  if (location >= 0) glUniform2fv(location, 1, glm::value_ptr(value));
}
void SetUniform(const Shader& shader, std::string_view name, Vec3 value) {
  const int location = shader.Uniform(name);
  if (location >= 0) glUniform3fv(location, 1, glm::value_ptr(value));
}
void SetUniform(const Shader& shader, std::string_view name, Vec4 value) {
  const int location = shader.Uniform(name);
  if (location >= 0) glUniform4fv(location, 1, glm::value_ptr(value));
}
void SetUniform(const Shader& shader, std::string_view name, const Mat4& value) {
  const int location = shader.Uniform(name);
  // GL_FALSE: glm already stores matrices by column, as GL expects, so nothing is transposed.
  if (location >= 0) glUniformMatrix4fv(location, 1, GL_FALSE, glm::value_ptr(value));
}

// Sets each of these states for every draw, since the previous material may have left any of them
// changed.
void ApplyState(const Material& material) {
  switch (material.blend()) {
    case BlendMode::Opaque: glDisable(GL_BLEND); break;
    case BlendMode::Alpha:
      glEnable(GL_BLEND);
      // Alpha has its own factors so that coverage adds up: drawing alpha 0.5 over an opaque pixel
      // gives 0.5 + 1 * 0.5 = 1. With GL_SRC_ALPHA for alpha too it would give 0.25 + 0.5 = 0.75
      // and make the picture partly transparent.
      glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      break;
    case BlendMode::Additive:
      glEnable(GL_BLEND);
      // Adds light to the colour and leaves the target's alpha as it was.
      glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
      break;
  }
  if (material.depth_test()) {
    glEnable(GL_DEPTH_TEST);
    // Equal depth passes, so a surface can be drawn again over itself, as a second pass at the
    // same place.
    glDepthFunc(GL_LEQUAL);
  } else {
    // With the test off GL writes no depth either, whatever the depth mask below says.
    glDisable(GL_DEPTH_TEST);
  }
  glDepthMask(material.depth_write() ? GL_TRUE : GL_FALSE);
  const GLboolean color = material.color_write() ? GL_TRUE : GL_FALSE;
  glColorMask(color, color, color, color);
  switch (material.cull()) {
    case CullMode::Back: glEnable(GL_CULL_FACE); glCullFace(GL_BACK); break;
    case CullMode::Front: glEnable(GL_CULL_FACE); glCullFace(GL_FRONT); break;
    case CullMode::Off: glDisable(GL_CULL_FACE); break;
  }
}

Vec3 Rgb(Color color, float intensity) { return Vec3(color) * intensity; }

}  // namespace

// Makes GL objects at once, so a GL context must be current before a Renderer is constructed.
Renderer::Renderer(RenderBackend& backend, std::filesystem::path shader_folder)
    : backend_(backend), shaders_(std::move(shader_folder)) {
  quad_ = std::make_shared<const Mesh>(MakeQuad());
  instance_buffer_ = GlHandle::NewBuffer();
  empty_vertex_array_ = GlHandle::NewVertexArray();
  Image white(1, 1, PixelFormat::Rgba8);
  white.Set(0, 0, {255, 255, 255, 255});
  white_texture_ = std::make_shared<const Texture>(Texture::FromImage(white));
  // The background is opaque until the game lets the passthrough show.
  globals_.SetFloat("MBackgroundAlphaForPassthrough", 1.0f);
}

Renderer::~Renderer() = default;

std::shared_ptr<Material> Renderer::NewMaterial(std::string_view shader_name) {
  return std::make_shared<Material>(shaders_.Get(shader_name));
}

// Adding a camera twice keeps one entry, so it draws once per frame; removing one that is not
// there does nothing. The same goes for mesh renderers and emitters.
void Renderer::Add(Camera& camera) {
  if (std::find(cameras_.begin(), cameras_.end(), &camera) == cameras_.end()) cameras_.push_back(&camera);
}
void Renderer::Remove(Camera& camera) { std::erase(cameras_, &camera); }
void Renderer::Add(const MeshRenderer& renderer) {
  if (std::find(renderers_.begin(), renderers_.end(), &renderer) == renderers_.end()) {
    renderers_.push_back(&renderer);
  }
}
void Renderer::Remove(const MeshRenderer& renderer) { std::erase(renderers_, &renderer); }
void Renderer::Add(const ParticleEmitter& emitter) {
  if (std::find(emitters_.begin(), emitters_.end(), &emitter) == emitters_.end()) {
    emitters_.push_back(&emitter);
  }
}
void Renderer::Remove(const ParticleEmitter& emitter) { std::erase(emitters_, &emitter); }

void Renderer::DrawMeshInstanced(Camera& camera, const Mesh& mesh, int submesh,
                                 const Material& material, std::span<const Mat4> matrices, int layer,
                                 ShadowFlags shadows) {
  // Checked before anything is queued, so a refused draw leaves the camera's queue as it was.
  if (matrices.size() > static_cast<std::size_t>(kMaxInstancesPerDraw)) {
    throw DrawError("an instanced draw takes at most 500 matrices, not " +
                    std::to_string(matrices.size()));
  }
  camera.queued_.Add(mesh, submesh, material, matrices, layer, shadows);
}

void Renderer::DrawMeshInstancedBatches(Camera& camera, const Mesh& mesh, int submesh,
                                        const Material& material, std::span<const Mat4> matrices,
                                        int layer, ShadowFlags shadows) {
  // 1200 matrices become draws of 500, 500 and 200; an empty span queues nothing.
  while (!matrices.empty()) {
    const std::size_t count = std::min<std::size_t>(matrices.size(), kMaxInstancesPerDraw);
    DrawMeshInstanced(camera, mesh, submesh, material, matrices.first(count), layer, shadows);
    matrices = matrices.subspan(count);
  }
}

void Renderer::DrawMesh(Camera& camera, const Mesh& mesh, int submesh, const Material& material,
                        const Mat4& matrix, int layer, ShadowFlags shadows) {
  camera.queued_.Add(mesh, submesh, material, std::span(&matrix, 1), layer, shadows);
}

void Renderer::RenderFrame() {
  backend_.BeginFrame();
  DrawCameras();
  backend_.Present();
}

void Renderer::DrawCameras() {
  ResetStats();
  // Sorts and walks a copy: callbacks run inside Render and may add or remove cameras, which would
  // invalidate iterators into cameras_. A camera added meanwhile waits for the next call. The
  // stable sort keeps cameras of equal depth in the order they were added.
  std::vector<Camera*> order = cameras_;
  std::stable_sort(order.begin(), order.end(),
                   [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
  for (Camera* camera : order) {
    // A callback of an earlier camera may have removed this one.
    if (std::find(cameras_.begin(), cameras_.end(), camera) == cameras_.end()) continue;
    if (camera->enabled) Render(*camera);
  }
}

void Renderer::Finish() { glFinish(); }

// Binds the camera's framebuffer and gives its size, or returns false when there is nothing to
// draw into: a window or eye without area, a null image, or an eye index the backend does not
// have. An off-screen image needs no area check, since its sides are at least 1.
bool Renderer::BindTarget(const Camera& camera, SurfaceSize& size) {
  switch (camera.target.kind) {
    case CameraTarget::Kind::Window:
      backend_.BindWindowFramebuffer();
      size = backend_.window_size();
      return size.width > 0 && size.height > 0;
    case CameraTarget::Kind::Offscreen:
      if (camera.target.image == nullptr) return false;
      camera.target.image->Bind();
      size = camera.target.image->size();
      return true;
    case CameraTarget::Kind::Eye:
      if (camera.target.eye < 0 || camera.target.eye >= backend_.eye_count()) return false;
      backend_.BindEyeFramebuffer(camera.target.eye);
      size = backend_.eye_size(camera.target.eye);
      return size.width > 0 && size.height > 0;
  }
  return false;
}

void Renderer::Render(Camera& camera) {
  // The callbacks come before the target is bound and the queue is read, so draws they issue for
  // this camera join this picture.
  before_cull_.Invoke(camera);
  camera.before_cull_.Invoke(camera);
  SurfaceSize size;
  if (!BindTarget(camera, size)) {
    // Draws queued for a camera without a target are dropped, or they would pile up and appear
    // when it next renders.
    camera.queued_.Clear();
    return;
  }
  // The viewport is in fractions of the target: (0.5, 0, 0.5, 1) on 1920x1080 gives x 960, y 0,
  // width 960, height 1080. Width and height stay at least 1, which also keeps the aspect ratio
  // below from dividing by zero.
  const int x = static_cast<int>(std::lround(camera.viewport.x * static_cast<float>(size.width)));
  const int y = static_cast<int>(std::lround(camera.viewport.y * static_cast<float>(size.height)));
  const int width = std::max(1, static_cast<int>(std::lround(camera.viewport.z * static_cast<float>(size.width))));
  const int height = std::max(1, static_cast<int>(std::lround(camera.viewport.w * static_cast<float>(size.height))));
  glViewport(x, y, width, height);
  glEnable(GL_SCISSOR_TEST);
  // glClear ignores the viewport but obeys the scissor, so this keeps a camera from clearing
  // outside its own part of a shared target.
  glScissor(x, y, width, height);
  glFrontFace(GL_CW);  // meshes wind clockwise seen from the front

  CameraView view;
  view.view = camera.ViewMatrix();
  view.projection = camera.ProjectionMatrix(static_cast<float>(width) / static_cast<float>(height));
  view.view_projection = view.projection * view.view;
  view.eye = camera.position;
  view.viewport_size = Vec2(static_cast<float>(width), static_cast<float>(height));
  // Leaves out the camera's position, so the matrix takes a point on the screen back to a world
  // direction, not to a world point.
  view.inverse_view_rotation_projection =
      glm::inverse(view.projection * glm::mat4_cast(glm::inverse(camera.rotation)));

  // A camera's own sky wins over the renderer's.
  const Material* sky = camera.sky ? camera.sky.get() : sky_.get();
  // glClear obeys the write masks, and the last material drawn may have turned them off; without
  // this reset the clear could do nothing.
  glDepthMask(GL_TRUE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  const Color clear = camera.clear_color;
  glClearColor(clear.r, clear.g, clear.b, clear.a);
  switch (camera.clear) {
    case ClearMode::SolidColor: glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT); break;
    case ClearMode::Sky:
      // The sky is drawn over the colour later, so only depth is cleared here; with no sky
      // material the clear colour stands in.
      glClear((sky != nullptr ? 0 : GL_COLOR_BUFFER_BIT) | GL_DEPTH_BUFFER_BIT);
      break;
    case ClearMode::DepthOnly: glClear(GL_DEPTH_BUFFER_BIT); break;
    case ClearMode::Nothing: break;
  }

  DrawList& list = scratch_;
  list.Clear();
  for (const MeshRenderer* renderer : renderers_) renderer->AddDraws(list);
  for (const ParticleEmitter* emitter : emitters_) emitter->AddDraws(list, *quad_);
  list.Append(camera.queued_);
  // Queued draws last for one render; left in place they would be drawn again by the next.
  camera.queued_.Clear();
  list.KeepLayers(camera.culling_mask);
  list.Sort(camera.position);

  RenderShadowMap(list);
  if (shadows_ready_) {
    // The shadow pass drew elsewhere: back to this camera's picture.
    BindTarget(camera, size);
    glViewport(x, y, width, height);
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, y, width, height);
  }

  if (camera.clear == ClearMode::Sky && sky != nullptr) DrawSky(*sky, view);
  DrawItems(list, view);
  shadows_ready_ = false;  // what runs after the transparent objects receives none

  if (!camera.after_transparent_.empty()) {
    // The scratch list is free again once DrawItems has returned. These commands skip the layer
    // filter and the sort, so the culling mask does not affect them.
    list.Clear();
    for (const auto& commands : camera.after_transparent_) {
      for (const CommandList::Command& command : commands->commands) {
        if (command.mesh && command.material) {
          list.Add(*command.mesh, command.submesh, *command.material, std::span(&command.matrix, 1), 0);
        }
      }
    }
    DrawItems(list, view);
  }
  glDisable(GL_SCISSOR_TEST);
  ++stats_.cameras;
}

// Draws the depth map for this camera's list and sets shadows_ready_ if that worked. Each early
// return leaves the flag false, and the items are then drawn without shadows.
void Renderer::RenderShadowMap(const DrawList& list) {
  shadows_ready_ = false;
  // A light that is off, has no intensity or is black adds nothing that a shadow could take away.
  const bool lit = lighting_.light_enabled && lighting_.light_intensity > 0 &&
                   glm::dot(Vec3(lighting_.light_color), Vec3(lighting_.light_color)) > 0;
  if (!lighting_.shadows || !lit) return;
  // Only a draw that can show shadows makes the pass worth its cost.
  const bool any_receiver = std::any_of(list.items().begin(), list.items().end(), [](const DrawItem& item) {
    return item.shadows.receive && item.material->shader()->Uniform("u_shadow_map") >= 0;
  });
  if (!any_receiver) return;
  if (!shadow_map_ || shadow_map_->size() != lighting_.shadow_map_size) {
    shadow_map_ = std::make_unique<ShadowMap>(std::max(16, lighting_.shadow_map_size));
  }
  // The depth pass reads its matrices from the instance buffer, so they must be uploaded before
  // it.
  UploadInstances(list);
  // A zero direction falls back to straight down, the same fallback SetFrameUniforms uses, so
  // shading and shadows agree.
  const Vec3 direction = glm::dot(lighting_.light_direction, lighting_.light_direction) > 0
                             ? lighting_.light_direction
                             : Vec3(0, -1, 0);
  shadows_ready_ = shadow_map_->Render(list, direction, *shaders_.Get("shadow_depth"), instance_buffer_.id());
  if (shadows_ready_) stats_.shadow_casting_draws += shadow_map_->casting_draws();
}

void Renderer::SetFrameUniforms(const Shader& shader, const CameraView& view) {
  SetUniform(shader, "u_view", view.view);
  SetUniform(shader, "u_projection", view.projection);
  SetUniform(shader, "u_view_projection", view.view_projection);
  SetUniform(shader, "u_camera_position", view.eye);
  SetUniform(shader, "u_viewport_size", view.viewport_size);
  SetUniform(shader, "u_inverse_view_rotation_projection", view.inverse_view_rotation_projection);

  const float ambient = lighting_.ambient_intensity;
  // Ambient light reads the renderer's sky, even for a camera that shows a sky of its own.
  const bool from_sky = lighting_.ambient_mode == AmbientMode::Sky && sky_ != nullptr;
  SetUniform(shader, "u_ambient_from_sky", from_sky ? 1 : 0);
  SetUniform(shader, "u_ambient_color", Rgb(lighting_.ambient_color, ambient));
  if (from_sky) {
    const PropertySet& sky = sky_->properties();
    // A colour the sky material does not set counts as black.
    SetUniform(shader, "u_sky_zenith", Rgb(sky.GetVector("zenith_color").value_or(Vec4(0)), ambient));
    SetUniform(shader, "u_sky_horizon", Rgb(sky.GetVector("horizon_color").value_or(Vec4(0)), ambient));
    SetUniform(shader, "u_sky_ground", Rgb(sky.GetVector("ground_color").value_or(Vec4(0)), ambient));
  }
  const Vec3 direction = glm::dot(lighting_.light_direction, lighting_.light_direction) > 0
                             ? glm::normalize(lighting_.light_direction)
                             : Vec3(0, -1, 0);
  SetUniform(shader, "u_light_direction", direction);
  SetUniform(shader, "u_light_color",
             lighting_.light_enabled ? Rgb(lighting_.light_color, lighting_.light_intensity) : Vec3(0));

  // A shadow sampler always has a depth texture of its own unit: a unit
  // read as two kinds of sampler fails the draw.
  const int shadow_sampler = shader.Uniform("u_shadow_map");
  if (shadow_sampler >= 0) {
    if (!shadow_map_) shadow_map_ = std::make_unique<ShadowMap>(std::max(16, lighting_.shadow_map_size));
    glActiveTexture(GL_TEXTURE0 + kShadowTextureUnit);
    glBindTexture(GL_TEXTURE_2D, shadow_map_->texture());
    glUniform1i(shadow_sampler, kShadowTextureUnit);
    SetUniform(shader, "u_world_to_shadow", shadow_map_->world_to_map());
    // The width of one map texel in texture coordinates: 1/2048 for a map of 2048.
    SetUniform(shader, "u_shadow_texel", 1.0f / static_cast<float>(shadow_map_->size()));
    SetUniform(shader, "u_shadow_normal_offset", 1.5f * shadow_map_->texel_world_size());
  }
  // Off by default, as the value would otherwise stay in the program from its last draw; DrawItems
  // turns it on afterwards for draws that receive shadows.
  SetUniform(shader, "u_receive_shadows", 0);
}

// Values the shader has no uniform for are skipped and use up no texture unit. The caller's
// texture_unit runs on across calls, so the sets of one draw never share a unit.
void Renderer::ApplyProperties(const Shader& shader, const PropertySet& values, int& texture_unit) {
  for (const auto& [name, value] : values.values()) {
    const int location = shader.Uniform(name);
    if (location < 0) continue;
    if (const float* number = std::get_if<float>(&value)) {
      glUniform1f(location, *number);
    } else if (const Vec4* vector = std::get_if<Vec4>(&value)) {
      glUniform4fv(location, 1, glm::value_ptr(*vector));
    } else if (const auto* texture = std::get_if<std::shared_ptr<const Texture>>(&value)) {
      // A null texture is passed over, so one from an earlier set stays in effect.
      if (!*texture) continue;
      glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + texture_unit));
      glBindTexture(GL_TEXTURE_2D, (*texture)->id());
      glUniform1i(location, texture_unit);
      ++texture_unit;
      if (name == property::kMainTexture) SetUniform(shader, "u_has_main_texture", 1);
    }
  }
}

// Later writes win: defaults, then the global values, then the material's, then the overrides. If
// each of the three sets gives the main texture, they take units 0, 1 and 2 and the sampler ends
// up at 2. Together a draw's textures must fit units 0 to 14, below the shadow map's.
void Renderer::ApplyMaterial(const Material& material, const PropertySet* overrides,
                             const CameraView& view) {
  const Shader& shader = *material.shader();
  glUseProgram(shader.program());
  SetFrameUniforms(shader, view);
  // What a material leaves unset: white, no emission, no texture.
  SetUniform(shader, property::kColor, Vec4(1));
  SetUniform(shader, property::kEmissionColor, Vec4(0));
  SetUniform(shader, property::kLineWidth, 0.02f);
  SetUniform(shader, "u_has_main_texture", 0);
  int texture_unit = 0;
  ApplyProperties(shader, globals_.values(), texture_unit);
  ApplyProperties(shader, material.properties(), texture_unit);
  if (overrides != nullptr) ApplyProperties(shader, *overrides, texture_unit);
  ApplyState(material);
}

void Renderer::DrawSky(const Material& sky, const CameraView& view) {
  ApplyMaterial(sky, nullptr, view);
  // Must follow ApplyMaterial, which sets the material's own depth state. The sky thus leaves the
  // depth buffer untouched, and everything drawn after it can cover it.
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  // GL's core profile draws only with a vertex array bound, even one without attributes. The three
  // vertices carry no data, so the sky's shader has to place them by vertex index.
  glBindVertexArray(empty_vertex_array_.id());
  glDrawArrays(GL_TRIANGLES, 0, 3);
}

void Renderer::UploadInstances(const DrawList& list) {
  const std::vector<Mat4>& instances = list.instances();
  glBindBuffer(GL_ARRAY_BUFFER, instance_buffer_.id());
  const std::size_t bytes = instances.size() * sizeof(Mat4);
  // Grows at least twofold and never shrinks: with room for 100 matrices (6400 bytes), 101 need
  // 6464 and the store becomes 12800.
  if (bytes > instance_capacity_) instance_capacity_ = std::max(bytes, instance_capacity_ * 2);
  // A fresh store each time: earlier draws may still read the old one.
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instance_capacity_), nullptr, GL_STREAM_DRAW);
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), instances.data());
}

// Draws the list in its order. The upload replaces the buffer's contents, so first_instance counts
// within this list alone.
void Renderer::DrawItems(const DrawList& list, const CameraView& view) {
  if (list.empty()) return;
  UploadInstances(list);
  for (const DrawItem& item : list.items()) {
    const Mesh::DrawRange range = item.mesh->BindForDrawing(item.submesh);
    if (range.count == 0) continue;
    ApplyMaterial(*item.material, item.overrides, view);
    if (shadows_ready_ && item.shadows.receive) SetUniform(*item.material->shader(), "u_receive_shadows", 1);
    // glVertexAttribPointer records the buffer bound at that moment, so the instance buffer must
    // be bound here, after the mesh and material have been set up.
    glBindBuffer(GL_ARRAY_BUFFER, instance_buffer_.id());
    const std::size_t first = static_cast<std::size_t>(item.first_instance) * sizeof(Mat4);
    // A matrix attribute takes four slots, one per column. For first_instance 3, the columns start
    // at bytes 192, 208, 224 and 240.
    for (unsigned column = 0; column < 4; ++column) {
      glVertexAttribPointer(kAttributeInstance + column, 4, GL_FLOAT, GL_FALSE, kInstanceBytes,
                            reinterpret_cast<const void*>(first + column * sizeof(Vec4)));
    }
    glDrawElementsInstanced(range.primitive, range.count, GL_UNSIGNED_INT,
                            reinterpret_cast<const void*>(range.byte_offset),
                            static_cast<GLsizei>(item.instance_count));
    // Submeshes with nothing to draw were skipped above and are not counted.
    stats_.calls.push_back({item.mesh, item.material, static_cast<int>(item.instance_count)});
  }
  // Unbinds the mesh's vertex array so that later buffer and attribute calls cannot alter it.
  glBindVertexArray(0);
}

}  // namespace quillmar
