// The renderer the library draws with, and the panel painter on it.

#include <memory>

#include "engine/render/renderer.h"
#include "engine/ui/ui_painter.h"
#include "ombrellui/ombrell.h"

namespace quillmar {
namespace {

struct Drawing {
  Renderer* renderer = nullptr;
  // Declared after the painter they draw with, so they go first.
  std::unique_ptr<ui::UiPainter> painter;
  std::unique_ptr<ui::WorldPanels> world_panels;
};

Drawing& DrawingState() {
  static Drawing drawing;
  return drawing;
}

}  // namespace

void Ombrell::SetRenderer(Renderer* renderer) {
  Drawing& drawing = DrawingState();
  if (drawing.renderer == renderer) return;
  drawing.world_panels.reset();
  drawing.painter.reset();
  drawing.renderer = renderer;
}

Renderer* Ombrell::renderer() { return DrawingState().renderer; }

ui::UiPainter* Ombrell::ui_painter() {
  Drawing& drawing = DrawingState();
  if (!drawing.renderer) return nullptr;
  if (!drawing.painter) drawing.painter = std::make_unique<ui::UiPainter>(*drawing.renderer);
  return drawing.painter.get();
}

ui::WorldPanels* Ombrell::world_panels() {
  Drawing& drawing = DrawingState();
  ui::UiPainter* painter = ui_painter();
  if (!painter) return nullptr;
  if (!drawing.world_panels) drawing.world_panels = std::make_unique<ui::WorldPanels>(*painter);
  return drawing.world_panels.get();
}

}  // namespace quillmar
