#pragma once

// Controls that take a value from where the pointer drags along them.

#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "engine/ui/ui_event.h"

namespace quillmar::ui {

enum class SliderDirection { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

// A control whose handle the pointer drags along a track. The handle moves
// from the first pixel (no drag threshold) and follows every drag, also
// outside the panel. A press on the handle keeps where on the handle it was
// taken, so the handle does not jump; a press beside it moves it there.
class HandleDragControl : public Selectable {
 public:
  RectTransform* handle_rect = nullptr;

  bool HandlesUiEvent(UiEventKind kind) const override;
  void OnUiEvent(UiEventKind kind, PointerEventData& data) override;

 protected:
  // Moves the value to the pointer, less grab_offset().
  virtual void FollowPointer(const PointerEventData& data) = 0;
  // From the handle's centre to where the press took it; zero for a press
  // beside the handle.
  Vec2 grab_offset() const { return grab_offset_; }

 private:
  Vec2 grab_offset_{0, 0};
};

// A value in [min_value, max_value]; the fill grows to it and the handle
// stands at it, dragged along the slider's axis.
class Slider : public HandleDragControl {
 public:
  float min_value = 0;
  float max_value = 1;
  bool whole_numbers = false;
  SliderDirection direction = SliderDirection::LeftToRight;
  RectTransform* fill_rect = nullptr;
  UiEvent<float> on_value_changed;

  float value() const { return value_; }
  void SetValue(float value, bool notify = true);
  float normalized_value() const;
  void SetNormalizedValue(float fraction, bool notify = true);

  // Scene data sets the value before the slider starts.
  float initial_value = 0;

 protected:
  void OnCreate() override;
  void FollowPointer(const PointerEventData& data) override;

 private:
  void UpdateVisuals();
  RectTransform* track() const;

  float value_ = 0;
};

// A scroll bar: a handle of `size` (a fraction of the track) at `value`
// (0 to 1) that the pointer drags.
class Scrollbar : public HandleDragControl {
 public:
  SliderDirection direction = SliderDirection::BottomToTop;
  float size = 0.2f;
  UiEvent<float> on_value_changed;

  float value() const { return value_; }
  void SetValue(float value, bool notify = true);
  void SetSize(float fraction);

 protected:
  void Start() override { UpdateVisuals(); }
  void FollowPointer(const PointerEventData& data) override;

 private:
  void UpdateVisuals();

  float value_ = 0;
};

// The fraction along a direction of a point in a rectangle.
float FractionAlong(SliderDirection direction, const Rect& rect, Vec2 point);

}  // namespace quillmar::ui
