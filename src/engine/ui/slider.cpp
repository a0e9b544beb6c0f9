/*
 * Turns presses and drags into values for a slider or a scroll bar. HandleDragControl sorts the
 * events: a press sets the grab offset, and a drag, or a press beside the handle, calls the
 * subclass's FollowPointer. That takes the pointer into the track's frame, less the offset, and
 * FractionAlong makes a fraction of it. SetValue ends the path: it stores the value, moves the
 * bars through their anchors, then notifies if the value changed.
 */
#include "engine/ui/slider.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "engine/ui/canvas.h"

namespace quillmar::ui {
namespace {

bool Horizontal(SliderDirection direction) {
  return direction == SliderDirection::LeftToRight || direction == SliderDirection::RightToLeft;
}
bool Reversed(SliderDirection direction) {
  return direction == SliderDirection::RightToLeft || direction == SliderDirection::TopToBottom;
}

// Places a bar from `from` to `to` (fractions) along the direction.
void SetAnchors(RectTransform& rect, SliderDirection direction, float from, float to) {
  // A reversed direction mirrors the span: a fill from 0 to 0.3 becomes 0.7 to 1. The pair is
  // built before either variable is assigned, so both results use the old ends.
  if (Reversed(direction)) {
    std::tie(from, to) = std::pair(1 - to, 1 - from);
  }
  if (Horizontal(direction)) {
    rect.anchor_min.x = from;
    rect.anchor_max.x = to;
  } else {
    rect.anchor_min.y = from;
    rect.anchor_max.y = to;
  }
}

// The pointer in the frame of `rect`'s node; false when it misses the panel.
bool LocalPoint(const RectTransform& rect, const PointerEventData& data, Vec2& local) {
  const Canvas* canvas = CanvasOf(rect.node());
  return canvas && canvas->ScreenToLocal(rect.node(), data.position, local);
}

}  // namespace

float FractionAlong(SliderDirection direction, const Rect& rect, Vec2 point) {
  // The lower bound on the divisor avoids dividing by zero on a flat track. With x = -50 and width
  // 200, a point at 0 gives 0.25, or 0.75 from right to left.
  float t = Horizontal(direction) ? (point.x - rect.x) / std::max(rect.width, 1e-6f)
                                  : (point.y - rect.y) / std::max(rect.height, 1e-6f);
  t = std::clamp(t, 0.0f, 1.0f);
  return Reversed(direction) ? 1 - t : t;
}

// --- HandleDragControl

bool HandleDragControl::HandlesUiEvent(UiEventKind kind) const {
  return kind == UiEventKind::Drag || kind == UiEventKind::InitializePotentialDrag ||
         Selectable::HandlesUiEvent(kind);
}

void HandleDragControl::OnUiEvent(UiEventKind kind, PointerEventData& data) {
  switch (kind) {
    case UiEventKind::InitializePotentialDrag:
      data.use_drag_threshold = false;  // the handle moves from the first pixel
      return;
    case UiEventKind::Drag:
      if (IsInteractable()) FollowPointer(data);
      return;
    case UiEventKind::PointerDown: {
      Selectable::OnUiEvent(kind, data);
      if (!IsInteractable()) return;
      // Cleared on each press, or a press beside the handle would reuse the offset of an earlier
      // grab.
      grab_offset_ = Vec2(0);
      Vec2 on_handle;
      if (handle_rect && LocalPoint(*handle_rect, data, on_handle) && handle_rect->rect().Contains(on_handle)) {
        grab_offset_ = on_handle - handle_rect->rect().center();  // the handle does not jump
      } else {
        FollowPointer(data);
      }
      return;
    }
    default:
      Selectable::OnUiEvent(kind, data);
  }
}

// --- Slider

void Slider::OnCreate() { SetValue(initial_value, false); }

RectTransform* Slider::track() const {
  // The pointer has to be measured in the rectangle that the bars' anchors are fractions of, which
  // is their parent.
  if (handle_rect && handle_rect->parent_rect()) return handle_rect->parent_rect();
  if (fill_rect && fill_rect->parent_rect()) return fill_rect->parent_rect();
  return node().GetComponent<RectTransform>();
}

float Slider::normalized_value() const {
  // Equal bounds leave no range to divide by. Bounds may also run downwards: from 10 to 0, a value
  // of 4 gives 0.6.
  if (max_value == min_value) return 0;
  return std::clamp((value_ - min_value) / (max_value - min_value), 0.0f, 1.0f);
}

void Slider::SetValue(float value, bool notify) {
  float clamped = std::clamp(value, std::min(min_value, max_value), std::max(min_value, max_value));
  if (whole_numbers) clamped = std::nearbyint(clamped);
  // Compared after clamping and rounding, so a drag that stays on one whole number does not
  // notify.
  const bool changed = clamped != value_;
  value_ = clamped;
  UpdateVisuals();
  if (changed && notify) on_value_changed.Invoke(value_);
}

void Slider::SetNormalizedValue(float fraction, bool notify) {
  SetValue(min_value + (max_value - min_value) * std::clamp(fraction, 0.0f, 1.0f), notify);
}

void Slider::UpdateVisuals() {
  const float t = normalized_value();
  if (fill_rect) SetAnchors(*fill_rect, direction, 0, t);
  if (handle_rect) SetAnchors(*handle_rect, direction, t, t);
}

void Slider::FollowPointer(const PointerEventData& data) {
  RectTransform* area = track();
  Vec2 local;
  if (!area || !LocalPoint(*area, data, local)) return;
  SetNormalizedValue(FractionAlong(direction, area->rect(), local - grab_offset()));
}

// --- Scrollbar

void Scrollbar::SetValue(float value, bool notify) {
  const float clamped = std::clamp(value, 0.0f, 1.0f);
  const bool changed = clamped != value_;
  value_ = clamped;
  UpdateVisuals();
  if (changed && notify) on_value_changed.Invoke(value_);
}

void Scrollbar::SetSize(float fraction) {
  size = std::clamp(fraction, 0.0f, 1.0f);
  UpdateVisuals();
}

void Scrollbar::UpdateVisuals() {
  if (!handle_rect) return;
  // With size 0.2, value 0.5 puts the handle at 0.4 to 0.6 and value 1 at 0.8 to 1.
  const float start = value_ * (1 - size);
  SetAnchors(*handle_rect, direction, start, start + size);
}

void Scrollbar::FollowPointer(const PointerEventData& data) {
  RectTransform* track = handle_rect ? handle_rect->parent_rect() : nullptr;
  Vec2 local;
  if (!track || !LocalPoint(*track, data, local)) return;
  const Rect area = track->rect();
  // The handle's centre follows the pointer; its travel is the track less its size.
  const float extent = Horizontal(direction) ? area.width : area.height;
  const Vec2 centre_point = local - grab_offset();
  const float along = FractionAlong(direction, area, centre_point);
  const float half = size * 0.5f;
  const float travel = 1 - size;
  // A handle as long as the track has no travel to divide by, so the value stays as it is.
  if (travel <= 0 || extent <= 0) return;
  // The inverse of UpdateVisuals: with size 0.2, a centre at 0.3 gives (0.3 - 0.1) / 0.8 = 0.25. A
  // centre at 1 gives 1.125, which SetValue clamps to 1.
  SetValue((along - half) / travel);
}

}  // namespace quillmar::ui
