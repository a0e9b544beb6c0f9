/*
 * Paints canvases into quads and hands them to the renderer, either straight into the world or
 * through an off-screen image. UiPainter::Draw is the common path: it paints the canvas, turns
 * each batch into a mesh kept for that canvas, and issues the draws for one camera. PanelImage
 * calls it before rendering its own or a given camera, then shows the result on quads; WorldPanels
 * calls it from the before-cull callback. The glyph atlas and its texture are shared by all
 * canvases of a painter.
 */
#include "engine/ui/ui_painter.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/render_components.h"
#include "engine/scene_node.h"

namespace quillmar::ui {
namespace {

constexpr int kMaxQueueSteps = 20;  // batches beyond share the last queue

}  // namespace

UiPainter::UiPainter(Renderer& renderer, const FontSet& fonts) : renderer_(renderer), atlas_(fonts) {}

const std::shared_ptr<const Texture>& UiPainter::AtlasTexture() {
  // Compared by revision, so several batches and canvases share one upload until the atlas
  // changes.
  if (!atlas_texture_ || uploaded_revision_ != atlas_.revision()) {
    atlas_texture_ = std::make_shared<const Texture>(
        Texture::FromImage(atlas_.image(), TextureFilter::Linear, TextureWrap::Clamp));
    uploaded_revision_ = atlas_.revision();
  }
  return atlas_texture_;
}

std::shared_ptr<Material> UiPainter::NewPanelMaterial(int batch) {
  std::shared_ptr<Material> material = renderer_.NewMaterial("unlit_texture");
  material->set_blend(BlendMode::Alpha);
  material->set_depth_test(true);
  material->set_depth_write(false);
  material->set_cull(CullMode::Off);
  // The queue is fixed by the batch's index when the material is made: batch 3 gets the third step
  // after the base, while batch 20 and all later ones get step 20.
  material->set_render_queue(kQueueTransparent + std::min(batch, kMaxQueueSteps));
  return material;
}

UiPainter::CanvasDraws& UiPainter::DrawsOf(Canvas& canvas) {
  // Forget canvases that are gone.
  std::erase_if(draws_, [](const auto& entry) { return !entry.second.canvas; });
  // The key is an address, which a later canvas may reuse; dropping dead entries first keeps it
  // from inheriting the meshes of the old one.
  CanvasDraws& draws = draws_[&canvas];
  draws.canvas = &canvas;
  return draws;
}

void UiPainter::Draw(Canvas& canvas, Camera& camera, int layer, float pixels_per_unit) {
  UiGeometry geometry;
  PaintContext context{atlas_, pixels_per_unit > 0 ? pixels_per_unit : 1};
  // Painting comes before any call of AtlasTexture, so that glyphs added to the atlas by this
  // paint are in the texture its batches use.
  canvas.Paint(geometry, context);
  last_quads_ = geometry.quad_count();
  CanvasDraws& draws = DrawsOf(canvas);
  const Mat4 to_world = canvas.node().LocalToWorld();
  const std::vector<UiBatch>& batches = geometry.batches();
  for (std::size_t i = 0; i < batches.size(); ++i) {
    const UiBatch& batch = batches[i];
    // Meshes and materials grow together and are kept for later draws. If a canvas goes from five
    // batches to three, the last two stay in the lists but aren't drawn.
    if (draws.meshes.size() <= i) {
      draws.meshes.push_back(std::make_unique<Mesh>());
      draws.materials.push_back(NewPanelMaterial(static_cast<int>(i)));
    }
    Mesh& mesh = *draws.meshes[i];
    std::vector<Vec3> positions;
    std::vector<Vec2> uvs;
    std::vector<Color> colors;
    std::vector<uint32_t> indices;
    positions.reserve(batch.vertices.size());
    for (const UiVertex& v : batch.vertices) {
      positions.emplace_back(v.position, 0);
      uvs.push_back(v.uv);
      colors.push_back(v.color);
    }
    // Each quad becomes two triangles sharing the diagonal from bottom left to top right: the
    // first has indices 0, 3, 2 and 0, 2, 1, the next starts at 4.
    for (uint32_t q = 0; q + 3 < batch.vertices.size(); q += 4) {
      indices.insert(indices.end(), {q, q + 3, q + 2, q, q + 2, q + 1});
    }
    // The mesh still holds the arrays of the previous draw, whose lengths may differ from the new
    // ones.
    mesh.Clear();
    mesh.SetVertices(std::move(positions));
    mesh.SetUvs(std::move(uvs));
    mesh.SetColors(std::move(colors));
    mesh.SetIndices(std::move(indices), Topology::Triangles);
    draws.materials[i]->set_main_texture(batch.texture ? batch.texture : AtlasTexture());
    renderer_.DrawMesh(camera, mesh, 0, *draws.materials[i], to_world, layer, {false, false});
  }
}

// --- PanelImage

SurfaceSize PanelImage::ImageSize(const Canvas& canvas, float pixels_per_unit) {
  const Rect rect = canvas.rect_transform().rect();
  // The integer part of the product plus a half: rounded to the nearest.
  const float width = rect.width * pixels_per_unit + 0.5f;
  const float height = rect.height * pixels_per_unit + 0.5f;
  const std::string name = "the image of the panel " + canvas.node().PathName();
  // With the half already added, a side passes from half a pixel upwards. The negated test also
  // rejects NaN, which would pass a plain "less than 1".
  if (!(width >= 1 && height >= 1)) {
    throw PanelImageError(name + " has no pixel (" + std::to_string(rect.width) + " x " +
                          std::to_string(rect.height) + " units at " + std::to_string(pixels_per_unit) +
                          " pixels per unit)");
  }
  const int largest = RenderTarget::MaxSize();
  // Anything below largest + 1 still truncates to largest and is allowed. Checking while the sizes
  // are floats keeps the conversion to int below in range.
  if (width >= static_cast<float>(largest) + 1 || height >= static_cast<float>(largest) + 1) {
    throw PanelImageError(name + " would be " + std::to_string(static_cast<long long>(width)) + " x " +
                          std::to_string(static_cast<long long>(height)) + " pixels, more than the GPU's " +
                          std::to_string(largest));
  }
  return {static_cast<int>(width), static_cast<int>(height)};
}

PanelImage::PanelImage(UiPainter& painter, Canvas& canvas, float pixels_per_unit, Options options)
    : painter_(painter),
      canvas_(&canvas),
      pixels_per_unit_(pixels_per_unit),
      given_image_(options.image),
      given_camera_(options.camera) {
  // The image has to exist before target() is used below for the camera and the quad's material.
  if (!given_image_) own_image_ = std::make_unique<RenderTarget>(ImageSize(canvas, pixels_per_unit));
  Camera& view = camera();
  view.enabled = false;  // draws only on request
  view.projection = Projection::Orthographic;
  // PlaceCamera puts the camera in the plane of the panel itself, so the depth range must reach to
  // both sides of it.
  view.near_plane = -10;
  view.far_plane = 10;
  view.culling_mask = 1u << kLayer;
  view.clear = ClearMode::SolidColor;
  view.target = CameraTarget::Offscreen(target());
  quad_.mesh = painter_.renderer().quad_mesh();
  quad_material_ = painter_.renderer().NewMaterial("unlit_texture");
  quad_material_->set_main_texture(target().color_texture());
  quad_.materials = {quad_material_};
  quad_.shadows = {false, false};
}

PanelImage::~PanelImage() {
  // The renderer was given the quad held in this object, so it must be taken out before the object
  // goes. The painter therefore has to outlive the panel image.
  if (quad_shown_) painter_.renderer().Remove(quad_);
}

void PanelImage::PlaceCamera() {
  Canvas& canvas = *canvas_;
  const Rect rect = canvas.rect_transform().rect();
  const SceneNode& node = canvas.node();
  Camera& view = camera();
  view.position = node.TransformPoint(Vec3(rect.center(), 0));
  view.rotation = node.rotation();
  // The orthographic size is half the height of the view, so half the rectangle's height is taken
  // through the node's transform.
  view.orthographic_size = glm::length(node.TransformVector(Vec3(0, rect.height * 0.5f, 0)));
}

// Points everything that uses the image at its present texture: the camera, the renderer's quad
// and, once MakeQuadNodes has run, the node's material.
void PanelImage::ShowImage() {
  camera().target = CameraTarget::Offscreen(target());
  quad_material_->set_main_texture(target().color_texture());
  if (node_material_) node_material_->set_main_texture(target().color_texture());
}

void PanelImage::Render(Color background) {
  if (!canvas_) return;
  // Only an own image is remade here; a given one belongs to the caller, who has to restore it.
  if (own_image_ && own_image_->lost()) {
    own_image_->Resize(own_image_->size());
    ShowImage();
  }
  // Layout settles the rectangle that PlaceCamera reads next, and the draws must be issued before
  // the camera renders, or the image would lack the panel.
  canvas_->UpdateLayout();
  PlaceCamera();
  camera().clear_color = background;
  painter_.Draw(*canvas_, camera(), kLayer, pixels_per_unit_);
  painter_.renderer().Render(camera());
  UpdateQuad();
}

void PanelImage::UpdateQuad() {
  if (!canvas_) return;
  const Rect rect = canvas_->rect_transform().rect();
  // Read from right to left: the unit quad is scaled to the rectangle, moved to its centre, then
  // taken to the world by the canvas's node.
  quad_.local_to_world = canvas_->node().LocalToWorld() *
                         glm::translate(Mat4(1), Vec3(rect.center(), 0)) *
                         glm::scale(Mat4(1), Vec3(rect.width, rect.height, 1));
}

void PanelImage::ShowOnQuad(bool show, int layer) {
  quad_.layer = layer;
  UpdateQuad();
  // Adding and removing happen only when the state changes, so repeated calls don't register the
  // quad twice.
  if (show && !quad_shown_) painter_.renderer().Add(quad_);
  if (!show && quad_shown_) painter_.renderer().Remove(quad_);
  quad_shown_ = show;
}

void PanelImage::MakeQuadNodes(const std::shared_ptr<const Material>& front,
                               const std::shared_ptr<const Material>& back) {
  if (!canvas_ || !front) return;
  SceneNode& panel = canvas_->node();
  const Rect rect = canvas_->rect_transform().rect();
  auto add = [&](const char* name, std::shared_ptr<const Material> material, Quat turn) -> SceneNode& {
    SceneNode& quad = panel.CreateChild(name);
    quad.set_local_position(Vec3(rect.center(), 0));
    quad.set_local_rotation(turn);
    quad.set_local_scale(Vec3(rect.width, rect.height, 1));
    // Not kLayer: the panel camera sees that layer alone, and would otherwise draw the quad into
    // the very image it shows.
    quad.set_layer(0);
    auto& drawn = quad.AddComponent<MeshRendererComponent>();
    drawn.mesh = painter_.renderer().quad_mesh();
    drawn.materials = {std::move(material)};
    drawn.shadows = {false, false};
    return quad;
  };
  // A copy, since its texture is set here and again in ShowImage; other users of `front` keep
  // theirs.
  node_material_ = front->Copy();
  node_material_->set_main_texture(target().color_texture());
  quad_node_ = &add("Quad", node_material_, kIdentityQuat);
  if (back) back_quad_node_ = &add("Back Quad", back, glm::angleAxis(glm::pi<float>(), Vec3(0, 1, 0)));
}

// --- WorldPanels

WorldPanels::WorldPanels(UiPainter& painter) : painter_(painter) {
  callback_ = painter_.renderer().before_cull().Add([this](Camera& camera) {
    // Canvases may be destroyed without a call of Remove, so dead references go before the loop
    // follows them.
    std::erase_if(canvases_, [](const Ref<Canvas>& canvas) { return !canvas; });
    for (const Ref<Canvas>& canvas : canvases_) {
      const int layer = canvas->node().layer();
      if (!canvas->active_and_enabled() || (camera.culling_mask & (1u << layer)) == 0) continue;
      painter_.Draw(*canvas, camera, layer, canvas->pixels_per_unit);
    }
  });
}

// The callback captures `this`, so it may not stay registered after the object is gone.
WorldPanels::~WorldPanels() { painter_.renderer().before_cull().Remove(callback_); }

void WorldPanels::Add(Canvas& canvas) {
  // A canvas listed twice would be blended over itself for each camera, making its translucent
  // parts denser.
  for (const Ref<Canvas>& known : canvases_) {
    if (known.get() == &canvas) return;
  }
  canvases_.emplace_back(&canvas);
}

void WorldPanels::Remove(Canvas& canvas) {
  std::erase_if(canvases_, [&](const Ref<Canvas>& known) { return known.get() == &canvas; });
}

}  // namespace quillmar::ui
