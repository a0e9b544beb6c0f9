#pragma once

// A panel of text fixed in front of a camera: a title over one or more
// columns, on a dark, slightly see-through background, as the child of the
// camera's node so it stays in view wherever the head turns. The desktop
// simulator shows its key map on one; the game shows the missing-headset
// message on one.

#include <memory>
#include <string>
#include <vector>

#include "engine/ref.h"
#include "engine/render/renderer.h"
#include "engine/scene_node.h"
#include "engine/ui/canvas.h"
#include "engine/ui/ui_painter.h"

namespace quillmar {

class ViewTextPanel {
 public:
  // Canvas units of the panel; its height fills `kViewFraction` of the
  // camera's vertical field of view.
  static constexpr float kWidth = 640;
  static constexpr float kHeight = 400;
  static constexpr float kViewFraction = 0.8f;
  // In front of everything but the near plane, so the scene cannot hide it.
  static constexpr float kDistance = 0.2f;

  // The panel under `camera_node`, whose camera looks along its +z with a
  // vertical field of view of `field_of_view` degrees. Hidden at first.
  ViewTextPanel(Renderer& renderer, SceneNode& camera_node, float field_of_view);
  // A panel in front of the head's camera (its own, else the VR manager's
  // first); none while there is no head or camera.
  static std::unique_ptr<ViewTextPanel> OnHead(Renderer& renderer);
  ~ViewTextPanel();
  ViewTextPanel(const ViewTextPanel&) = delete;
  ViewTextPanel& operator=(const ViewTextPanel&) = delete;

  void SetTexts(const std::string& title, const std::vector<std::string>& columns, float font_size = 15);
  void Show(bool shown);
  bool shown() const;
  // The panel's root node (none once the camera's node is gone).
  SceneNode* node() const { return root_.get(); }

 private:
  std::unique_ptr<ui::UiPainter> painter_;
  std::unique_ptr<ui::WorldPanels> panels_;
  Ref<SceneNode> root_;
  Ref<SceneNode> columns_node_;
};

}  // namespace quillmar
