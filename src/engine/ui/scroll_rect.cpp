/*
 * Moves the content by changing its anchored position. Drags, the wheel, the scroll bars and
 * coasting all end in SetContentPosition, which holds locked axes, clamps, and calls ContentMoved
 * only on a real change. ContentMoved then updates the bars and fires the event. Positions are
 * compared in the viewport's frame, through ContentBounds.
 */
#include "engine/ui/scroll_rect.h"

#include <cmath>

#include "engine/engine.h"
#include "engine/ui/canvas.h"

namespace quillmar::ui {

RectTransform& ScrollRect::view() const {
  if (viewport) return *viewport;
  // Without a viewport the node itself needs a RectTransform, since the result is dereferenced
  // unchecked.
  return *node().GetComponent<RectTransform>();
}

void ScrollRect::Start() { ConnectScrollbars(); ContentMoved(); }

void ScrollRect::ConnectScrollbars() {
  if (horizontal_scrollbar) {
    horizontal_scrollbar->on_value_changed.Add([this](float value) {
      // Each bar sets its own axis and passes the other one's current position along unchanged.
      if (!updating_bars_) SetNormalizedPosition({value, normalized_position().y});
    });
  }
  if (vertical_scrollbar) {
    vertical_scrollbar->on_value_changed.Add([this](float value) {
      if (!updating_bars_) SetNormalizedPosition({normalized_position().x, value});
    });
  }
}

Rect ScrollRect::ContentBounds() const {
  if (!content) return {};
  // The matrices below come from node positions, which lag behind a newly set anchored_position
  // until the layout is updated.
  CanvasOf(node())->UpdateLayout();
  const Mat4 to_view = glm::inverse(view().ToAncestor(CanvasOf(node())->node())) *
                       content->ToAncestor(CanvasOf(node())->node());
  const Rect r = content->rect();
  const Vec2 a(to_view * Vec4(r.x, r.y, 0, 1));
  const Vec2 b(to_view * Vec4(r.x_max(), r.y_max(), 0, 1));
  // The minimum and absolute values keep the size from going negative when a mirrored scale swaps
  // the corners.
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

Vec2 ScrollRect::Overshoot(Vec2 anchored) const {
  if (!content) return Vec2(0);
  const Vec2 shift = anchored - content->anchored_position;
  // Tests the proposed position without moving the content. With a viewport from 0 to 100 and
  // content 300 high, a bottom at 20 gives a fix of -20, and a bottom at -250 puts the top at 50
  // and gives +50.
  Rect bounds = ContentBounds();
  bounds.x += shift.x;
  bounds.y += shift.y;
  const Rect v = view().rect();
  Vec2 fix(0);
  // Content smaller than the viewport sticks to its top left.
  if (bounds.width <= v.width) {
    fix.x = v.x - bounds.x;
  } else if (bounds.x > v.x) {
    fix.x = v.x - bounds.x;
  } else if (bounds.x_max() < v.x_max()) {
    fix.x = v.x_max() - bounds.x_max();
  }
  if (bounds.height <= v.height) {
    fix.y = v.y_max() - bounds.y_max();
  } else if (bounds.y_max() < v.y_max()) {
    fix.y = v.y_max() - bounds.y_max();
  } else if (bounds.y > v.y) {
    fix.y = v.y - bounds.y;
  }
  return fix;
}

void ScrollRect::SetContentPosition(Vec2 anchored) {
  if (!content) return;
  if (!horizontal) anchored.x = content->anchored_position.x;
  if (!vertical) anchored.y = content->anchored_position.y;
  // Clamping comes after the axis locks, so it can still move a locked axis whose content lies
  // outside its limits.
  if (movement == ScrollMovement::Clamped) anchored += Overshoot(anchored);
  if (anchored == content->anchored_position) return;
  content->anchored_position = anchored;
  ContentMoved();
}

void ScrollRect::ContentMoved() {
  if (!content) return;
  const Vec2 position = normalized_position();
  const Rect bounds = ContentBounds();
  const Rect v = view().rect();
  // While set, the handlers from ConnectScrollbars ignore changes of the bars, so showing a
  // position does not set it again. It is cleared before the event fires.
  updating_bars_ = true;
  if (horizontal_scrollbar) {
    horizontal_scrollbar->SetSize(bounds.width > 0 ? std::min(1.0f, v.width / bounds.width) : 1);
    horizontal_scrollbar->SetValue(position.x);
  }
  if (vertical_scrollbar) {
    vertical_scrollbar->SetSize(bounds.height > 0 ? std::min(1.0f, v.height / bounds.height) : 1);
    vertical_scrollbar->SetValue(position.y);
  }
  updating_bars_ = false;
  on_value_changed.Invoke(position);
}

Vec2 ScrollRect::normalized_position() const {
  if (!content) return Vec2(0);
  const Rect bounds = ContentBounds();
  const Rect v = view().rect();
  Vec2 result(0);
  if (bounds.width > v.width) result.x = std::clamp((v.x - bounds.x) / (bounds.width - v.width), 0.0f, 1.0f);
  // Content that fits counts as at the top, and at the left with x = 0, matching where Overshoot
  // puts it. The size tests also keep the divisions from dividing by zero.
  if (bounds.height > v.height) result.y = std::clamp((v.y - bounds.y) / (bounds.height - v.height), 0.0f, 1.0f);
  else result.y = 1;
  return result;
}

void ScrollRect::SetNormalizedPosition(Vec2 position) {
  if (!content) return;
  const Rect bounds = ContentBounds();
  const Rect v = view().rect();
  Vec2 anchored = content->anchored_position;
  // The inverse of normalized_position: finds where the content's edge should be and adds the
  // distance from where it is. With 200 units of overflow and the viewport's edge at 0, position
  // 0.25 puts the content's edge at -50.
  if (bounds.width > v.width) anchored.x += (v.x - position.x * (bounds.width - v.width)) - bounds.x;
  if (bounds.height > v.height) anchored.y += (v.y - position.y * (bounds.height - v.height)) - bounds.y;
  SetContentPosition(anchored);
}

bool ScrollRect::HandlesUiEvent(UiEventKind kind) const {
  switch (kind) {
    case UiEventKind::InitializePotentialDrag:
    case UiEventKind::BeginDrag:
    case UiEventKind::Drag:
    case UiEventKind::EndDrag:
    case UiEventKind::Scroll:
      return true;
    default:
      return false;
  }
}

void ScrollRect::OnUiEvent(UiEventKind kind, PointerEventData& data) {
  Canvas* canvas = CanvasOf(node());
  if (!canvas || !content) return;
  Vec2 local;
  switch (kind) {
    case UiEventKind::InitializePotentialDrag: velocity_ = Vec2(0); return;
    case UiEventKind::BeginDrag:
      if (!canvas->ScreenToLocal(view().node(), data.position, local)) return;
      dragging_ = true;
      pointer_start_ = local;
      content_start_ = content->anchored_position;
      return;
    case UiEventKind::Drag: {
      if (!dragging_ || !canvas->ScreenToLocal(view().node(), data.position, local)) return;
      const Vec2 before = content->anchored_position;
      // Measured from the start of the drag, not from the last event, so after pulling past an
      // edge the content stays under the same point of the pointer once it comes back.
      SetContentPosition(content_start_ + (local - pointer_start_));
      const float dt = engine().clock().unscaled_delta_time();
      // Uses the distance really moved after clamping, so pulling against an edge leaves no speed
      // to coast with.
      if (dt > 0) velocity_ = (content->anchored_position - before) / dt;
      return;
    }
    case UiEventKind::EndDrag: dragging_ = false; return;
    case UiEventKind::Scroll: {
      Vec2 delta = data.scroll_delta;
      // The wheel turned up shows what is above: the content moves down.
      delta.y = -delta.y;
      if (vertical && !horizontal) {
        // A view with one axis takes the larger wheel component: (3, 1) becomes (3, -1) above and
        // then (0, 3), moving the content 60 units at the default sensitivity.
        if (std::abs(delta.x) > std::abs(delta.y)) delta.y = delta.x;
        delta.x = 0;
      }
      if (horizontal && !vertical) {
        if (std::abs(delta.y) > std::abs(delta.x)) delta.x = delta.y;
        delta.y = 0;
      }
      velocity_ = Vec2(0);
      SetContentPosition(content->anchored_position + delta * scroll_sensitivity);
      return;
    }
    default: return;
  }
}

void ScrollRect::Update() {
  if (dragging_ || !content || !inertia || velocity_ == Vec2(0)) return;
  const float dt = engine().clock().unscaled_delta_time();
  // The power makes the slowdown independent of the frame rate: at 0.135, a speed of 1000 is 135
  // after one second, in one step or in many.
  velocity_ *= std::pow(deceleration_rate, dt);
  if (glm::length(velocity_) < 1) {
    velocity_ = Vec2(0);
    return;
  }
  const Vec2 before = content->anchored_position;
  SetContentPosition(before + velocity_ * dt);
  if (content->anchored_position == before) velocity_ = Vec2(0);  // stopped by an edge
}

}  // namespace quillmar::ui
