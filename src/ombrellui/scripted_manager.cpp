/*
 * Plays queued script frames through the engine's before-render callback. Each rendered frame
 * moves one script frame into `live`, poses the head and hand nodes from it, then has the library
 * update its controllers, which can read their state back from `live`. The same object also points
 * the library's clock at the engine's time for as long as it lives.
 */
#include "ombrellui/scripted_manager.h"

#include "engine/engine.h"
#include "ombrellui/controller.h"
#include "ombrellui/ombrell.h"
#include "ombrellui/timed.h"

namespace quillmar {

ScriptedVRManager::ScriptedVRManager(Engine& engine, ControllerScript script) : engine_(engine) {
  SceneNode& rig = engine.CreateNode("ScriptedRig");
  rig.KeepAcrossSceneLoads();
  head_transform = &rig.CreateChild("CenterEyeAnchor");
  camerarig_transform = &rig;
  hands_[0] = &rig.CreateChild("LeftHandAnchor");
  hands_[1] = &rig.CreateChild("RightHandAnchor");
  // The clock's source is shared by the whole process and refers to the engine, so the destructor
  // takes it back.
  Timed::SetRealtimeSource([&engine] { return engine.clock().unscaled_time(); });
  Queue(script);
  // A replay starts as its script does: the hands' models are known before
  // their looks are made.
  if (!queued_.empty()) live = queued_.front();
  // The first frame is only copied into `live` here, not popped, so the first rendered frame
  // applies it again and no input is lost.
  ApplyPoses();
}

ScriptedVRManager::~ScriptedVRManager() {
  if (before_render_id_ != 0) engine_.before_render().Remove(before_render_id_);
  Timed::SetRealtimeSource(nullptr);
}

void ScriptedVRManager::Queue(const ControllerScript& script) {
  queued_.insert(queued_.end(), script.frames.begin(), script.frames.end());
}

void ScriptedVRManager::InitializeControllers() {
  // An id of 0 means not registered, so a repeated call does not advance the script twice per
  // frame.
  if (before_render_id_ == 0) before_render_id_ = engine_.before_render().Add([this] { OnBeforeRender(); });
}

void ScriptedVRManager::OnBeforeRender() {
  if (!camerarig_transform) return;
  NextFrame();
  ApplyPoses();
  // The poses must be in place first, so that the controllers' update sees this frame's hands and
  // not the last one's.
  Ombrell::_OnNewPosesApplied();
  UpdateControllerComponentColors();
}

void ScriptedVRManager::NextFrame() {
  if (queued_.empty()) return;
  live = queued_.front();
  queued_.pop_front();
}

// The script's poses are in the rig's space, as a headset's are in its
// room: whoever moves the rig moves the player with it.
void ScriptedVRManager::ApplyPoses() {
  if (SceneNode* head = head_transform.get()) {
    head->set_local_position(live.head_position);
    head->set_local_rotation(live.head_rotation);
  }
  for (int i = 0; i < 2; ++i) {
    SceneNode* hand = hands_[i].get();
    if (!hand) continue;
    // The script gives the tip: the hand node sits where that tip lands.
    const ScriptedHand& scripted = live.hands[i];
    const Controller::HotspotPose tip = Controller::HotspotLocalPose(scripted.model, i);
    // Solves tip = hand * local tip for the hand. With no rotations, a local tip at z 0.1 and a
    // scripted z of 1.0 put the hand at 0.9, and the tip lands on 1.0 again.
    const Quat hand_rotation = scripted.rotation * glm::inverse(tip.rotation);
    hand->set_local_rotation(hand_rotation);
    hand->set_local_position(scripted.position - hand_rotation * tip.position);
  }
}

ControllerModel ScriptedVRManager::GetControllerModel(Controller& ctrl) {
  return live.hands[ctrl.index() == 0 ? 0 : 1].model;
}

bool ScriptedVRManager::GetControllerTransforms(SceneNode*& left_tr, SceneNode*& right_tr) {
  left_tr = hands_[0].get();
  right_tr = hands_[1].get();
  return left_tr && right_tr;
}

bool ScriptedVRManager::UpdateControllerState(Controller& ctrl, ControllerState& ctrl_state) {
  if (ctrl.index() != 0 && ctrl.index() != 1) return false;
  const ScriptedHand& hand = live.hands[ctrl.index()];
  // An untracked hand returns false and leaves `ctrl_state` as the caller passed it.
  if (!hand.tracked) return false;
  ctrl_state = hand.state;
  return true;
}

void ScriptedVRManager::HapticPulse(Controller& ctrl, int durationMicroSec) {
  haptic_pulses.emplace_back(ctrl.index(), durationMicroSec);
}

}  // namespace quillmar
