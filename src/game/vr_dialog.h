#pragma once

// A flat panel operated by the laser pointer: its controls (buttons,
// toggles, sliders, text fields, scroll views) get pointer events as if a
// mouse were aimed at the centre of the controller's view. It also takes
// keys from the panel keyboard into its current text field. Clicks and
// typed text go to the game's event log ("panel_clicked", "text_entered").

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "engine/ref.h"
#include "engine/scene_component.h"
#include "engine/ui/canvas.h"
#include "engine/ui/input_field.h"
#include "engine/ui/selectable.h"
#include "game/controllers_dialog.h"

namespace quillmar {

class VRDialog : public SceneComponent, public IControllerDialog {
 public:
  static constexpr float kScrollGain = 30;

  Ref<ui::InputField> current_input_field;
  ui::ColorBlock current_input_field_colors;

  float FindDistance(const Camera& camera, bool force) override;
  void Enter(ControllersDialog::Track& track) override;
  void Leave(ControllersDialog::Track& track) override;
  void Hover(ControllersDialog::Track& track, Controller& controller, const Camera& camera) override;
  void TriggerDown(ControllersDialog::Track& track, const Camera& camera) override;
  void TriggerUp(ControllersDialog::Track& track, const Camera& camera) override;

  // A key's text into the current text field: "\b" deletes the selection or
  // the character before the caret, others replace the selection. Without a
  // current field the panel's first field becomes current and takes the key
  // at the next frame; a panel without fields drops it.
  void SendKey(const std::string& key);

  // Makes `field` (none: no field) the one that takes keys.
  void SetCurrentInputField(ui::InputField* field);

 protected:
  void Start() override;
  void Update() override;
  void OnDisable() override;

 private:
  ui::Canvas* canvas() const { return node().GetComponent<ui::Canvas>(); }
  // The hit test at the pointer's screen point; true when a control was hit
  // and the ray meets the panel.
  bool UpdateCurrentPoint(ui::PointerEventData& data, bool allow_out_of_bounds);
  void MoveHover(ControllersDialog::Track& track, SceneNode* target);
  void TypeInto(ui::InputField& field, const std::string& key);

  // Work for the next frame; gone fields are skipped.
  Ref<SceneNode> pending_field_;
  std::deque<std::string> pending_keys_;
};

}  // namespace quillmar
