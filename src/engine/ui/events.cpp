/*
 * Ranks hit-test results and delivers pointer events to the components of scene nodes. Delivery
 * has two stages: a search climbs from a node through its parents to the first with a willing
 * handler, then the willing handlers on that node are called in component order. Both stages use
 * the same test of willingness, so they agree on which nodes count.
 */
#include "engine/ui/events.h"

#include <exception>

#include "engine/log.h"

namespace quillmar::ui {
namespace {

// Sets `out` only when it returns true; on false the caller's pointer keeps its old value.
bool Takes(SceneComponent& component, UiEventKind kind, UiEventHandler*& out) {
  auto* handler = dynamic_cast<UiEventHandler*>(&component);
  if (!handler || !component.active_and_enabled() || !handler->HandlesUiEvent(kind)) return false;
  out = handler;
  return true;
}

bool HasHandler(const SceneNode& node, UiEventKind kind) {
  for (const auto& component : node.components()) {
    UiEventHandler* handler = nullptr;
    if (Takes(*component, kind, handler)) return true;
  }
  return false;
}

}  // namespace

// The first key that differs decides: in one layer, order 5 at depth 0 beats order 2 at depth 90.
// Full equality gives false.
bool IsBetterRaycastResult(const RaycastResult& a, const RaycastResult& b) {
  if (a.sorting_layer != b.sorting_layer) return a.sorting_layer > b.sorting_layer;
  if (a.sorting_order != b.sorting_order) return a.sorting_order > b.sorting_order;
  if (a.depth != b.depth) return a.depth > b.depth;
  if (a.distance != b.distance) return a.distance < b.distance;
  return a.index < b.index;
}

RaycastResult BestRaycastResult(const std::vector<RaycastResult>& hits) {
  const RaycastResult* best = nullptr;
  for (const RaycastResult& hit : hits) {
    if (!hit.valid()) continue;
    if (!best || IsBetterRaycastResult(hit, *best)) best = &hit;
  }
  return best ? *best : RaycastResult{};
}

bool Execute(SceneNode* node, UiEventKind kind, PointerEventData& data) {
  if (!node) return false;
  // Handlers may add or remove components; take them first.
  std::vector<Ref<SceneComponent>> targets;
  for (const auto& component : node->components()) {
    UiEventHandler* handler = nullptr;
    if (Takes(*component, kind, handler)) targets.emplace_back(component.get());
  }
  for (const Ref<SceneComponent>& target : targets) {
    SceneComponent* component = target.get();
    // State is not tested again here, so a component disabled by an earlier handler still gets the
    // event.
    if (!component) continue;
    try {
      dynamic_cast<UiEventHandler*>(component)->OnUiEvent(kind, data);
    } catch (const std::exception& error) {
      Log::Exception(error);  // one control's fault does not stop the panel
    }
  }
  // Tells that a handler was found, even if it threw.
  return !targets.empty();
}

SceneNode* GetEventHandler(SceneNode* node, UiEventKind kind) {
  for (SceneNode* at = node; at; at = at->parent()) {
    if (HasHandler(*at, kind)) return at;
  }
  return nullptr;
}

SceneNode* ExecuteHierarchy(SceneNode* node, UiEventKind kind, PointerEventData& data) {
  SceneNode* target = GetEventHandler(node, kind);
  if (target) Execute(target, kind, data);
  return target;
}

}  // namespace quillmar::ui
