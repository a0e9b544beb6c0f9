#pragma once

// Ghost objects that the tools place in the World's frame each frame: the
// ghost of the block a tool would place, the box around the cells it would
// change. They come from a pool that lives for one frame at a time: the
// overlays handed out in a frame stay, the others go at the frame's end,
// and an overlay asked for again with the same template at the same place
// in the sequence is only moved, never rebuilt.

#include <cstdint>
#include <vector>

#include "engine/ref.h"
#include "engine/render/mesh.h"
#include "engine/scene_component.h"
#include "engine/scene_node.h"
#include "grid/math.h"

namespace quillmar {

// On each ghost object, and on the templates they are made from.
class Overlay : public SceneComponent {
 public:
  Overlay() = default;
  Overlay(const Overlay&) = default;

  // The template this object was made from (none on a template).
  Ref<const Overlay> overlay_template;

  // Shown at 0.95 of its size, and no renderer of it receives shadows.
  void InitResources();
  // In the frame of the overlay list, which is the World's local frame.
  void SetPosition(Vec3 position, Quat rotation);
  void SetPositionScale(Vec3 position, Quat rotation, Vec3 scale);
};

class OverlayList {
 public:
  static constexpr float kGhostScale = 0.95f;

  OverlayList() = default;
  OverlayList(const OverlayList&) = delete;
  OverlayList& operator=(const OverlayList&) = delete;

  // "overlay list" under the World on display, made when missing (or when
  // the World it was under is being replaced); the frame starts.
  void BeginFrame();
  // The next overlay of this frame, made from `overlay_template`; none
  // outside a frame.
  Overlay* NextOverlay(const Overlay& overlay_template);
  // The overlays not handed out this frame go; the frame ends.
  void Done();
  // Destroys the node with every overlay.
  void Destroy();

  SceneNode* parent() const { return parent_.get(); }
  const std::vector<Ref<Overlay>>& list() const { return list_; }
  int32_t current() const { return current_; }

 private:
  Overlay* Make(const Overlay& overlay_template);
  static void Remove(const Ref<Overlay>& overlay);

  Ref<SceneNode> parent_;
  std::vector<Ref<Overlay>> list_;
  int32_t current_ = -1;
};

}  // namespace quillmar
