// The CPU side of a panel: laying out and painting the showcase panel
// (every control, rich-text labels) into quads, and a hit test of a point.

#include <benchmark/benchmark.h>

#include "engine/engine.h"
#include "engine/ui/canvas.h"
#include "engine/ui/glyph_atlas.h"
#include "engine/ui/ui_components.h"

namespace quillmar {
namespace {

struct Showcase {
  Showcase() : engine(Options()) {
    ui::RegisterUiComponents(engine.component_types());
    panel = &engine.Instantiate(engine.resources().LoadTemplate("templates/ui/Showcase"));
    engine.RunFrame(SecondsToTicks(1.0 / 60));
    canvas = panel->GetComponent<ui::Canvas>();
  }
  static EngineOptions Options() {
    EngineOptions options;
    options.data_root = QUILLMAR_SOURCE_DATA_DIR;
    options.audio.output = AudioOutput::Null;
    return options;
  }
  Engine engine;
  SceneNode* panel = nullptr;
  ui::Canvas* canvas = nullptr;
};

void BM_PaintShowcasePanel(benchmark::State& state) {
  Showcase showcase;
  ui::GlyphAtlas atlas(ui::FontSet::Default());
  ui::PaintContext context{atlas, 2};
  int quads = 0;
  for (auto _ : state) {
    ui::UiGeometry geometry;
    showcase.canvas->Paint(geometry, context);
    quads = geometry.quad_count();
    benchmark::DoNotOptimize(geometry);
  }
  state.counters["quads"] = quads;
}
BENCHMARK(BM_PaintShowcasePanel);

void BM_HitTestShowcasePanel(benchmark::State& state) {
  Showcase showcase;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ui::BestRaycastResult(showcase.canvas->Raycast({300, 260})));
  }
}
BENCHMARK(BM_HitTestShowcasePanel);

}  // namespace
}  // namespace quillmar
