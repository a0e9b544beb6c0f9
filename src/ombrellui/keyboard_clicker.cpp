/*
 * Turns the named buttons below its node into a keyboard that controllers type on by touching and
 * pressing. Start builds the key table and then registers with the hover tracker, whose updates
 * run a small state machine for each hand inside. A touch sends a Preview of the character, and
 * releasing, sliding off or pressing sends its Confirm; special keys are sent at once. A single
 * pending preview is shared by all hands, so it is confirmed before another takes its place.
 * Update only animates key colours, and idles when no hand is inside and no key is fading.
 */
#include "ombrellui/keyboard_clicker.h"

#include <algorithm>
#include <charconv>

#include "engine/engine.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/label.h"
#include "engine/ui/ui_image.h"
#include "engine/ui/ui_painter.h"
#include "engine/ui/utf8.h"
#include "ombrellui/controller.h"
#include "ombrellui/keyboard_layout.h"
#include "ombrellui/ombrell.h"

namespace quillmar {
namespace {

// The first and second face bits mean the touchpad press and the menu button on most controllers;
// on an OculusTouch, Touched and Pressed read them as its two face buttons.
constexpr uint32_t kTrigger = ButtonBit(EControllerButton::Trigger);
constexpr uint32_t kFirstFace = ButtonBit(EControllerButton::Touchpad);
constexpr uint32_t kSecondFace = ButtonBit(EControllerButton::Menu);
constexpr uint32_t kTouched = ButtonBit(EControllerButton::TouchpadTouched);

std::optional<int> ParseScanCode(std::string_view digits) {
  int code = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), code);
  // The digits must fill the whole text: "28" gives 28, while "28a" and an empty text give
  // nothing, and BuildKeys leaves such a button alone.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return code;
}

ui::Label* LabelOf(ui::Button& button) {
  for (ui::Label* label : button.node().GetComponentsInChildren<ui::Label>(true)) return label;
  return nullptr;
}

ui::UiImage* ImageOf(ui::Button& button) {
  // The graphic the button itself tints is preferred; the image on its own node is the fallback,
  // and the result may be null.
  if (auto* image = dynamic_cast<ui::UiImage*>(button.target_graphic)) return image;
  return button.node().GetComponent<ui::UiImage>();
}

}  // namespace

// Only the settings are copied. The key table points at the other keyboard's buttons, so the copy
// builds its own in Start.
KeyboardClicker::KeyboardClicker(const KeyboardClicker& other)
    : SceneComponent(other),
      enableTabKey(other.enableTabKey),
      enableEnterKey(other.enableEnterKey),
      enableEscKey(other.enableEscKey),
      reactToTriggerToo(other.reactToTriggerToo),
      controllerPriority(other.controllerPriority) {}

bool KeyboardClicker::IsSpecial(int scan_code) {
  return scan_code == SCAN_ESC || scan_code == SCAN_BACKSPACE || scan_code == SCAN_TAB ||
         scan_code == SCAN_ENTER || scan_code == SCAN_ALTGR;
}

ui::Canvas* KeyboardClicker::canvas() const { return node().GetComponentInParent<ui::Canvas>(); }

const KeyboardClicker::KeyInfo* KeyboardClicker::InfoOf(const std::string& node_name) const {
  for (const auto& [button, info] : key_infos) {
    if (button->node().name() == node_name) return &info;
  }
  return nullptr;
}

void KeyboardClicker::Start() {
  // The keys come first, because the tracker's handlers look buttons up in the table built here.
  BuildKeys();
  RegisterTracker();
  if (ui::Canvas* panel = canvas()) {
    if (ui::WorldPanels* panels = Ombrell::world_panels()) panels->Add(*panel);
  }
}

