// Building the panel keyboard from its buttons, and its keys.

#include "game/vr_keyboard.h"

#include <algorithm>
#include <charconv>

#include "engine/ui/utf8.h"
#include "game/vr_dialog.h"
#include "ombrellui/keyboard_layout.h"

namespace quillmar {
namespace {

constexpr std::string_view kDeadKey = VRKeyboard::DEAD_KEY;
constexpr const char* kCancelDeadKeyLabel = "\u2716";

bool IsDeadKey(const std::string& text) { return text.starts_with(kDeadKey); }
// Call only after IsDeadKey: "[DEAD_KEY]^" gives "^", while substr throws on a text shorter than
// the prefix.
std::string DeadKeyOf(const std::string& text) { return text.substr(kDeadKey.size()); }

// The scan code of a name "S" + decimal digits.
std::optional<int> ScanCodeOf(const std::string& name) {
  if (name.size() < 2 || name[0] != 'S') return std::nullopt;
  int code = 0;
  const char* first = name.data() + 1;
  const char* last = name.data() + name.size();
  const auto [end, error] = std::from_chars(first, last, code);
  // from_chars accepts a minus sign, hence the digit test: "S16" gives 16, while "S-1", "S16x" and
  // a number too large for int give none.
  if (error != std::errc() || end != last || !std::all_of(first, last, [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  return code;
}

ui::Label* ButtonLabel(const ui::Button& button) {
  const std::vector<ui::Label*> labels = button.node().GetComponentsInChildren<ui::Label>(true);
  return labels.empty() ? nullptr : labels.front();
}

bool OneCharacter(const std::string& text) { return ui::DecodeUtf8(text).size() == 1; }

}  // namespace

std::string VRKeyboard::GetCharsFromKeys(int scancode, bool shift, bool altGr, int, bool) {
  return quillmar::GetCharsFromKeys(scancode, shift, altGr);
}

void VRKeyboard::Start() { Build(); }

// The first enabling can come before Build, which ends with its own Reset. Later ones bring the
// keyboard back to plain mode.
void VRKeyboard::OnEnable() {
  if (built_) Reset();
}

// Collects the keys first, then removes AltGr if it has no use, then works out the dead keys, and
// connects the clicks last, once the list of keys is final.
void VRKeyboard::Build() {
  key_infos.clear();
  dead_keys_combinations.clear();
  std::vector<RegularKey> regular;
  Ref<ui::Button> altgr_button;
  bool any_altgr = false;
  auto table = [this](int code, bool shift, bool altgr) { return character_table(code, shift, altgr, SCAN_UNKNOWN, false); };

  for (ui::Button* button : node().GetComponentsInChildren<ui::Button>(true)) {
    const std::string& name = button->node().name();
    ui::Label* label = ButtonLabel(*button);
    const std::string own = label ? label->text : std::string();
    KeyInfo info;
    if (const std::optional<int> code = ScanCodeOf(name)) {
      info.scan_code = *code;
      if ((*code == SCAN_TAB && !enableTabKey) || (*code == SCAN_ENTER && !enableEnterKey)) {
        button->node().Destroy();
        continue;
      }
      switch (*code) {
        case SCAN_ESC: case SCAN_BACKSPACE: case SCAN_TAB: case SCAN_ENTER:
        case SCAN_LSHIFT: case SCAN_RSHIFT: case SCAN_ALTGR:
          info.texts = {own, own, own};
          // These keys show no label in AltGr mode.
          if (*code == SCAN_ENTER || *code == SCAN_LSHIFT || *code == SCAN_RSHIFT) info.texts[2].clear();
          if (*code == SCAN_ALTGR) altgr_button = button;
          break;
        case SCAN_SPACE:
          info.texts = {" ", " ", " "};
          // Space counts as a regular key so that it can combine with a dead key.
          regular.push_back({*code, info.texts[0], info.texts[1]});
          break;
        default: {
          info.texts = {table(*code, false, false), table(*code, true, false), table(*code, false, true)};
          // The extra key beside Shift only repeats backslash on most layouts.
          if (*code == SCAN_EXTRA && info.texts[0] == table(SCAN_BACKSLASH, false, false) &&
              info.texts[1] == table(SCAN_BACKSLASH, true, false) &&
              info.texts[2] == table(SCAN_BACKSLASH, false, true)) {
            info.texts[0].clear();
          }
          // A key with no plain character in this layout is removed from the panel.
          if (info.texts[0].empty()) {
            button->node().Destroy();
            continue;
          }
          if (!info.texts[2].empty()) any_altgr = true;
          regular.push_back({*code, info.texts[0], info.texts[1]});
        }
      }
    } else {
      // "K-" and two characters, counted as code points.
      const std::u32string chars = ui::DecodeUtf8(name);
      // Counted in bytes, "K-éÉ" would be 6 long, not 4. Buttons with other names are left alone
      // and get no click handler.
      if (chars.size() != 4 || chars[0] != U'K' || chars[1] != U'-') continue;
      info.texts = {ui::EncodeUtf8(chars[2]), ui::EncodeUtf8(chars[3]), std::string()};
    }
    key_infos.push_back({Ref<ui::Button>(button), label ? Ref<ui::Label>(label) : Ref<ui::Label>(), info});
  }

  // No key has an AltGr character, so the mode would show nothing new. The entry is erased while
  // its Ref still matches the button.
  if (!any_altgr && altgr_button) {
    std::erase_if(key_infos, [&](const Key& key) { return key.button == altgr_button; });
    altgr_button->node().Destroy();
  }
  MakeDeadKeyTables(regular);

  for (std::size_t i = 0; i < key_infos.size(); ++i) {
    Ref<VRKeyboard> self(this);
    const std::string name = key_infos[i].button->node().name();
    // The key is looked up by name at each click, so the handler holds no pointer into key_infos.
    key_infos[i].button->on_click.Add([self, name] {
      VRKeyboard* keyboard = self.get();
      if (!keyboard) return;
      if (Key* key = keyboard->FindKey(name)) keyboard->KeyPressed(key->info);
    });
  }
  built_ = true;
  Reset();
}

// Asks the character table what each dead key makes with each regular key. An answer that is just
// the two texts in a row means no combination: for "^", an "ê" from "e" is stored, but "^x" from
// "x" is not.
void VRKeyboard::MakeDeadKeyTables(const std::vector<RegularKey>& regular) {
  for (const Key& key : key_infos) {
    for (int mode = 0; mode < 3; ++mode) {
      const std::string& text = key.info.texts[static_cast<std::size_t>(mode)];
      if (!IsDeadKey(text)) continue;
      const std::string dead = DeadKeyOf(text);
      auto& combinations = dead_keys_combinations[dead];
      for (const RegularKey& next : regular) {
        // Unshifted comes last and wins when both give the same text, as Space does.
        for (const bool shift : {true, false}) {
          const std::string& typed = shift ? next.shift : next.plain;
          if (IsDeadKey(typed)) continue;
          const std::string combined =
              character_table(key.info.scan_code, mode == 1, mode == 2, next.scan_code, shift);
          if (combined != dead + typed) combinations[typed] = combined;
        }
      }
    }
  }
}

VRKeyboard::Key* VRKeyboard::FindKey(const std::string& name) {
  for (Key& key : key_infos) {
    if (key.button && key.button->node().name() == name) return &key;
  }
  return nullptr;
}

void VRKeyboard::Reset() {
  keys_mode = 0;
  dead_key.reset();
  RefreshLabels();
}

// What is typed is the label shown, so shift and dead key combinations are already in it. It is
// copied first because Reset and RefreshLabels rewrite the labels, and info may belong to one of
// those keys.
void VRKeyboard::KeyPressed(const KeyInfo& info) {
  std::string key = info.text;
  switch (info.scan_code) {
    case SCAN_ESC:
      Reset();
      key = "\x1b";
      break;
    case SCAN_BACKSPACE:
      if (dead_key) {  // cancels the waiting dead key, nothing else
        Reset();
        return;
      }
      Reset();
      key = "\b";
      break;
    case SCAN_TAB:
      Reset();
      key = "\t";
      break;
    case SCAN_ENTER:
      Reset();
      key = "\n";
      break;
    case SCAN_LSHIFT:
    case SCAN_RSHIFT:
      // Switches between 0 and 1; in AltGr mode Shift does nothing.
      if (keys_mode != 2) keys_mode = 1 - keys_mode;
      RefreshLabels();
      return;
    case SCAN_ALTGR:
      keys_mode = keys_mode == 2 ? 0 : 2;
      RefreshLabels();
      return;
    default:
      break;
  }
  // A blank key sends nothing, and the mode and any waiting dead key stay.
  if (key.empty()) return;
  const std::string& text = info.texts[static_cast<std::size_t>(keys_mode)];
  if (IsDeadKey(text)) {
    const std::string dead = DeadKeyOf(text);
    // The same dead key pressed twice cancels itself; a different one replaces it. Neither press
    // sends text.
    if (dead_key == dead) dead_key.reset();
    else dead_key = dead;
    keys_mode = 0;
    RefreshLabels();
    return;
  }
  // Shift, AltGr and a dead key each hold for one character only.
  keys_mode = 0;
  dead_key.reset();
  RefreshLabels();
  SendKey(key);
}

// With "^" waiting, "e" shows "ê" if the table combines them, and a single character without a
// combination goes blank, which also stops KeyPressed from sending it. Longer labels, such as
// those of named keys, stay, except that Backspace turns into the cancel sign.
std::string VRKeyboard::LabelOf(const KeyInfo& info) const {
  const std::string& text = info.texts[static_cast<std::size_t>(keys_mode)];
  if (dead_key) {
    const auto table = dead_keys_combinations.find(*dead_key);
    if (table != dead_keys_combinations.end()) {
      const auto combined = table->second.find(text);
      if (combined != table->second.end() && !combined->second.ends_with(text)) return combined->second;
    }
    if (info.scan_code == SCAN_BACKSPACE) return kCancelDeadKeyLabel;
    if (OneCharacter(text)) return std::string();
  }
  return IsDeadKey(text) ? DeadKeyOf(text) : text;
}

void VRKeyboard::RefreshLabels() {
  for (Key& key : key_infos) {
    // Stored even for a button without a label, since KeyPressed types this text.
    key.info.text = LabelOf(key.info);
    if (ui::Label* label = key.label.get()) label->text = key.info.text;
  }
}

// A dialog set in the scene comes before the one on the keyboard's own node; with neither, the key
// is dropped.
void VRKeyboard::SendKey(const std::string& key) {
  VRDialog* target = keyTargetDialog ? keyTargetDialog.get() : node().GetComponent<VRDialog>();
  if (!target) return;
  target->SendKey(key);
}

}  // namespace quillmar
