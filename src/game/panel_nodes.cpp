/*
 * Looks up a panel's nodes and labels and sets texts, captions and click actions on them.
 * PanelNode and the node form of SetLabelText throw PanelDataError for missing parts, while
 * LabelOf returns null.
 */
#include "game/panel_nodes.h"

#include <utility>

#include "engine/ui/button.h"
#include "engine/ui/label.h"

namespace quillmar {

SceneNode& PanelNode(SceneNode& root, std::string_view path) {
  SceneNode* node = root.Find(path);
  if (node == nullptr) throw PanelDataError(root.PathName() + " has no node \"" + std::string(path) + "\"");
  return *node;
}

ui::Label* LabelOf(SceneNode& node) {
  if (auto* label = node.GetComponent<ui::Label>()) return label;
  const std::vector<ui::Label*> below = node.GetComponentsInChildren<ui::Label>(/*include_inactive=*/true);
  return below.empty() ? nullptr : below.front();
}

void SetLabelText(ui::Label& label, std::string text, bool plain) {
  // Set on each call, so a label that last showed plain text takes markup again.
  label.rich_text = !plain;
  label.text = std::move(text);
}

void SetLabelText(SceneNode& node, std::string text, bool plain) {
  ui::Label* label = LabelOf(node);
  if (label == nullptr) throw PanelDataError(node.PathName() + " has no text");
  SetLabelText(*label, std::move(text), plain);
}

void SetButton(ui::Button& button, std::string caption, std::function<void()> on_click) {
  SetLabelText(button.node(), std::move(caption));
  button.on_click.RemoveAll();
  // An empty action is not added, since calling an empty std::function throws; the button then
  // does nothing.
  if (on_click) button.on_click.Add(std::move(on_click));
}

// (3, 5, 4) loses its height, has length 5 and gives (0.6, 0, 0.8). The threshold avoids dividing
// by zero.
Vec3 HorizontalDirection(Vec3 v) {
  v.y = 0;
  const float length = glm::length(v);
  return length > 1e-5f ? v / length : Vec3(0);
}

}  // namespace quillmar
