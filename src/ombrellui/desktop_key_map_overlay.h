#pragma once

// The desktop simulator's keys on screen: a panel in front of the simulated
// head, built from the one key table (kKeyMap), shown and hidden by the
// show-keys key.

#include <string>
#include <vector>

#include "engine/render/renderer.h"
#include "engine/scene_node.h"
#include "ombrellui/view_text_panel.h"

namespace quillmar {

class DesktopKeyMapOverlay {
 public:
  static constexpr const char* kTitle = "Keys of the desktop VR simulator";
  static constexpr const char* kMouse = "Right mouse button held: look around";

  DesktopKeyMapOverlay(Renderer& renderer, SceneNode& head, float field_of_view);

  void Toggle() { panel_.Show(!panel_.shown()); }
  bool shown() const { return panel_.shown(); }
  const ViewTextPanel& panel() const { return panel_; }

  // The mouse, then the key table, in two columns: "KEY: meaning" a line,
  // in table order.
  static std::vector<std::string> Columns();

 private:
  ViewTextPanel panel_;
};

}  // namespace quillmar
