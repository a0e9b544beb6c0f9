#pragma once

// The VR manager: what differs per runtime (cameras, hand nodes, raw button
// state, haptics, play area, start-up error). Ombrell picks one at first use.

#include <array>
#include <deque>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/ref.h"
#include "engine/scene_node.h"
#include "grid/math.h"
#include "ombrellui/controller_types.h"
#include "ombrellui/screen_fade.h"

namespace quillmar {

class Camera;
class Controller;
class MeshRendererComponent;
class Texture;

// The colour table of a controller model: 16 slots of 8-bit RGBA, uploaded as
// a 4 x 4 texture to the model's renderer that reads "_Components".
class ComponentColors {
 public:
  using Texel = std::array<uint8_t, 4>;

  std::vector<Texel> cols;  // empty until the first colour is set
  bool modified = false;
  Ref<MeshRendererComponent> rend;
  std::shared_ptr<Texture> texture;

  void SetComponentColor(int component, Color color);
  // Finds the renderer on first use and, when the table changed, gives it the
  // table.
  void ApplyTo(Controller& ctrl);
};

class OmbrellVRManager {
 public:
  using ControllerState = quillmar::ControllerState;

  virtual ~OmbrellVRManager();

  std::deque<ControllerState> ctrl_states;  // a deque: controllers keep pointers to their slot
  Ref<SceneNode> head_transform;
  Ref<SceneNode> camerarig_transform;
  std::deque<ComponentColors> component_colors;
  std::unique_ptr<ManualScreenFade> manual_screen_fade;

  virtual std::vector<Camera*> all_cameras() = 0;
  virtual Color default_controller_color() const { return {0, 0, 0, 1}; }
  virtual void InitializeControllers() = 0;
  virtual ControllerModel GetControllerModel(Controller& ctrl) = 0;
  virtual bool GetControllerTransforms(SceneNode*& left_tr, SceneNode*& right_tr) = 0;
  // False when the controller cannot be read.
  virtual bool UpdateControllerState(Controller& ctrl, ControllerState& ctrl_state) = 0;
  virtual void HapticPulse(Controller& ctrl, int durationMicroSec) = 0;
  // Width and depth in metres; (0, 0) when the runtime gives none.
  virtual Vec2 GetPlayAreaSize() = 0;
  virtual std::optional<std::string> GetStartupErrorMessage() = 0;
  virtual void TrySetDefaultCtrlModelActive(Controller&, bool) {}
  virtual void FadeToColor(Color screen_color, float time);

  ControllerState& NewControllerState(Controller& ctrl);
  // Layers 29 and 30 hold the library's off-screen dialog rendering.
  void FixCameraCullingMask();
  void UpdateControllerComponentColors();
  void SetComponentColor(Controller& ctrl, int component, Color color);
};

}  // namespace quillmar