void KeyboardClicker::BuildKeys() {
  std::vector<ui::Button*> dropped;
  for (ui::Button* button : node().GetComponentsInChildren<ui::Button>(true)) {
    std::string name = button->node().name();
    KeyInfo info;
    // An X name carries one extra character before the scan code: "Xa30" gives the extra "a" and
    // continues as "S30".
    if (name.size() > 2 && name[0] == 'X') {
      info.scan_code_extra = name.substr(1, 1);
      name = "S" + name.substr(2);
    }
    ui::Label* label = LabelOf(*button);
    const std::string label_text = label ? label->text : std::string();
    if (name.size() > 1 && name[0] == 'S') {
      const std::optional<int> code = ParseScanCode(std::string_view(name).substr(1));
      if (!code) continue;
      info.scan_code = *code;
      if ((*code == SCAN_ESC && !enableEscKey) || (*code == SCAN_TAB && !enableTabKey) ||
          (*code == SCAN_ENTER && !enableEnterKey)) {
        // Unwanted buttons are collected and destroyed after the loops, so no node disappears
        // while the buttons are still being visited.
        dropped.push_back(button);
        continue;
      }
      if (IsSpecial(*code)) {
        // The three texts are the plain, shifted and AltGr ones. A special key keeps its label
        // from the scene in place of layout characters.
        info.texts = {label_text, label_text, *code == SCAN_ENTER ? std::string() : label_text};
      } else if (*code == SCAN_SPACE) {
        info.texts = {" ", " ", " "};
      } else {
        info.texts = {GetCharsFromKeys(*code, false, false), GetCharsFromKeys(*code, true, false),
                      GetCharsFromKeys(*code, false, true)};
        const bool same_as_backslash =
            *code == SCAN_EXTRA && info.texts == std::array<std::string, 3>{GetCharsFromKeys(SCAN_BACKSLASH, false, false),
                                                                             GetCharsFromKeys(SCAN_BACKSLASH, true, false),
                                                                             GetCharsFromKeys(SCAN_BACKSLASH, false, true)};
        // A key that types nothing unshifted is removed, and so is the extra key when the layout
        // gives it the same three texts as the backslash key, which would show that key twice.
        if (info.texts[0].empty() || same_as_backslash) {
          dropped.push_back(button);
          continue;
        }
      }
    } else if (name.size() > 2 && name.rfind("K-", 0) == 0 && ui::DecodeUtf8(name.substr(2)).size() == 2) {
      // The two characters after "K-" are the plain and the shifted text, counted as code points,
      // not bytes: "K-;:" types ";" and, shifted, ":".
      const std::u32string chars = ui::DecodeUtf8(name.substr(2));
      info.scan_code = SCAN_UNKNOWN;
      info.texts = {ui::EncodeUtf8(chars.substr(0, 1)), ui::EncodeUtf8(chars.substr(1, 1)), ""};
    } else {
      continue;  // not a key
    }
    // The extra character is the text sent along with Tab and Enter, so an X name can replace
    // these defaults.
    if (info.scan_code == SCAN_TAB && info.scan_code_extra.empty()) info.scan_code_extra = "\t";
    if (info.scan_code == SCAN_ENTER && info.scan_code_extra.empty()) info.scan_code_extra = "\n";
    info.current_text = info.texts[0];
    info.image = ImageOf(*button);
    info.text = label;
    if (label) label->text = info.current_text;
    key_infos.emplace(button, std::move(info));
  }
  // AltGr is kept only when a key that types characters has AltGr text:
  // the special keys show their label with it, the space bar a space.
  bool any_altgr = false;
  ui::Button* altgr = nullptr;
  for (const auto& [button, info] : key_infos) {
    if (info.scan_code == SCAN_ALTGR) altgr = button;
    if (!IsSpecial(info.scan_code) && info.scan_code != SCAN_SPACE && !info.texts[2].empty()) any_altgr = true;
  }
  if (altgr && !any_altgr) {
    // The entry is erased before the node is destroyed, since key_infos is keyed by the button's
    // address.
    key_infos.erase(altgr);
    dropped.push_back(altgr);
  }
  for (ui::Button* button : dropped) {
    button->node().SetActive(false);
    button->node().Destroy();
  }
  keys_built_ = true;
  UpdateKeyLooks();
}

