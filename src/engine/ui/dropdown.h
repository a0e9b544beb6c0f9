#pragma once

// A drop-down list: shows the chosen option in `caption_text`; a click opens
// a copy of `template_node` (a hidden child: a scroll view whose
// "Viewport/Content" holds one "Item" with a Toggle and an "Item Label")
// on top of the panel, with one item per option. Picking an item chooses it
// and closes the list; a click anywhere else on the panel closes it too.

#include <string>
#include <vector>

#include "engine/ui/label.h"
#include "engine/ui/selectable.h"
#include "engine/ui/ui_event.h"

namespace quillmar::ui {

class Dropdown : public Selectable {
 public:
  Label* caption_text = nullptr;
  SceneNode* template_node = nullptr;
  std::vector<std::string> options;
  UiEvent<int> on_value_changed;
  int initial_value = 0;  // from scene data

  int value() const { return value_; }
  void SetValue(int index, bool notify = true);
  void SetOptions(std::vector<std::string> new_options);
  void ClearOptions() { SetOptions({}); }

  void Show();
  void Hide();
  bool shown() const { return static_cast<bool>(list_); }
  // The open list's node, or null.
  SceneNode* list() const { return list_.get(); }

  bool HandlesUiEvent(UiEventKind kind) const override;
  void OnUiEvent(UiEventKind kind, PointerEventData& data) override;

 protected:
  void OnCreate() override;
  void OnDestroy() override { Hide(); }

 private:
  void RefreshCaption();

  int value_ = 0;
  Ref<SceneNode> list_;
  Ref<SceneNode> blocker_;
};

// Closes the open list of a drop-down when clicked (the panel behind the
// list).
class DropdownBlocker : public SceneComponent, public UiEventHandler {
 public:
  Dropdown* dropdown = nullptr;
  bool HandlesUiEvent(UiEventKind kind) const override {
    return kind == UiEventKind::PointerClick || kind == UiEventKind::PointerDown;
  }
  void OnUiEvent(UiEventKind kind, PointerEventData&) override {
    if (kind == UiEventKind::PointerClick && dropdown) dropdown->Hide();
  }
};

}  // namespace quillmar::ui
