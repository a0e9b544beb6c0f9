#pragma once

// The controllers' look: the touchpad shows the icon the tools want (the
// scroll wheel only while scrolling), and an HTC Vive wand is recoloured
// with the game's own shader, its touchpad carrying that icon. Other models
// keep their own look. Installed once per process; runs before each
// rendered frame.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/ref.h"
#include "engine/render/material.h"
#include "engine/render/render_components.h"
#include "engine/render/shader.h"
#include "engine/render/texture.h"
#include "ombrellui/controller_types.h"
#include "tools/tool_base.h"
#include "world/game_templates.h"

namespace quillmar {

class Controller;
class Engine;

class CustomizeController {
 public:
  // The look's materials: the template table's "customizeController".
  using Look = ControllerLookTemplates;
  static constexpr std::string_view kMaskTexture = "mask_texture";
  static constexpr std::string_view kBackColor = "back_color";

  struct CtrlModel {
    ControllerModel controller_model = ControllerModel::NotReady;  // NotReady: look again
    Ref<SceneNode> tr_model, tr_body;
    Ref<MeshRendererComponent> rend_body;
    std::optional<ETouchpadHighlight> currently_tracking;
  };

  // The look's materials; the first scene loader sets them from the
  // template table.
  static Look& look();
  // The icon the tools want on a controller's touchpad.
  static std::function<ETouchpadHighlight(const Controller&)>& touchpad_icon();

  // Called by each scene loader when its scene starts.
  static void StartControllers(Engine& engine);
  static void SetControllersColor(Color color);
  static Color GetControllersColor();

  // One pass over the controllers (before each rendered frame).
  static void UpdateControllers();
  static std::vector<CtrlModel>& controllers_model();
  static const std::shared_ptr<Material>& viveCustomMaterial();

  static void ResetForTests();

 private:
  static void Customize(Controller& controller, CtrlModel& model);
};

}  // namespace quillmar
