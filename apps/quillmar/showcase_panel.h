#pragma once

// The user-interface toolkit's showcase panel (every kind of control) set
// into the renderer's showcase scene, drawn in the world, so that
// `quillmar render-test` shows panels with everything else it draws.

#include <filesystem>
#include <memory>

#include "engine/engine.h"
#include "engine/render/renderer.h"
#include "engine/ui/ui_painter.h"
#include "grid/math.h"

namespace quillmar::cli {

class ShowcasePanel {
 public:
  // Loads "templates/ui/Showcase" from data_root and draws it for every
  // camera of `renderer` from now on.
  ShowcasePanel(Renderer& renderer, const std::filesystem::path& data_root);
  ~ShowcasePanel();
  ShowcasePanel(const ShowcasePanel&) = delete;
  ShowcasePanel& operator=(const ShowcasePanel&) = delete;

  // Where the panel stands in the showcase scene (above the boxes on the
  // left), and its size in metres.
  static Vec3 Center();
  static Vec2 Size();

 private:
  std::unique_ptr<Engine> engine_;
  std::unique_ptr<ui::UiPainter> painter_;
  std::unique_ptr<ui::WorldPanels> panels_;
};

}  // namespace quillmar::cli
