#pragma once

// One entry of the tool box: a tool the hand can take (a ToolBase on the
// same node) or a command it runs (an IExecuteCmd), standing on the curved
// panel of the menu. Its name is its label and the key under which each
// hand remembers its choice.

#include <span>
#include <string>

#include "engine/ref.h"
#include "engine/scene_component.h"
#include "grid/math.h"
#include "tools/overlay.h"

namespace quillmar {

class Controller;
class ToolBase;

class GrayTool : public SceneComponent {
 public:
  GrayTool() = default;
  GrayTool(const GrayTool& other);

  // --- Scene data
  // The ghost of the entry's tool (none for commands); a block tool makes
  // its own (ToolBase::InitializeFromBlockType).
  Overlay* toolTemplate = nullptr;
  std::string toolName;
  Color textHintColor{0.1f, 0.1f, 0.12f, 0.85f};
  // Added to the entry's height where the pointer is matched, not drawn.
  float tweakVerticalPosition = 0;
  // The label higher and tilted.
  bool toolNameAlternatePosition = false;
  bool isCommand = false;
  // Chosen (at time 0) when nothing better is remembered.
  bool initiallySelected = false;
  // Played when the entry is taken; empty: "Select Command" or "Select Tool".
  std::string soundName;

  // --- Laid out by the tool box
  Vec3 tool_xyz{0};       // on the curved panel, plus the tweak: what the pointer is matched with
  Vec3 original_xyz{0};   // as laid out flat in the scene data
  Quat original_rotation = kIdentityQuat;  // the local turn in the scene data, before the bend
  float original_size = 0;  // local scale the first time the menu grows it; 0 until then

  bool HasCommand() const { return isCommand; }
  // The entry's command; an entry without one logs an error.
  void ExecuteCmd(Controller& ctrl);
  void HoverCmd(Controller& ctrl);
  bool ShowTool();
  bool ToolDisabled();
  // The menu opens: shown when ShowTool (its hover reset), else hidden.
  void ToolBoxActivate();
  void ToolBoxDeactivate();
  bool ToolBoxIsActive() const;
  // The highlighted entry of a tool hides: the controller shows its ghost.
  void EnsureSelected();
  ToolBase* Tool() const;
  // Every entry without a ghost template greyed out, but `selected`.
  static void UpdateMaterialColorOnTopLevelTools(std::span<const Ref<GrayTool>> all, const GrayTool* selected);
  // A see-through copy of the ghost template, made on first use.
  Overlay* GetToolTemplateFade();

 protected:
  void OnDestroy() override;

 private:
  Ref<Overlay> tool_template_fade_;
};

}  // namespace quillmar
