/*
 * Runs a private engine for one frame to lay out a user-interface template, then gives its canvas
 * to a painter that draws through the caller's renderer. The canvas belongs to the engine's scene,
 * so the engine has to live as long as the panels do.
 */
#include "quillmar/showcase_panel.h"

#include "engine/ui/canvas.h"
#include "engine/ui/ui_components.h"

namespace quillmar::cli {

namespace {

// The template's canvas is 320 by 240 units.
constexpr float kMetresPerUnit = 1.0f / 200;

}  // namespace

Vec3 ShowcasePanel::Center() { return {-3.4f, 2.6f, -0.5f}; }
// 320 by 240 units at 1/200 metre each make 1.6 by 1.2 metres.
Vec2 ShowcasePanel::Size() { return Vec2(320, 240) * kMetresPerUnit; }

ShowcasePanel::ShowcasePanel(Renderer& renderer, const std::filesystem::path& data_root) {
  engine_ = std::make_unique<Engine>(
      EngineOptions{.data_root = data_root, .data_dir = {}, .audio = {.output = AudioOutput::Null}});
  ui::RegisterUiComponents(engine_->component_types());
  SceneNode& panel = engine_->Instantiate(engine_->resources().LoadTemplate("templates/ui/Showcase"));
  panel.set_local_scale(Vec3(kMetresPerUnit));
  panel.set_local_position(Center());
  // One frame lays the panel out and starts its controls.
  engine_->RunFrame(SecondsToTicks(1.0 / 60));
  ui::Canvas& canvas = *panel.GetComponent<ui::Canvas>();
  canvas.pixels_per_unit = 1;
  painter_ = std::make_unique<ui::UiPainter>(renderer);
  panels_ = std::make_unique<ui::WorldPanels>(*painter_);
  panels_->Add(canvas);
}

ShowcasePanel::~ShowcasePanel() {
  // Released in the reverse of construction: the panels were built on the painter and given a
  // canvas of the engine's scene.
  panels_.reset();
  painter_.reset();
  engine_.reset();
}

}  // namespace quillmar::cli
