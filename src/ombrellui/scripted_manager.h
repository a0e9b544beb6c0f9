#pragma once

// A VR manager that replays a script of frames: each rendered frame takes
// the next frame of the script (the last one stays once the script is over),
// places the head and the hands, and runs the controllers' update. Tests and
// demos drive the real frame loop with it; the library's clock follows the
// engine's frame time, so a replay is the same every run.

#include <deque>
#include <utility>
#include <vector>

#include "engine/callback_list.h"
#include "ombrellui/controller_script.h"
#include "ombrellui/vr_manager.h"

namespace quillmar {

class Engine;

class ScriptedVRManager : public OmbrellVRManager {
 public:
  explicit ScriptedVRManager(Engine& engine, ControllerScript script = {});
  ~ScriptedVRManager() override;

  // Appends the frames of a script.
  void Queue(const ControllerScript& script);
  bool finished() const { return queued_.empty(); }
  // The frame applied in this frame; tests may change it between frames.
  ScriptFrame live;

  // Every haptic pulse asked for: controller index and length.
  std::vector<std::pair<int, int>> haptic_pulses;

  std::vector<Camera*> all_cameras() override { return {}; }
  void InitializeControllers() override;
  ControllerModel GetControllerModel(Controller& ctrl) override;
  bool GetControllerTransforms(SceneNode*& left_tr, SceneNode*& right_tr) override;
  bool UpdateControllerState(Controller& ctrl, ControllerState& ctrl_state) override;
  void HapticPulse(Controller& ctrl, int durationMicroSec) override;
  Vec2 GetPlayAreaSize() override { return {2, 2}; }
  std::optional<std::string> GetStartupErrorMessage() override { return std::nullopt; }

 protected:
  // Fills `live` for this frame: by default the next frame of the script.
  virtual void NextFrame();

 private:
  void OnBeforeRender();
  void ApplyPoses();

  Engine& engine_;
  std::deque<ScriptFrame> queued_;
  Ref<SceneNode> hands_[2];
  CallbackId before_render_id_ = 0;
};

}  // namespace quillmar
