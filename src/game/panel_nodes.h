#pragma once

// What the game's panels share: their controls found by the paths of their
// nodes (a path that is not there is an error naming the panel), captions
// and texts set on a control's label, and a panel placed in front of the
// player.

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/scene_node.h"
#include "grid/math.h"

namespace quillmar {

namespace ui {
class Button;
class Label;
}  // namespace ui

class PanelDataError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The node at `path` under `root`; PanelDataError when it is not there.
SceneNode& PanelNode(SceneNode& root, std::string_view path);

// The T on the node at `path`; PanelDataError without one.
template <class T>
T& PanelControl(SceneNode& root, std::string_view path) {
  SceneNode& node = PanelNode(root, path);
  T* control = node.GetComponent<T>();
  if (control == nullptr) throw PanelDataError(node.PathName() + " has no " + typeid(T).name());
  return *control;
}

// The label of a control: on its node, else the first one below it.
ui::Label* LabelOf(SceneNode& node);

// Sets the text of a label; `plain` for texts from outside (titles,
// authors, server answers), whose tags are shown as they are.
void SetLabelText(ui::Label& label, std::string text, bool plain = false);
void SetLabelText(SceneNode& node, std::string text, bool plain = false);

// A button's caption (with markup) and what a click does (replacing the
// actions it had).
void SetButton(ui::Button& button, std::string caption, std::function<void()> on_click);

// A horizontal direction: `v` without its height, normalised; the zero
// vector when it is shorter than 1e-5 (looking straight up or down), which
// LookRotation turns into the world's forward.
Vec3 HorizontalDirection(Vec3 v);

}  // namespace quillmar
