#pragma once

// The manager used when no supported headset answers: no cameras, no
// controllers, and a message for the player.

#include "ombrellui/vr_manager.h"

namespace quillmar {

class Engine;

class Ombrell_MissingManager : public OmbrellVRManager {
 public:
  static constexpr const char* kMessage =
      "No compatible VR headset detected.\n\nConnect it now and restart this program to try again.";

  explicit Ombrell_MissingManager(Engine& engine);

  std::vector<Camera*> all_cameras() override { return {}; }
  void InitializeControllers() override {}
  ControllerModel GetControllerModel(Controller&) override { return ControllerModel::NoVRFound; }
  bool GetControllerTransforms(SceneNode*& left_tr, SceneNode*& right_tr) override;
  bool UpdateControllerState(Controller&, ControllerState&) override;
  void HapticPulse(Controller&, int) override {}
  Vec2 GetPlayAreaSize() override { return {0, 0}; }
  std::optional<std::string> GetStartupErrorMessage() override { return std::string(kMessage); }
  void FadeToColor(Color, float) override {}
};

}  // namespace quillmar
