/*
 * Joins the mouse lines and the key table into two columns of text and gives them to the panel
 * once, at construction.
 */
#include "ombrellui/desktop_key_map_overlay.h"

#include "ombrellui/desktop_simulator.h"

namespace quillmar {

DesktopKeyMapOverlay::DesktopKeyMapOverlay(Renderer& renderer, SceneNode& head, float field_of_view)
    : panel_(renderer, head, field_of_view) {
  panel_.SetTexts(kTitle, Columns());
}

std::vector<std::string> DesktopKeyMapOverlay::Columns() {
  std::vector<std::string> lines(kMouse.begin(), kMouse.end());
  for (const SimKey& key : kKeyMap) lines.push_back(std::string(key.key) + ": " + key.meaning);
  std::vector<std::string> columns(2);
  // The odd line goes left: 4 mouse lines and 31 keys make 35, split 18 and 17.
  const size_t half = (lines.size() + 1) / 2;
  for (size_t i = 0; i < lines.size(); ++i) columns[i < half ? 0 : 1] += lines[i] + "\n";
  return columns;
}

}  // namespace quillmar
