/*
 * Pools ghost objects by their place in the frame's sequence of requests. BeginFrame sets the
 * cursor to slot 0 and makes sure a parent node exists, NextOverlay fills or reuses the slot at
 * the cursor and moves on, and Done destroys the slots from the cursor up. Requests therefore have
 * to fall between BeginFrame and Done. A slot is reused only while its template is the same
 * object, otherwise its ghost is replaced.
 */
#include "tools/overlay.h"

#include "engine/engine.h"
#include "engine/render/render_components.h"
#include "world/world.h"

namespace quillmar {

void Overlay::InitResources() {
  node().set_local_scale(Vec3(OverlayList::kGhostScale));
  for (MeshRendererComponent* renderer : node().GetComponentsInChildren<MeshRendererComponent>(true)) {
    renderer->shadows.receive = false;
  }
}

void Overlay::SetPosition(Vec3 position, Quat rotation) {
  node().set_local_position(position);
  node().set_local_rotation(rotation);
}

void Overlay::SetPositionScale(Vec3 position, Quat rotation, Vec3 scale) {
  SetPosition(position, rotation);
  node().set_local_scale(scale);
}

void OverlayList::BeginFrame() {
  World* world = World::current.get();
  SceneNode* parent = parent_.get();
  // Without a World, a living parent is kept wherever it hangs; with one, it must hang directly
  // under that World's node.
  const bool stale = parent == nullptr || parent->being_destroyed() ||
                     (world != nullptr && parent->parent() != &world->node());
  if (stale) {
    if (parent != nullptr) parent->Destroy();
    parent_ = Ref<SceneNode>();
    for (const Ref<Overlay>& overlay : list_) Remove(overlay);
    list_.clear();
    Engine* engine = world != nullptr ? &world->node().engine() : World::services.engine;
    if (engine != nullptr) {
      SceneNode& made = world != nullptr ? world->node().CreateChild("overlay list") : engine->CreateNode("overlay list");
      parent_ = &made;
    }
  }
  current_ = 0;
}

// The copy is activated whatever the template's own state, and remembers its template so that
// NextOverlay can tell whether the slot still fits.
Overlay* OverlayList::Make(const Overlay& overlay_template) {
  SceneNode& copy = parent_->engine().Instantiate(overlay_template.node(), parent_.get());
  copy.SetActive(true);
  Overlay* overlay = copy.GetComponent<Overlay>();
  if (overlay == nullptr) overlay = &copy.AddComponent<Overlay>();
  overlay->overlay_template = &overlay_template;
  overlay->InitResources();
  return overlay;
}

Overlay* OverlayList::NextOverlay(const Overlay& overlay_template) {
  // Outside a frame nothing is shown: the tools drew before the pool began.
  if (current_ < 0 || !parent_) return nullptr;
  // The cursor moves only after its slot is filled, so it is at most list_.size() and appending
  // one entry is enough.
  const size_t at = static_cast<size_t>(current_);
  if (at == list_.size()) {
    list_.emplace_back(Make(overlay_template));
  } else if (!list_[at] || list_[at]->overlay_template.get() != &overlay_template) {
    Remove(list_[at]);
    list_[at] = Make(overlay_template);
  }
  ++current_;
  return list_[at].get();
}

void OverlayList::Remove(const Ref<Overlay>& overlay) {
  if (Overlay* gone = overlay.get()) {
    // Hidden at once; the engine frees it at the end of the frame.
    gone->node().SetActive(false);
    gone->node().Destroy();
  }
}

void OverlayList::Done() {
  if (current_ >= 0) {
    // With five slots and a cursor of 3, slots 3 and 4 are destroyed and the list shrinks to
    // three.
    for (size_t i = static_cast<size_t>(current_); i < list_.size(); ++i) Remove(list_[i]);
    list_.resize(std::min(list_.size(), static_cast<size_t>(current_)));
  }
  current_ = -1;
}

void OverlayList::Destroy() {
  if (SceneNode* parent = parent_.get()) {
    parent->SetActive(false);
    parent->Destroy();
  }
  parent_ = Ref<SceneNode>();
  list_.clear();
  current_ = -1;
}

}  // namespace quillmar
