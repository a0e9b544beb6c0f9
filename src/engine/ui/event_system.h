#pragma once

// The input system of panels: the selected control, and the processing of
// pointers into events.
//
// Each ProcessPointer call is one update of one pointer (a mouse, or a
// controller's ray turned into a screen point): a hit test of every active
// canvas, then, in this order, the press (down up the parents, multi-click
// counting within 0.3 s, the potential drag), the release (up, click when
// released over the control that took the press, drop, end drag), enter
// and exit of the hovered controls, begin drag past the drag threshold and
// drag, and the scroll wheel. The selected control gets the update-selected
// event every frame, and the typed text and editing keys.

#include <map>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/scene_component.h"
#include "engine/ui/events.h"

namespace quillmar::ui {

class Canvas;

// One update of a pointer.
struct PointerInput {
  int pointer_id = 0;
  Vec2 position{0, 0};  // screen point
  bool pressed = false;
  Vec2 scroll{0, 0};
};

// Keys of text editing besides typed characters.
enum class EditKey { Backspace, Delete, Left, Right, Home, End, Enter, Escape, SelectAll };

class EventSystem : public SceneComponent {
 public:
  static constexpr double kMultiClickSeconds = 0.3;
  float drag_threshold = 10;  // screen pixels before a press becomes a drag

  SceneNode* selected() const { return selected_.get(); }
  // Deselects the previous control and selects `node` (null: none).
  void SetSelected(SceneNode* node, PointerEventData* data = nullptr);

  // The canvases hit-tested: those given, else every active canvas of the
  // running scenes.
  void set_canvases(std::vector<Canvas*> canvases) { canvases_ = std::move(canvases); }
  std::vector<RaycastResult> RaycastAll(Vec2 screen);

  void ProcessPointer(const PointerInput& input);
  // The state of a pointer after its last update, or null.
  PointerEventData* pointer(int pointer_id);
  // Leaves every hovered control and drops the pointer.
  void RemovePointer(int pointer_id);

  // Sent to the selected control's text field, if it is editing.
  void SendText(std::string_view utf8);
  void SendKey(EditKey key, bool shift = false);

  // Moves the hover of `data` to `target`: controls no longer under it get
  // exit, those newly under it enter (outermost first). Controls in
  // `shared` are also under another pointer: they change lists silently.
  static void HandlePointerExitAndEnter(PointerEventData& data, SceneNode* target,
                                        std::span<SceneNode* const> shared = {});

 protected:
  void Update() override;

 private:
  void ProcessPress(PointerEventData& data, SceneNode* target, double now);
  void ProcessRelease(PointerEventData& data, SceneNode* target);
  void ProcessDrag(PointerEventData& data);

  Ref<SceneNode> selected_;
  std::vector<Canvas*> canvases_;
  struct PointerState {
    PointerEventData data;
    bool was_pressed = false;
  };
  std::map<int, PointerState> pointers_;
};

}  // namespace quillmar::ui
