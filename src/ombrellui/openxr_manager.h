#pragma once

// The headset manager, on OpenXR. It keeps the name of the vendor-runtime
// manager because it serves the vendor's headsets, reached through the
// standard runtime interface.
//
// TryCreate goes as far as the machine allows: instance, system (the
// headset), the device-name rule, the action set and its bindings, and, when
// an OpenGL context is current, the session with its reference spaces and
// eye images. With no runtime it answers "no headset" quietly, so Ombrell
// falls back.
//
// Each engine frame, the manager waits for the runtime's frame and locates
// head, hands and eyes in the engine's before-render notification (unless
// the game's loop called BeginFrame first), then runs the controllers'
// update; the headset backend draws the eyes into the runtime's images and,
// at Present, the manager submits the frame. The backend given at creation
// must outlive the manager, and its OpenGL context stay current.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ombrellui/headset_backend.h"
#include "ombrellui/vr_manager.h"

namespace quillmar {

class CameraComponent;
class Engine;

class Ombrell_OculusVRManager : public OmbrellVRManager, private HeadsetEyeImages {
 public:
  enum class Outcome { Ready, NoRuntime, NoHeadset, UnsupportedDevice, Failed };
  struct Attempt {
    Outcome outcome = Outcome::Failed;
    std::string detail;  // the device name, or what failed
  };

  // The manager, or none with the reason in `attempt`. With `display`, the
  // eyes are drawn into the headset through it.
  static std::unique_ptr<Ombrell_OculusVRManager> TryCreate(Engine& engine, Attempt* attempt = nullptr,
                                                            HeadsetBackend* display = nullptr);
  ~Ombrell_OculusVRManager() override;

  // Headsets of the vendor name themselves "Oculus ..." or, the current
  // ones, "Meta ...".
  static bool IsSupportedDeviceName(std::string_view name);
  // The strength of a pulse: its requested length over 800 microseconds.
  static float HapticAmplitude(int durationMicroSec);
  static constexpr double kHapticSeconds = 0.02;
  // The first standalone headset of the vendor shows Rec. 2020 colours,
  // alone or linked to a PC; every other headset Rec. 709. The runtime
  // tells it by the display's native colour space, or by its name.
  enum class DisplayColorSpace { Rec2020, Rec709 };
  static DisplayColorSpace ColorSpaceFor(std::string_view system_name, bool native_quest_color_space);

  std::vector<Camera*> all_cameras() override;
  void InitializeControllers() override;
  ControllerModel GetControllerModel(Controller&) override { return ControllerModel::OculusTouch; }
  bool GetControllerTransforms(SceneNode*& left_tr, SceneNode*& right_tr) override;
  bool UpdateControllerState(Controller& ctrl, ControllerState& ctrl_state) override;
  void HapticPulse(Controller& ctrl, int durationMicroSec) override;
  Vec2 GetPlayAreaSize() override;
  std::optional<std::string> GetStartupErrorMessage() override { return std::nullopt; }
  // An OpenXR runtime draws no controllers into the program's picture: the
  // library's own model stands in for the runtime's, shown by default.
  void TrySetDefaultCtrlModelActive(Controller& ctrl, bool active) override;

  // Passthrough, where the runtime offers it: the room seen through the
  // headset's cameras under the scene, which shows it where the eye cameras
  // clear to transparent. True when it is on afterwards.
  bool SetPassthrough(bool on);
  bool passthrough_offered() const;
  bool passthrough_on() const;

  // The per-frame work of the session: Begin handles the runtime's events,
  // waits for its frame and locates head, hands and eyes; End submits the
  // frame (the headset backend calls it at Present). False once the runtime
  // asks the program to exit: the session is gone then.
  bool BeginFrame();
  void EndFrame();
  bool session_running() const;
  bool exit_requested() const;
  // The time between two of the headset's displayed frames, once it paces
  // them; the program's frame time while a session runs.
  std::optional<double> display_period_seconds() const;

  struct Runtime;

 private:
  explicit Ombrell_OculusVRManager(Engine& engine, std::unique_ptr<Runtime> runtime, HeadsetBackend* display);

  // The eye images, lent to the headset backend.
  int eye_count() const override;
  SurfaceSize eye_size(int eye) const override;
  bool AcquireEyeImages() override;
  void BindEyeFramebuffer(int eye) override;
  void SubmitEyeImages() override { EndFrame(); }

  void PlaceEyes();

  Engine& engine_;
  std::unique_ptr<Runtime> runtime_;
  HeadsetBackend* display_ = nullptr;
  Ref<SceneNode> hands_[2];
  Ref<SceneNode> eye_anchors_[2];
  Ref<SceneNode> default_models_[2];
  Ref<CameraComponent> cameras_[3];  // centre, left and right eye
  float eye_clear_alpha_[2] = {1, 1};
  CallbackId frame_id_ = 0;
  CallbackId before_render_id_ = 0;
};

// Ombrell's default choice: the headset when a runtime and a headset answer,
// else none (the caller falls back). Why not is logged in one line when a
// runtime and a headset answered, or always when the headset was `forced`;
// no runtime at all is answered quietly otherwise.
std::unique_ptr<OmbrellVRManager> TryHeadsetManager(Engine& engine, HeadsetBackend* display = nullptr,
                                                    bool forced = false);

}  // namespace quillmar
