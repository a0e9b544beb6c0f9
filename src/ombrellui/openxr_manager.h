#pragma once

// The headset manager, on OpenXR. It keeps the name of the vendor-runtime
// manager because it serves the vendor's headsets, reached through the
// standard runtime interface.
//
// TryCreate goes as far as the machine allows: instance, system (the
// headset), the device-name rule, the action set and its bindings, and, when
// an EGL context is current, the session with its reference spaces. With no
// runtime it answers "no headset" quietly, so Ombrell falls back.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ombrellui/vr_manager.h"

namespace quillmar {

class CameraComponent;
class Engine;

class Ombrell_OculusVRManager : public OmbrellVRManager {
 public:
  enum class Outcome { Ready, NoRuntime, NoHeadset, UnsupportedDevice, Failed };
  struct Attempt {
    Outcome outcome = Outcome::Failed;
    std::string detail;  // the device name, or what failed
  };

  // The manager, or none with the reason in `attempt`.
  static std::unique_ptr<Ombrell_OculusVRManager> TryCreate(Engine& engine, Attempt* attempt = nullptr);
  ~Ombrell_OculusVRManager() override;

  // Headsets of the vendor name themselves "Oculus ..." or, the current
  // ones, "Meta ...".
  static bool IsSupportedDeviceName(std::string_view name);
  // The strength of a pulse: its requested length over 800 microseconds.
  static float HapticAmplitude(int durationMicroSec);
  static constexpr double kHapticSeconds = 0.02;

  std::vector<Camera*> all_cameras() override;
  void InitializeControllers() override;
  ControllerModel GetControllerModel(Controller&) override { return ControllerModel::OculusTouch; }
  bool GetControllerTransforms(SceneNode*& left_tr, SceneNode*& right_tr) override;
  bool UpdateControllerState(Controller& ctrl, ControllerState& ctrl_state) override;
  void HapticPulse(Controller& ctrl, int durationMicroSec) override;
  Vec2 GetPlayAreaSize() override;
  std::optional<std::string> GetStartupErrorMessage() override { return std::nullopt; }

  // The per-frame work of the session, called by the game's loop around the
  // engine's frame: Begin waits for the runtime's frame, handles its events
  // and locates head and hands; End submits the frame. False once the
  // runtime asks the program to exit.
  bool BeginFrame();
  void EndFrame();

  struct Runtime;

 private:
  explicit Ombrell_OculusVRManager(Engine& engine, std::unique_ptr<Runtime> runtime);

  Engine& engine_;
  std::unique_ptr<Runtime> runtime_;
  Ref<SceneNode> hands_[2];
  Ref<CameraComponent> cameras_[3];  // centre, left and right eye
  CallbackId before_render_id_ = 0;
};

// Ombrell's default choice: the headset when a runtime and a headset answer,
// else none (the caller falls back).
std::unique_ptr<OmbrellVRManager> TryHeadsetManager(Engine& engine);

}  // namespace quillmar
