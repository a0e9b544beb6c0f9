#include "ombrellui/desktop_key_map_overlay.h"

#include "ombrellui/desktop_simulator.h"

namespace quillmar {

DesktopKeyMapOverlay::DesktopKeyMapOverlay(Renderer& renderer, SceneNode& head, float field_of_view)
    : panel_(renderer, head, field_of_view) {
  panel_.SetTexts(kTitle, Columns());
}

std::vector<std::string> DesktopKeyMapOverlay::Columns() {
  std::vector<std::string> columns(2);
  const size_t half = (kKeyMap.size() + 1) / 2;
  for (size_t i = 0; i < kKeyMap.size(); ++i) {
    columns[i < half ? 0 : 1] += std::string(kKeyMap[i].key) + ": " + kKeyMap[i].meaning + "\n";
  }
  return columns;
}

}  // namespace quillmar
