#include "ombrellui/dialog_renderer.h"

#include <cmath>

#include "engine/collision.h"
#include "engine/render/render_components.h"
#include "engine/scene_node.h"
#include "ombrellui/ombrell.h"

namespace quillmar {

DialogRenderer::~DialogRenderer() = default;

ui::Canvas& DialogRenderer::canvas() const {
  auto* found = node().GetComponent<ui::Canvas>();
  if (!found) throw std::logic_error("the dialog renderer on " + node().PathName() + " has no canvas");
  return *found;
}

void DialogRenderer::OnDestroy() {
  // The image goes with its renderer: the quads and the camera forget it.
  image_.reset();
  render_texture = nullptr;
}

void DialogRenderer::RemoveCopiedQuads() {
  // A copy of a drawn dialog holds copies of the original's quads, which
  // would show the original's image.
  for (const char* name : {"Quad", "Back Quad"}) {
    if (SceneNode* stale = node().FindChild(name)) {
      stale->SetActive(false);
      stale->Destroy();
    }
  }
}

void DialogRenderer::PrepareForRendering(float ppu, const std::vector<std::shared_ptr<const Material>>& materials,
                                         RenderTarget* given) {
  SceneNode& panel = node();
  ui::Canvas& panel_canvas = canvas();
  const ui::Rect rect = panel_canvas.rect_transform().rect();
  if (copied_) RemoveCopiedQuads();

  // 1. A trigger box from 8.8 cm in front of the panel to 2 cm behind it.
  if (panel.GetComponentsInChildren<CollisionShape>(true).empty()) {
    const float world_per_unit = glm::length(panel.TransformVector(Vec3(0, 0, 1)));
    const float t = world_per_unit > 0 ? kBoxDepthMeters / world_per_unit : 0;
    auto& box = panel.AddComponent<CollisionShape>();
    box.kind = CollisionShape::Kind::Box;
    box.is_trigger = true;
    box.size = Vec3(rect.width, rect.height, t);
    box.center = Vec3(rect.center(), -0.3125f * t);
  }
  // 2. The image.
  pixels_per_unit = ppu;
  own_render_texture = given == nullptr;
  PrepareCamera();
  if (ui::UiPainter* painter = Ombrell::ui_painter()) {
    image_ = std::make_unique<ui::PanelImage>(*painter, panel_canvas, ppu,
                                              ui::PanelImage::Options{given, &ortho_camera->camera});
    render_texture = &image_->target();
    // 4. The quads of an own image.
    if (own_render_texture && !materials.empty()) {
      image_->MakeQuadNodes(materials[0], materials.size() > 1 ? materials[1] : nullptr);
      quad = image_->quad_node();
      back_quad = image_->back_quad_node();
    }
  } else {
    render_texture = given;
  }
  // 5. Hit tests read points of the image, as the orthographic camera sees it.
  panel_canvas.pixels_per_unit = ppu;
  panel_canvas.set_event_camera(nullptr, {});
  prepared_ = true;
  copied_ = false;
}

void DialogRenderer::PrepareCamera() {
  // 3. The camera: the child "Ortho Camera", or a new one, drawing on request.
  SceneNode& panel = node();
  SceneNode* camera_node = panel.FindChild("Ortho Camera");
  if (!camera_node) camera_node = &panel.CreateChild("Ortho Camera");
  auto* camera = camera_node->GetComponent<CameraComponent>();
  if (!camera) camera = &camera_node->AddComponent<CameraComponent>();
  const ui::Rect rect = canvas().rect_transform().rect();
  camera_node->set_local_position(Vec3(rect.center(), 0));
  camera_node->set_local_rotation(kIdentityQuat);
  Camera& view = camera->camera;
  view.target = CameraTarget::Window();  // a copied camera would draw into the original's image
  view.enabled = false;
  view.clear = ClearMode::SolidColor;
  view.culling_mask = 1u << ui::PanelImage::kLayer;
  view.projection = Projection::Orthographic;
  view.orthographic_size = glm::length(panel.TransformVector(Vec3(0, rect.height * 0.5f, 0)));
  view.near_plane = -10;
  view.far_plane = 10;
  view.position = camera_node->position();
  view.rotation = camera_node->rotation();
  ortho_camera = camera;
}

void DialogRenderer::Render(Color background) {
  if (!image_) return;
  image_->Render(background);
}

bool DialogRenderer::RenderTextureMustBeRecomputed() const { return image_ && image_->lost(); }

Vec2 DialogRenderer::ScreenPoint(Vec3 world) const {
  const ui::Rect rect = canvas().rect_transform().rect();
  const Vec3 local = node().InverseTransformPoint(world);
  return Vec2((local.x - rect.x) * pixels_per_unit, (local.y - rect.y) * pixels_per_unit);
}

std::vector<ui::RaycastResult> DialogRenderer::CustomRaycast(Vec3 world, int first_index) {
  return canvas().Raycast(ScreenPoint(world), first_index);
}

void RegisterDialogRenderer(ComponentTypes& types) { types.Register<DialogRenderer>("DialogRenderer"); }

}  // namespace quillmar
