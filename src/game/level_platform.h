#pragma once

// One level of the picker: a platform on the band carrying the level's
// title, under its miniature in the preview World. The laser pointer
// hovers, presses and drags it: a press picks it, a sideways drag of more
// than 8 degrees scrolls the band with the pointer, and a release selects
// the level (and brings it to the middle unless the band was dragged).

#include <memory>

#include "engine/render/material.h"
#include "engine/render/render_components.h"
#include "engine/scene_component.h"
#include "game/controllers_dialog.h"
#include "grid/int3.h"
#include "levels/level.h"

namespace quillmar {

namespace ui {
class Label;
}
class LevelPlatformsBand;

class LevelPlatform : public SceneComponent, public IControllerDialog {
 public:
  enum class State { Inactive = 0, Hover = 1, Active = 2, Selected = 3 };

  static constexpr float kDragStartDegrees = 8;
  static constexpr double kPickEffectsPerSecond = 70;

  // Scene data (the template).
  MeshRendererComponent* meshRenderer = nullptr;
  ui::Label* titleText = nullptr;
  std::shared_ptr<const Material> platformMaterial, platformMaterialInProgress, platformMaterialSolved,
      platformHoverMaterial, platformActiveMaterial, platformSelectedMaterial;
  Color textColor{1, 1, 1, 1}, textHoverColor{1, 1, 1, 1}, textActiveColor{1, 1, 1, 1},
      textSelectedColor{1, 1, 1, 1};

  std::shared_ptr<LevelFile> level;
  Int3 model_center;         // the level's place in the preview World
  Vec3 local_null_position{0};  // the level's origin in the preview World's space
  Level::SolvedState solved_state = Level::SolvedState::NotStarted;
  State _current_color = State::Inactive;
  // False for a level whose blocks do not decode: no miniature, and it
  // cannot be opened.
  bool decodes = true;

  // The band of the picker on display, or none.
  static LevelPlatformsBand* band();

  // Shows `shown`: its title with the solved mark, the look of its state.
  void SetLevel(std::shared_ptr<LevelFile> shown);

  float FindDistance(const Camera& camera, bool force) override;
  // The first collider along the pointer, and its pointer target (or none).
  static float FindDistanceTarget(const Camera& camera, IControllerDialog*& out_target);
  void Enter(ControllersDialog::Track& track) override;
  void Leave(ControllersDialog::Track& track) override;
  void Hover(ControllersDialog::Track& track, Controller& controller, const Camera& camera) override;
  void TriggerDown(ControllersDialog::Track& track, const Camera& camera) override;
  void TriggerUp(ControllersDialog::Track& track, const Camera& camera) override;
  bool ScrollsItself() const override { return true; }
  // Touchpad or stick scrolling over a platform.
  static void HandleScroll(Vec2 scroll_delta);

  void SetColor(State state);
  // The plain look of the platform by its solved state, for a picture.
  void TemporarilyChangeMaterial();
  void RestoreChangedMaterial();

 private:
  void ShowLook(const std::shared_ptr<const Material>& material, Color text_color);
};

}  // namespace quillmar
