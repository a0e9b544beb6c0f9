#pragma once

// A scroll view: `content` moves inside `viewport` (which clips it, with a
// RectMask) when the pointer drags it or the wheel turns over it, kept
// within the viewport unless unrestricted; scroll bars show and set the
// position. After a drag the content coasts and slows down.

#include "engine/ui/events.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/slider.h"

namespace quillmar::ui {

enum class ScrollMovement { Clamped, Unrestricted };

class ScrollRect : public SceneComponent, public UiEventHandler {
 public:
  RectTransform* content = nullptr;
  RectTransform* viewport = nullptr;  // none: the scroll view's own rectangle
  bool horizontal = false;
  bool vertical = true;
  ScrollMovement movement = ScrollMovement::Clamped;
  bool inertia = true;
  float deceleration_rate = 0.135f;  // of the speed left after one second
  float scroll_sensitivity = 20;     // canvas units per unit of wheel
  Scrollbar* horizontal_scrollbar = nullptr;
  Scrollbar* vertical_scrollbar = nullptr;
  UiEvent<Vec2> on_value_changed;  // the normalized position

  // 0 at the left or bottom, 1 at the right or top.
  Vec2 normalized_position() const;
  void SetNormalizedPosition(Vec2 position);
  Vec2 velocity() const { return velocity_; }
  void StopMovement() { velocity_ = Vec2(0); }

  bool HandlesUiEvent(UiEventKind kind) const override;
  void OnUiEvent(UiEventKind kind, PointerEventData& data) override;

 protected:
  void Start() override;
  void Update() override;

 private:
  RectTransform& view() const;
  // The content's rectangle in the viewport's frame.
  Rect ContentBounds() const;
  void SetContentPosition(Vec2 anchored);
  // How far the content must move to sit inside the viewport.
  Vec2 Overshoot(Vec2 anchored) const;
  void ContentMoved();
  void ConnectScrollbars();

  bool dragging_ = false;
  Vec2 pointer_start_{0, 0};
  Vec2 content_start_{0, 0};
  Vec2 velocity_{0, 0};
  bool updating_bars_ = false;
};

}  // namespace quillmar::ui