void KeyboardClicker::RegisterTracker() {
  // The handlers hold a Ref, so a tracker event that comes after the keyboard is destroyed does
  // nothing.
  ControllerTracker& tracker = Controller::HoverTracker(*this);
  tracker.SetPriorityFromDistance(controllerPriority);
  tracker.set_isConcurrent(true);
  Ref<KeyboardClicker> self(this);
  tracker.onEnter.Add([self](Controller& c) {
    if (KeyboardClicker* keyboard = self.get()) keyboard->OnEnter(c);
  });
  tracker.onLeave.Add([self](Controller& c) {
    if (KeyboardClicker* keyboard = self.get()) keyboard->OnLeave(c);
  });
  tracker.onControllersUpdate.Add([self](std::span<Controller* const> controllers) {
    if (KeyboardClicker* keyboard = self.get()) keyboard->OnControllersUpdate(controllers);
  });
  // While a hand is in the keyboard no other tracker gets these.
  auto nothing = [](Controller&) {};
  tracker.onTouchDown.Add(nothing);
  tracker.onTouchPressDown.Add(nothing);
  bool touch_controllers = false;
  for (Controller* controller : Ombrell::GetControllers()) {
    touch_controllers = touch_controllers || controller->controllerModel() == ControllerModel::OculusTouch;
  }
  // Pressed reads the menu button of these controllers as the typing press, so its click is
  // claimed too.
  if (touch_controllers) tracker.onMenuClick.Add(nothing);
  if (reactToTriggerToo) tracker.onTriggerDown.Add(nothing);
}

// A touch is the light stage that starts a preview: either face button on an OculusTouch, a finger
// on the touchpad otherwise, and the trigger on both if enabled.
bool KeyboardClicker::Touched(const Controller& controller) const {
  const uint32_t held = controller.bitmask_buttons;
  if (reactToTriggerToo && (held & kTrigger) != 0) return true;
  if (controller.controllerModel() == ControllerModel::OculusTouch) return (held & (kFirstFace | kSecondFace)) != 0;
  return (held & kTouched) != 0;
}

// A press is the strong stage: the second face button on an OculusTouch, or the first together
// with the trigger if enabled; the touchpad click otherwise. The trigger alone never gets beyond a
// touch.
bool KeyboardClicker::Pressed(const Controller& controller) const {
  const uint32_t held = controller.bitmask_buttons;
  if (controller.controllerModel() == ControllerModel::OculusTouch) {
    return (held & kSecondFace) != 0 || (reactToTriggerToo && (held & kFirstFace) != 0 && (held & kTrigger) != 0);
  }
  return (held & kFirstFace) != 0;
}

// Tells whether the pending preview came from this hand, so that one hand's release or slide
// doesn't confirm the other's character.
bool KeyboardClicker::Holds(const Local& local) const {
  return unconfirmed_key && unconfirmed_key_local.get() == local.ctrl.get();
}

ui::Button* KeyboardClicker::FindKey(Vec3 position, float dx, float dy) {
  ui::Canvas* panel = canvas();
  if (!panel) return nullptr;
  // The tip seen straight along the panel's axis, as a camera in front of
  // it would see it.
  const Vec3 local = panel->node().InverseTransformPoint(position);
  // The depth local.z is dropped, so a tip in front of or behind a key still finds it. The offsets
  // dx and dy are in canvas units.
  const Vec2 point(local.x + dx, local.y + dy);
  const ui::RaycastResult best = ui::BestRaycastResult(panel->Raycast(panel->CanvasToScreen(point)));
  SceneNode* hit = best.node.get();
  auto* button = hit ? hit->GetComponentInParent<ui::Button>() : nullptr;
  // A button that isn't in the key table, such as one BuildKeys skipped, counts as no key.
  return button && key_infos.contains(button) ? button : nullptr;
}

