#pragma once

// Controls that take a value from where the pointer drags along them.

#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "engine/ui/ui_event.h"

namespace quillmar::ui {

enum class SliderDirection { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

// A value in [min_value, max_value]; the fill grows to it and the handle
// stands at it. A press moves the value under the pointer (or, on the
// handle, keeps the handle's offset) and a drag follows the pointer along
// the slider's axis, also outside the panel.
class Slider : public Selectable {
 public:
  float min_value = 0;
  float max_value = 1;
  bool whole_numbers = false;
  SliderDirection direction = SliderDirection::LeftToRight;
  RectTransform* fill_rect = nullptr;
  RectTransform* handle_rect = nullptr;
  UiEvent<float> on_value_changed;

  float value() const { return value_; }
  void SetValue(float value, bool notify = true);
  float normalized_value() const;
  void SetNormalizedValue(float fraction, bool notify = true);

  bool HandlesUiEvent(UiEventKind kind) const override;
  void OnUiEvent(UiEventKind kind, PointerEventData& data) override;

  // Scene data sets the value before the slider starts.
  float initial_value = 0;

 protected:
  void OnCreate() override;

 private:
  void UpdateVisuals();
  void FollowPointer(const PointerEventData& data);
  RectTransform* track() const;

  float value_ = 0;
  Vec2 grab_offset_{0, 0};
};

// A scroll bar: a handle of `size` (a fraction of the track) at `value`
// (0 to 1) that the pointer drags.
class Scrollbar : public Selectable {
 public:
  RectTransform* handle_rect = nullptr;
  SliderDirection direction = SliderDirection::BottomToTop;
  float size = 0.2f;
  UiEvent<float> on_value_changed;

  float value() const { return value_; }
  void SetValue(float value, bool notify = true);
  void SetSize(float fraction);

  bool HandlesUiEvent(UiEventKind kind) const override;
  void OnUiEvent(UiEventKind kind, PointerEventData& data) override;

 protected:
  void Start() override { UpdateVisuals(); }

 private:
  void UpdateVisuals();
  void FollowPointer(const PointerEventData& data);

  float value_ = 0;
  Vec2 grab_offset_{0, 0};
};

// The fraction along a direction of a point in a rectangle.
float FractionAlong(SliderDirection direction, const Rect& rect, Vec2 point);

}  // namespace quillmar::ui
