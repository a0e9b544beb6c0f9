#pragma once

// Pointer events of panels in the usual model. An event goes to the
// handlers on one node (Execute), or climbs from a node up its parents to
// the first node with a handler that takes it (ExecuteHierarchy, which
// returns that node).

#include <vector>

#include "engine/ref.h"
#include "engine/scene_node.h"
#include "grid/math.h"

namespace quillmar::ui {

class Canvas;
class EventSystem;
class Graphic;

enum class UiEventKind {
  PointerEnter,
  PointerExit,
  PointerDown,
  PointerUp,
  PointerClick,
  InitializePotentialDrag,
  BeginDrag,
  Drag,
  EndDrag,
  Drop,
  Scroll,
  UpdateSelected,
  Select,
  Deselect,
};

// A control under a point, as a hit test finds it.
struct RaycastResult {
  Ref<SceneNode> node;
  Graphic* graphic = nullptr;
  Canvas* canvas = nullptr;
  int index = 0;  // order among the hits of one test
  int depth = 0;
  int sorting_layer = 0;
  int sorting_order = 0;
  float distance = 0;
  Vec2 screen_position{0, 0};
  Vec3 world_position{0, 0, 0};
  Vec3 world_normal{0, 0, 0};

  bool valid() const { return static_cast<bool>(node); }
};

// Whether `a` beats `b`: higher sorting layer, then higher sorting order,
// then higher depth, then nearer, then found first.
bool IsBetterRaycastResult(const RaycastResult& a, const RaycastResult& b);
// The best of `hits` (those without a node are skipped); an invalid result
// when there is none.
RaycastResult BestRaycastResult(const std::vector<RaycastResult>& hits);

// The state of one pointer, carried by every event it sends.
struct PointerEventData {
  int pointer_id = 0;
  EventSystem* event_system = nullptr;
  Vec2 position{0, 0};  // screen point (see Canvas::ScreenToCanvas)
  Vec2 delta{0, 0};     // since the previous update
  Vec2 press_position{0, 0};
  Vec2 scroll_delta{0, 0};
  RaycastResult current_raycast;
  RaycastResult press_raycast;
  Ref<SceneNode> pointer_enter;    // the control the pointer is over
  Ref<SceneNode> pointer_press;    // the control that took the press
  Ref<SceneNode> raw_pointer_press;
  Ref<SceneNode> last_press;       // of the previous press, for multi-clicks
  Ref<SceneNode> pointer_drag;     // the control being dragged, or to be dragged
  std::vector<Ref<SceneNode>> hovered;  // entered nodes, outermost first
  bool eligible_for_click = false;
  bool dragging = false;
  bool use_drag_threshold = true;
  int click_count = 0;
  double click_time = -1e9;  // unscaled seconds of the last press
};

// Implemented by components that take events.
class UiEventHandler {
 public:
  virtual ~UiEventHandler() = default;
  virtual bool HandlesUiEvent(UiEventKind kind) const = 0;
  virtual void OnUiEvent(UiEventKind kind, PointerEventData& data) = 0;
};

// Sends the event to every active, enabled handler of `node` that takes it;
// false when none does.
bool Execute(SceneNode* node, UiEventKind kind, PointerEventData& data);
// The node, from `node` up its parents, whose handlers take `kind`.
SceneNode* GetEventHandler(SceneNode* node, UiEventKind kind);
// Execute on that node; returns it, or null.
SceneNode* ExecuteHierarchy(SceneNode* node, UiEventKind kind, PointerEventData& data);

}  // namespace quillmar::ui