void KeyboardClicker::OnEnter(Controller& controller) {
  auto known = std::find_if(locals.begin(), locals.end(), [&](const Local& l) { return l.ctrl.get() == &controller; });
  if (known == locals.end()) {
    Local local;
    local.ctrl = &controller;
    // A button held on the way in types nothing until pressed again.
    local.touchpad_down = Pressed(controller) ? 2 : Touched(controller) ? 1 : 0;
    locals.push_back(local);
  }
  controller.SetPointer("Red Ball");
  // Bit 2 stays set while a hand is inside and keeps Update running; bit 1 asks for a pass over
  // the key colours.
  is_active = 3;
}

void KeyboardClicker::OnLeave(Controller& controller) {
  // A preview of the leaving hand is typed: its Local goes.
  if (unconfirmed_key && unconfirmed_key_local.get() == &controller) ConfirmKey();
  std::erase_if(locals, [&](const Local& l) { return l.ctrl.get() == &controller; });
  // The leaving hand may have been the one holding shift, so the display is worked out again
  // without it.
  ApplyShiftDisplay();
  controller.SetPointer("");
  // Only the colour bit remains, so Update finishes the running fades and then goes idle.
  if (locals.empty()) is_active = 1;
}

void KeyboardClicker::OnDisable() {
  // A shown preview is typed before the hands are forgotten, so listeners aren't left with a
  // Preview that has no Confirm.
  if (unconfirmed_key) ConfirmKey();
  locals.clear();
}

void KeyboardClicker::OnDestroy() {
  if (ui::Canvas* panel = canvas()) {
    if (ui::WorldPanels* panels = Ombrell::world_panels()) panels->Remove(*panel);
  }
}

void KeyboardClicker::OnControllersUpdate(std::span<Controller* const>) {
  // Destroyed controllers are taken out first because UpdateLocal dereferences the reference
  // unchecked.
  std::erase_if(locals, [](const Local& l) { return !l.ctrl; });
  for (Local& local : locals) UpdateLocal(local);
  // Shift is settled after all hands have moved, since any one of them can hold it; a shift begun
  // in this update affects touches from the next one on.
  ApplyShiftDisplay();
}

void KeyboardClicker::UpdateLocal(Local& local) {
  Controller& controller = *local.ctrl;
  ui::Button* key = FindKey(controller.position(), 0, 0);
  // Renewed on every update, this keeps the key under the tip faintly tinted and lets it fade once
  // the tip has moved on.
  if (key) SetBlink(key_infos.at(key), 0.91f);
  if (!Touched(controller)) {
    // Releasing types the character: touching and letting go of an "a" key sends Preview "a" and
    // then Confirm "a".
    if (Holds(local)) ConfirmKey();
    local.touchpad_down = 0;
    local.shift_outside = false;
    return;
  }
  if (local.touchpad_down == 2) {
    if (!Pressed(controller)) {
      // The finger is still down but the press is over. With just_touched cleared, pressing again
      // without lifting takes the KeyTouch branch below and types the shifted character of the key
      // under the tip.
      local.just_touched = nullptr;
      local.touchpad_down = 1;
    }
    return;
  }
  if (local.touchpad_down == 1) {
    // Sliding off the touched key types its preview; the keys passed afterwards type nothing until
    // a press.
    if (key != local.just_touched) {
      local.just_touched = nullptr;
      if (Holds(local)) ConfirmKey();
    }
    if (Pressed(controller)) {
      if (key && key == local.just_touched) {
        // Pressing the key that was just touched turns its preview into the shifted one: Preview
        // "a", Preview "A", then Confirm "A".
        KeyShiftingPress(local, key);
      } else if (key) {
        KeyTouch(local, key, true);
      }
      // A press types at once, without waiting for the release. State 2 then stops the held button
      // from typing again on the next update.
      if (Holds(local)) ConfirmKey();
      local.touchpad_down = 2;
    }
    return;
  }
  // A new touch.
  local.just_touched = nullptr;
  if (key) {
    local.just_touched = key;
    KeyTouch(local, key, keys_displayed == 1);
  } else {
    const Vec3 tip = controller.position();
    // A touch beside the keys acts as shift only if four points diagonally around the tip are
    // clear of keys too, so narrowly missing a key doesn't shift the keyboard.
    const float d = kShiftClearance;
    if (!FindKey(tip, d, d) && !FindKey(tip, -d, d) && !FindKey(tip, d, -d) && !FindKey(tip, -d, -d)) {
      local.shift_outside = true;
    }
  }
  // A press that arrives together with the touch is handled on the next update, from state 1.
  local.touchpad_down = 1;
}

