// The pointer of every controller over the game's panels, once per frame.

#include "game/controllers_dialog.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "engine/render/mesh_builders.h"
#include "engine/render/renderer.h"
#include "game/vr_dialog.h"
#include "ombrellui/controller.h"
#include "ombrellui/ombrell.h"

namespace quillmar {
namespace {

// The cast gives null for a null component as well as for one that is no target; FindTarget counts
// on that when a collider has no owner.
IControllerDialog* TargetOf(SceneComponent* component) { return dynamic_cast<IControllerDialog*>(component); }

// The pointer target on a collider's node, if any.
SceneComponent* ColliderTarget(const CollisionShape& shape) {
  for (SceneComponent* component : shape.node().GetComponents<SceneComponent>()) {
    if (TargetOf(component) && component->active_and_enabled()) return component;
  }
  return nullptr;
}

}  // namespace

ControllersDialog::Target* ControllersDialog::Track::hover_target() const {
  SceneComponent* component = hover.get();
  // A component in the middle of being destroyed counts as gone, so it gets no more events.
  return component && !component->being_destroyed() ? TargetOf(component) : nullptr;
}

ControllersDialog* ControllersDialog::Find() {
  if (!Ombrell::has_engine()) return nullptr;
  // One that has just gone with its panels is no longer the scene's.
  for (ControllersDialog* found : Ombrell::engine().FindComponentsOfType<ControllersDialog>()) {
    if (!found->being_destroyed()) return found;
  }
  return nullptr;
}

void ControllersDialog::OnCreate() {
  lineMesh = std::make_shared<Mesh>(MakeLineSegments({Vec3(0, 0, 0), Vec3(0, 0, 1)}, {0, 1}));
  Ref<ControllersDialog> self(this);
  // Both callbacks hold a Ref and look it up on each call, so a call that comes after this
  // component has gone does nothing.
  Controller::GlobalTracker(*this).onControllersUpdate.Add([self](std::span<Controller* const> controllers) {
    if (ControllersDialog* dialog = self.get()) dialog->UpdatePointers(controllers);
  });
  renderer_ = Ombrell::renderer();
  if (renderer_) {
    before_cull_id_ = renderer_->before_cull().Add([self](Camera& camera) {
      if (ControllersDialog* dialog = self.get()) dialog->DrawLasers(camera);
    });
  }
}

void ControllersDialog::OnDestroy() {
  // The renderer may live on after this component, so the callback is taken back by its id. With
  // renderer_ null, DrawLasers returns at once.
  if (renderer_) renderer_->before_cull().Remove(before_cull_id_);
  renderer_ = nullptr;
}

void ControllersDialog::ComeWith(SceneNode& panel) {
  for (const Ref<SceneNode>& known : came_with_) {
    if (known.get() == &panel) return;
  }
  came_with_.emplace_back(&panel);
}

void ControllersDialog::Update() {
  // An empty list here means that the pointer came with no panel, so it is left alone. A list that
  // becomes empty below means its last panel has gone.
  if (came_with_.empty()) return;
  std::erase_if(came_with_, [](const Ref<SceneNode>& panel) { return !panel || panel->being_destroyed(); });
  if (came_with_.empty()) {
    lasers_.clear();
    node().Destroy();
  }
}

void ControllersDialog::UpdatePointers(std::span<Controller* const> tracking) {
  lasers_.clear();
  if (being_destroyed()) return;  // gone with its panels: no laser
  // Every track exists before any is handed out, so the spans stay valid.
  // Those not tracking are not in `tracking`, yet they must let go.
  const std::span<Controller* const> all = Controller::GetControllers();
  for (Controller* controller : all) controller->GetAdditionalData(tracks);
  const float frame_seconds = engine().clock().delta_time();
  const double now = engine().clock().time();
  for (Controller* controller : all) {
    Track& track = controller->GetAdditionalData(tracks);
    track.all_tracks = std::span<Track>(tracks);
    const bool pointing = std::find(tracking.begin(), tracking.end(), controller) != tracking.end();
    UpdatePointer(*controller, track, pointing, frame_seconds, now);
  }
}

void ControllersDialog::LeaveTarget(Track& track, Target* target, const Camera& camera) {
  // A held press is ended first, so the target gets TriggerUp before Leave. The track is cleared
  // even when `target` is null.
  if (track.trigger_down) {
    track.trigger_down = false;
    if (target) target->TriggerUp(track, camera);
  }
  if (target) target->Leave(track);
  track.hover = Ref<SceneComponent>();
}

void ControllersDialog::FindTarget(Controller& controller, Track& track, Target*& target,
                                   Ref<SceneComponent>& component, float& distance) {
  constexpr float kNone = std::numeric_limits<float>::infinity();
  target = nullptr;
  component = Ref<SceneComponent>();
  distance = kNone;
  // While the trigger is held, the target keeps the pointer even when the laser slides off it, so
  // a drag can't jump to another panel. The forced distance is capped: infinity gives a laser 100
  // long.
  if (track.trigger_down && track.hover_target()) {
    component = track.hover;
    target = track.hover_target();
    distance = std::min(target->FindDistance(camera_, true), kForcedDistanceCap);
    return;
  }
  for (VRDialog* panel : engine().FindComponentsOfType<VRDialog>()) {
    if (!panel->active_and_enabled()) continue;
    const float d = panel->FindDistance(camera_, false);
    if (d < distance) {
      distance = d;
      target = panel;
      component = Ref<SceneComponent>(panel);
    }
  }
  // Any collider nearer than the panel blocks it, target or not.
  const float reach = std::isinf(distance) ? 1e9f : distance;
  if (auto hit = engine().physics().Raycast(controller.position(), controller.forward(), reach)) {
    if (hit->distance < distance) {
      SceneComponent* owner = ColliderTarget(*hit->shape);
      component = owner ? Ref<SceneComponent>(owner) : Ref<SceneComponent>();
      target = TargetOf(owner);
      // A panel at 2.0 behind a plain wall at 1.5 leaves no target: the distance turns infinite,
      // and UpdatePointer then draws the miss laser at defaultDistance. A target at 1.5 would win
      // over the panel.
      distance = owner ? hit->distance : kNone;
    }
  }
}

void ControllersDialog::UpdatePointer(Controller& controller, Track& track, bool pointing, float frame_seconds,
                                      double now) {
  // One camera serves the controllers in turn, so it must take this hand's pose before FindTarget
  // or an event uses it.
  camera_.position = controller.position();
  camera_.rotation = controller.rotation();

  // A target destroyed under the pointer (a panel that closed itself, a
  // scene load) is simply gone: no events to it, and no press held on it.
  if (!track.hover_target()) {
    track.hover = Ref<SceneComponent>();
    track.trigger_down = false;
    track.current_pressed = Ref<SceneNode>();
  }
  // An untracked hand does not point.
  if (!pointing || !controller.isReady()) {
    if (track.hover) LeaveTarget(track, track.hover_target(), camera_);
    track.touch_pad_scroll.reset();
    track.scroll_delta = Vec2(0, 0);
    return;
  }

  Target* target = nullptr;
  Ref<SceneComponent> component;
  float distance = 0;
  FindTarget(controller, track, target, component, distance);

  // Leave goes to the old target before Enter goes to the new one. No press can be carried across,
  // as a held trigger keeps the old target.
  if (component.get() != track.hover.get()) {
    if (track.hover) LeaveTarget(track, track.hover_target(), camera_);
    track.hover = component;
    if (target) {
      target->Enter(track);
      controller.HapticPulse(kEnterHapticStrength);
    }
  }

  std::shared_ptr<const Material> material = lineMissMaterial;
  if (target) {
    const bool pressed = controller.triggerPressed() || controller.touchpadPressed();
    // Only a change is reported, so a press held for ten frames gives one TriggerDown. With no
    // target the flag stays false, so a button already held when the laser reaches a target counts
    // as a press there.
    if (pressed != track.trigger_down) {
      track.trigger_down = pressed;
      if (pressed) target->TriggerDown(track, camera_);
      else target->TriggerUp(track, camera_);
    }
  }
  // The touchpad is read once a frame: the panel and the band share it.
  track.scroll_delta = Vec2(0, 0);
  if (track.trigger_down) {
    // A press drops the stroke, so nothing coasts on after the release; the next frame without a
    // press starts again from WaitTouch.
    track.touch_pad_scroll.reset();
  } else {
    if (!track.touch_pad_scroll) track.touch_pad_scroll.emplace();
    track.scroll_delta = track.touch_pad_scroll->Handle(TouchpadReading::Of(controller), now, frame_seconds);
  }
  // A target may close itself in any of its events.
  target = track.hover_target();
  if (target) {
    target->Hover(track, controller, camera_);
    material = lineMaterial;
  } else {
    distance = defaultDistance;
  }
  if (!target || !target->ScrollsItself()) {
    if (track.scroll_delta.x != 0 && band && band->scroll_by &&
        !(band->scrolling_by_itself && band->scrolling_by_itself())) {
      // With a stroke of 0.5 and a frame of 0.02 s the band gets 0.5 * 0.02 * -20 = -0.2.
      band->scroll_by(track.scroll_delta.x * frame_seconds * kBandScrollFactor);
    }
  }

  if (!std::isfinite(distance)) distance = defaultDistance;
  // The mesh is a line from the origin to (0, 0, 1). It is scaled first, then turned and moved, so
  // its far end lies at the distance found: 2.5 gives a local end of (0, 0, 2.5).
  const Mat4 placed = glm::translate(Mat4(1), controller.position()) * glm::mat4_cast(controller.rotation()) *
                      glm::scale(Mat4(1), Vec3(distance));
  if (material) lasers_.push_back({placed, material});
}

void ControllersDialog::DrawLasers(Camera& camera) {
  if (!renderer_ || !lineMesh) return;
  for (const Laser& laser : lasers_) renderer_->DrawMesh(camera, *lineMesh, 0, *laser.material, laser.matrix, 0);
}

}  // namespace quillmar
