#pragma once

// The desktop simulator's keys on screen: a panel in front of the simulated
// head, built from the one key table (kKeyMap), shown and hidden by the
// show-keys key.

#include <array>
#include <string>
#include <vector>

#include "engine/render/renderer.h"
#include "engine/scene_node.h"
#include "ombrellui/view_text_panel.h"

namespace quillmar {

class DesktopKeyMapOverlay {
 public:
  static constexpr const char* kTitle = "Keys of the desktop VR simulator";
  // What the mouse does, before the keys.
  static constexpr std::array<const char*, 4> kMouse = {
      "Mouse: the driven controller's tip follows the cursor, its laser under it",
      "Right mouse button held: look around",
      "Left mouse button: trigger",
      "Mouse wheel: the controller's tip farther (up) or nearer (down)",
  };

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