void KeyboardClicker::ApplyShiftDisplay() {
  const bool shifted = std::any_of(locals.begin(), locals.end(), [](const Local& l) { return l.shift_outside; });
  const int wanted = shifted ? 1 : 0;
  if (wanted == keys_displayed) return;
  keys_displayed = wanted;
  for (auto it = key_infos.begin(); it != key_infos.end(); ++it) {
    // The key shifted on its own is left out, since UpdateKeyLooks resets it when its blink ends
    // while no shift is held.
    if (it->first != shifting_single_key) ShowText(it->first, it.value(), it->second.texts[static_cast<std::size_t>(wanted)]);
  }
  // Keys without text have a different colour, so a change of texts needs a new pass over the
  // colours.
  is_active |= 1;
}

void KeyboardClicker::ShowText(ui::Button*, KeyInfo& info, const std::string& text) {
  info.current_text = text;
  if (ui::Label* label = info.text.get()) label->text = text;
}

void KeyboardClicker::KeyTouch(Local& local, ui::Button* key, bool shift) {
  KeyInfo& info = key_infos.at(key);
  const std::string& text = info.texts[shift ? 1 : 0];
  // A key without a character in this state does nothing: no blink, no pulse, and a pending
  // preview stays pending.
  if (text.empty()) return;
  ShowText(key, info, text);
  SetBlink(info, 0.2f);
  switch (info.scan_code) {
    case SCAN_ESC: SpecialKey(EKeyState::Special_Esc, ""); break;
    case SCAN_BACKSPACE: SpecialKey(EKeyState::Special_Backspace, ""); break;
    case SCAN_TAB: SpecialKey(EKeyState::Special_Tab, info.scan_code_extra); break;
    case SCAN_ENTER: SpecialKey(EKeyState::Special_Enter, info.scan_code_extra); break;
    case SCAN_ALTGR: return;  // no pulse
    default:
      // The earlier preview, from whichever hand, is typed first so that fast typing with two
      // hands loses nothing and keeps its order.
      if (unconfirmed_key) ConfirmKey();
      Send(EKeyState::Preview, info.current_text);
      unconfirmed_key = info.current_text;
      unconfirmed_key_local = local.ctrl;
  }
  local.ctrl->HapticPulse(500);
}

void KeyboardClicker::KeyShiftingPress(Local& local, ui::Button* key) {
  KeyInfo& info = key_infos.at(key);
  // The touch has already sent a special key, so pressing it must not send it a second time.
  if (IsSpecial(info.scan_code)) return;
  // With shift held the whole keyboard already shows shifted texts, so current_text is right as it
  // stands.
  if (keys_displayed == 0) {
    shifting_single_key = key;
    ShowText(key, info, info.texts[1]);
  }
  if (info.current_text.empty()) return;
  // The shifted character replaces this hand's preview; another hand's is
  // typed first, not lost.
  if (unconfirmed_key && unconfirmed_key_local.get() != local.ctrl.get()) ConfirmKey();
  Send(EKeyState::Preview, info.current_text);
  unconfirmed_key = info.current_text;
  unconfirmed_key_local = local.ctrl;
  SetBlink(info, 0.15f);
  local.ctrl->HapticPulse(900);
}

