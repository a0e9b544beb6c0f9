#pragma once

// The base of every control: whether it can be used, its look states
// (normal, highlighted under the pointer, pressed, selected, disabled) shown
// as colours multiplied into its target graphic, faded over
// `fade_duration` seconds of real time.

#include "engine/ui/events.h"
#include "engine/ui/graphic.h"

namespace quillmar::ui {

struct ColorBlock {
  Color normal_color{1, 1, 1, 1};
  Color highlighted_color{0.96f, 0.96f, 0.96f, 1};
  Color pressed_color{0.78f, 0.78f, 0.78f, 1};
  Color selected_color{0.96f, 0.96f, 0.96f, 1};
  Color disabled_color{0.78f, 0.78f, 0.78f, 0.5f};
  float color_multiplier = 1;
  float fade_duration = 0.1f;
};

enum class SelectionState { Normal, Highlighted, Pressed, Selected, Disabled };

class Selectable : public SceneComponent, public UiEventHandler {
 public:
  bool interactable = true;
  ColorBlock colors;
  Graphic* target_graphic = nullptr;

  // Disabled before pressed before selected before highlighted.
  SelectionState state() const;
  bool IsInteractable() const { return interactable; }
  void SetInteractable(bool value);
  // Shows the colours of the current state at once, or fading; call after
  // changing `colors` or `interactable` by hand.
  void RefreshLook(bool instant = false);

  bool pointer_inside() const { return pointer_inside_; }
  bool pointer_down() const { return pointer_down_; }
  bool has_selection() const { return has_selection_; }
  // Its look is still fading to the colours of its state.
  bool fading() const { return fading_; }

  bool HandlesUiEvent(UiEventKind kind) const override;
  void OnUiEvent(UiEventKind kind, PointerEventData& data) override;

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;
  Color TargetColor() const;
  double Now() const;

 private:
  bool pointer_inside_ = false;
  bool pointer_down_ = false;
  bool has_selection_ = false;
  Color fade_from_{1, 1, 1, 1};
  Color fade_to_{1, 1, 1, 1};
  double fade_start_ = 0;
  bool fading_ = false;
};

}  // namespace quillmar::ui
