#pragma once

// DialogRenderer: what a dialog adds on each canvas it draws. It keeps the
// canvas's image (its own, or one given in scene data), the orthographic
// camera of the child node "Ortho Camera" that draws it on request, the
// front and back quads that show it, and the pixel density that turns
// world points into points of the image. Without the library's renderer
// (Ombrell::renderer) it has a camera node and a trigger box but no image:
// the dialog's rules run and nothing is drawn.
//
// A copy of a drawn dialog (a popup made from a template) copies this
// component empty: the copy makes its own image, camera and quads.

#include <memory>
#include <vector>

#include "engine/component_types.h"
#include "engine/ref.h"
#include "engine/render/material.h"
#include "engine/render/render_target.h"
#include "engine/scene_component.h"
#include "engine/ui/canvas.h"
#include "engine/ui/ui_painter.h"
#include "grid/math.h"

namespace quillmar {

class CameraComponent;

class DialogRenderer : public SceneComponent {
 public:
  // The trigger box reaches this far (metres) along the panel's axis.
  static constexpr float kBoxDepthMeters = 0.108f;

  DialogRenderer() = default;
  // An empty renderer: the copy prepares its own image, camera and quads.
  DialogRenderer(const DialogRenderer&) : DialogRenderer() { copied_ = true; }
  ~DialogRenderer() override;

  // --- Fields
  RenderTarget* render_texture = nullptr;  // the image drawn into
  bool own_render_texture = false;         // made here, released with this renderer
  Ref<CameraComponent> ortho_camera;
  Ref<SceneNode> quad;
  Ref<SceneNode> back_quad;
  float pixels_per_unit = 1;

  // Sets the renderer up on its canvas node (see the file comment).
  // `materials` holds the front quad's material and, optionally, the back
  // quad's; `given` is the image to draw into, or none for an own image.
  // PanelImageError when an own image would be empty or too large.
  void PrepareForRendering(float pixels_per_unit, const std::vector<std::shared_ptr<const Material>>& materials,
                           RenderTarget* given);
  bool prepared() const { return prepared_; }

  // Draws the canvas now over `background`; nothing without a renderer.
  void Render(Color background);
  // The image is gone from the graphics device (a device reset).
  bool RenderTextureMustBeRecomputed() const;
  // The panel image while there is a renderer.
  ui::PanelImage* panel_image() const { return image_.get(); }

  ui::Canvas& canvas() const;
  // Pixels of the image, from its lower-left corner, of a world point.
  Vec2 ScreenPoint(Vec3 world) const;
  // Every drawn ray target under the world point, numbered from `first_index`.
  std::vector<ui::RaycastResult> CustomRaycast(Vec3 world, int first_index);

 protected:
  void OnDestroy() override;

 private:
  void PrepareCamera();
  void RemoveCopiedQuads();

  std::unique_ptr<ui::PanelImage> image_;
  bool prepared_ = false;
  bool copied_ = false;
};

void RegisterDialogRenderer(ComponentTypes& types);

}  // namespace quillmar