void KeyboardClicker::SpecialKey(EKeyState state, const std::string& key) {
  if (unconfirmed_key) {
    if (state == EKeyState::Special_Backspace) {
      // Backspace right after a preview takes back the preview only.
      Send(EKeyState::Preview, "");
      Send(EKeyState::Confirm, "");
      unconfirmed_key.reset();
      unconfirmed_key_local = Ref<Controller>();
      return;
    }
    // Confirming first keeps the order: an "a" still in preview is typed before the Enter that
    // follows it.
    ConfirmKey();
  }
  Send(state, key);
}

void KeyboardClicker::ConfirmKey() {
  const std::string text = unconfirmed_key.value_or("");
  // The pending state is cleared before the listeners run, so one that disables the keyboard
  // doesn't make OnDisable confirm the same text again.
  unconfirmed_key.reset();
  unconfirmed_key_local = Ref<Controller>();
  Send(EKeyState::Confirm, text);
}

void KeyboardClicker::Send(EKeyState state, const std::string& key) { onKeyboardTyping.Invoke(state, key); }

void KeyboardClicker::SetBlink(KeyInfo& key, float white_fraction) {
  // The fraction is the whiteness at which the fade starts: 0.2 leaves 0.8 of TOTAL_KEY_TIME to
  // run, 0.91 only 0.09. Taking the later end keeps the weak hover tint from cutting a typing
  // blink short.
  const Timed::Time until = Timed::time() + static_cast<double>((1 - white_fraction) * KeyInfo::TOTAL_KEY_TIME);
  key.blink_end = Timed::Time::Max(key.blink_end, until);
  key.blinking = true;
  is_active |= 1;
}

void KeyboardClicker::Update() {
  if (is_active == 0 || !keys_built_) return;
  if (UpdateKeyLooks()) {
    is_active |= 1;
  } else {
    is_active &= ~1;
  }
}

bool KeyboardClicker::UpdateKeyLooks() {
  const Timed::Time now = Timed::time();
  bool changing = false;
  for (auto it = key_infos.begin(); it != key_infos.end(); ++it) {
    ui::Button* button = it->first;
    KeyInfo& info = it.value();
    float c = 1;
    if (info.blinking) {
      // Whiteness c rises to 1 as the end approaches. On the pass that ends the blink it is
      // already clamped to 1, so the key gets its resting colour before the updates stop.
      c = std::clamp(1 - (info.blink_end - now) / KeyInfo::TOTAL_KEY_TIME, 0.0f, 1.0f);
      if (now >= info.blink_end) {
        info.blinking = false;
        // A key that showed its shifted character alone goes back.
        if (keys_displayed == 0 && button == shifting_single_key) {
          ShowText(button, info, info.texts[0]);
          shifting_single_key = nullptr;
        }
      } else {
        changing = true;
      }
    }
    if (ui::UiImage* image = info.image.get()) {
      // Green and blue scale with c, so a fresh blink is red. At rest a key with text is white and
      // one without is light grey, 0.9 in each channel.
      image->color = info.current_text.empty() ? Color(1 - 0.1f * c, 0.9f * c, 0.9f * c, 1) : Color(1, c, c, 1);
    }
  }
  return changing;
}

void RegisterKeyboard(ComponentTypes& types) {
  // The registered fields are the same five settings that the copy constructor carries over.
  types.Register<KeyboardClicker>("KeyboardClicker")
      .Field("enableTabKey", &KeyboardClicker::enableTabKey)
      .Field("enableEnterKey", &KeyboardClicker::enableEnterKey)
      .Field("enableEscKey", &KeyboardClicker::enableEscKey)
      .Field("reactToTriggerToo", &KeyboardClicker::reactToTriggerToo)
      .Field("controllerPriority", &KeyboardClicker::controllerPriority);
}

}  // namespace quillmar
