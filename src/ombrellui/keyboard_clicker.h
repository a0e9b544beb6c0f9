#pragma once

// KeyboardClicker: the library's VR keyboard, a panel of key buttons typed
// on by touching a key with a controller's tip and touching the touchpad
// (the face buttons of a thumbstick controller). A touch shows the key's
// character as a preview; moving to another key or lifting the finger
// confirms it; a firm press on the same key types the shifted character
// instead. Touching the panel away from the keys is the shift key. Keys
// are sent as events with a state that tells preview, confirmation and the
// special keys apart. Both hands may type at once; the one unconfirmed
// preview belongs to the hand that made it, and leaving the keyboard
// confirms it.
//
// Keys are the buttons of the panel named "S<scan code>" (the US layout's
// characters; Esc 1, Backspace 14, Tab 15, Enter 28 and AltGr 56 show their
// label), "X<c><scan code>" (Tab or Enter sending c) or "K-<normal><shifted>".
// The panel is drawn in the world (Ombrell::world_panels) on its node's layer.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <tsl/ordered_map.h>

#include "engine/component_types.h"
#include "engine/ref.h"
#include "engine/scene_component.h"
#include "engine/ui/ui_event.h"
#include "grid/math.h"
#include "ombrellui/timed.h"

namespace quillmar {

class Controller;
namespace ui {
class Button;
class Canvas;
class Label;
class UiImage;
}  // namespace ui

class KeyboardClicker : public SceneComponent {
 public:
  enum class EKeyState {
    Preview = 0,  // the text replaces the current preview
    Confirm = 1,  // the preview becomes final
    Special_Backspace = 2,
    Special_Tab = 3,
    Special_Enter = 4,
    Special_Esc = 5,
  };
  using KeyboardTypingEvent = ui::UiEvent<EKeyState, const std::string&>;

  static constexpr int SCAN_UNKNOWN = -1;
  static constexpr int SCAN_ESC = 1;
  static constexpr int SCAN_BACKSPACE = 14;
  static constexpr int SCAN_TAB = 15;
  static constexpr int SCAN_ENTER = 28;
  static constexpr int SCAN_BACKSLASH = 43;
  static constexpr int SCAN_ALTGR = 56;
  static constexpr int SCAN_SPACE = 57;
  static constexpr int SCAN_EXTRA = 86;
  // Canvas units beside the tip, diagonally, that must be free of keys for
  // a touch to be the shift key.
  static constexpr float kShiftClearance = 9;

  struct KeyInfo {
    static constexpr float TOTAL_KEY_TIME = 0.3f;  // seconds of a key's blink

    int32_t scan_code = SCAN_UNKNOWN;
    std::string scan_code_extra;  // what Tab and Enter send
    std::string current_text;
    std::array<std::string, 3> texts;  // normal, shifted, AltGr
    Ref<ui::UiImage> image;
    Ref<ui::Label> text;
    Timed::Time blink_end = Timed::Time::NegativeInfinity;
    bool blinking = false;
  };
  struct Local {
    Ref<Controller> ctrl;
    int32_t touchpad_down = 0;  // 0 up, 1 touched, 2 pressed
    ui::Button* just_touched = nullptr;
    bool shift_outside = false;
  };

  KeyboardClicker() = default;
  KeyboardClicker(const KeyboardClicker& other);

  // --- Fields
  KeyboardTypingEvent onKeyboardTyping;
  bool enableTabKey = true;
  bool enableEnterKey = true;
  bool enableEscKey = false;
  bool reactToTriggerToo = false;
  float controllerPriority = 200;
  tsl::ordered_map<ui::Button*, KeyInfo> key_infos;
  std::vector<Local> locals;
  int32_t is_active = 0;     // bit 1: a controller is inside; bit 0: keys still change
  int32_t keys_displayed = 0;  // 0 normal characters, 1 shifted
  ui::Button* shifting_single_key = nullptr;
  std::optional<std::string> unconfirmed_key;
  Ref<Controller> unconfirmed_key_local;

  // The key under a point of the world, shifted by (dx, dy) canvas units
  // in the panel's plane; none away from every key.
  ui::Button* FindKey(Vec3 position, float dx, float dy);
  const KeyInfo* InfoOf(const std::string& node_name) const;
  bool keys_built() const { return keys_built_; }

 protected:
  void Start() override;
  void Update() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  void BuildKeys();
  void RegisterTracker();
  void OnEnter(Controller& controller);
  void OnLeave(Controller& controller);
  void OnControllersUpdate(std::span<Controller* const> controllers);
  void UpdateLocal(Local& local);
  bool Touched(const Controller& controller) const;
  bool Pressed(const Controller& controller) const;
  bool Holds(const Local& local) const;
  void KeyTouch(Local& local, ui::Button* key, bool shift);
  void KeyShiftingPress(Local& local, ui::Button* key);
  void SpecialKey(EKeyState state, const std::string& key);
  void ConfirmKey();
  void Send(EKeyState state, const std::string& key);
  void SetBlink(KeyInfo& key, float white_fraction);
  void ShowText(ui::Button* key, KeyInfo& info, const std::string& text);
  void ApplyShiftDisplay();
  bool UpdateKeyLooks();
  static bool IsSpecial(int scan_code);
  ui::Canvas* canvas() const;

  bool keys_built_ = false;
};

void RegisterKeyboard(ComponentTypes& types);

}  // namespace quillmar
