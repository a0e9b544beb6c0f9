#pragma once

// Draws panels with the renderer: each canvas's quads become meshes (one per
// texture batch, in drawing order, later batches in later render queues),
// shown by an unlit, alpha-blended material that tests depth but does not
// write it, so the scene can hide a panel and a panel never hides itself.
// The painter owns the glyph atlas's texture and uploads it when it grew.

#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

#include "engine/ref.h"
#include "engine/render/render_target.h"
#include "engine/render/renderer.h"
#include "engine/ui/canvas.h"
#include "engine/ui/glyph_atlas.h"

namespace quillmar::ui {

class UiPainter {
 public:
  explicit UiPainter(Renderer& renderer, const FontSet& fonts = FontSet::Default());
  UiPainter(const UiPainter&) = delete;
  UiPainter& operator=(const UiPainter&) = delete;

  Renderer& renderer() { return renderer_; }
  GlyphAtlas& atlas() { return atlas_; }

  // Issues the draws of `canvas` for `camera`, on `layer`, with glyphs
  // rasterised at `pixels_per_unit`: call before the camera renders (in its
  // before-cull callbacks, or before Renderer::Render).
  void Draw(Canvas& canvas, Camera& camera, int layer, float pixels_per_unit);
  // How many quads the last Draw of that canvas made.
  int last_quad_count() const { return last_quads_; }

 private:
  struct CanvasDraws {
    Ref<Canvas> canvas;
    std::vector<std::unique_ptr<Mesh>> meshes;
    std::vector<std::shared_ptr<Material>> materials;
  };
  CanvasDraws& DrawsOf(Canvas& canvas);
  const std::shared_ptr<const Texture>& AtlasTexture();
  std::shared_ptr<Material> NewPanelMaterial(int batch);

  Renderer& renderer_;
  GlyphAtlas atlas_;
  std::shared_ptr<const Texture> atlas_texture_;
  int uploaded_revision_ = 0;
  std::map<const Canvas*, CanvasDraws> draws_;
  int last_quads_ = 0;
};

struct PanelImageOptions {
  RenderTarget* image = nullptr;  // drawn into, not owned; none: an own image
  Camera* camera = nullptr;       // drawn with, not owned; none: an own camera
};

// A panel drawn into an off-screen image, with an orthographic camera, on
// request only, and shown on a quad in the scene. The image and the camera
// are its own, or given (an image set in scene data, the camera of a
// camera component); the quad is one the renderer draws (ShowOnQuad) or
// child nodes of the canvas (MakeQuadNodes).
class PanelImage {
 public:
  static constexpr int kLayer = 30;  // what the panel cameras see

  using Options = PanelImageOptions;

  // An own image is of the canvas's size times `pixels_per_unit` (rounded);
  // PanelImageError naming the canvas when that has no pixel or is larger
  // than the GPU makes images.
  PanelImage(UiPainter& painter, Canvas& canvas, float pixels_per_unit, Options options = {});
  ~PanelImage();
  PanelImage(const PanelImage&) = delete;
  PanelImage& operator=(const PanelImage&) = delete;

  static SurfaceSize ImageSize(const Canvas& canvas, float pixels_per_unit);

  // Draws the canvas now, over `background`; an own image lost by the GPU
  // is made anew first (and the quads show the new one).
  void Render(Color background = Color(1, 1, 1, 1));
  Image Read(PixelFormat format = PixelFormat::Rgba8) const { return target().Read(format); }
  RenderTarget& target() const { return given_image_ ? *given_image_ : *own_image_; }
  bool own_image() const { return given_image_ == nullptr; }
  // The image is no longer on the GPU.
  bool lost() const { return target().lost(); }
  Camera& camera() { return given_camera_ ? *given_camera_ : own_camera_; }
  float pixels_per_unit() const { return pixels_per_unit_; }

  // Shows the image on a quad over the canvas's rectangle, on `layer` of
  // the scene; the quad follows the canvas at each Render or UpdateQuad.
  void ShowOnQuad(bool show, int layer = 0);
  void UpdateQuad();
  const MeshRenderer& quad() const { return quad_; }

  // Child nodes of the canvas over its rectangle: "Quad", showing the image
  // with a copy of `front` to the canvas's front (its -z side), and, with
  // `back`, "Back Quad" turned half a turn about the vertical, showing
  // `back` to the other side. None of them casts or takes shadows.
  void MakeQuadNodes(const std::shared_ptr<const Material>& front, const std::shared_ptr<const Material>& back);
  SceneNode* quad_node() const { return quad_node_.get(); }
  SceneNode* back_quad_node() const { return back_quad_node_.get(); }

 private:
  void PlaceCamera();
  void ShowImage();

  UiPainter& painter_;
  Ref<Canvas> canvas_;
  float pixels_per_unit_;
  RenderTarget* given_image_;
  std::unique_ptr<RenderTarget> own_image_;
  Camera* given_camera_;
  Camera own_camera_;
  std::shared_ptr<Material> quad_material_;
  MeshRenderer quad_;
  bool quad_shown_ = false;
  std::shared_ptr<Material> node_material_;
  Ref<SceneNode> quad_node_;
  Ref<SceneNode> back_quad_node_;
};

struct PanelImageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Draws canvases directly in the world, for every camera that sees their
// node's layer.
class WorldPanels {
 public:
  explicit WorldPanels(UiPainter& painter);
  ~WorldPanels();
  WorldPanels(const WorldPanels&) = delete;
  WorldPanels& operator=(const WorldPanels&) = delete;

  void Add(Canvas& canvas);
  void Remove(Canvas& canvas);

 private:
  UiPainter& painter_;
  std::vector<Ref<Canvas>> canvases_;
  CallbackId callback_ = 0;
};

}  // namespace quillmar::ui
