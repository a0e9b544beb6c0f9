#pragma once

// The panel keyboard: key buttons named by their PC scan codes ("S16" is Q)
// or by two characters ("K-éÉ": plain é, shifted É), with one-key Shift, an
// AltGr mode and dead keys, typing into a panel's text field through the
// laser pointer. Its characters come from a character table, the US layout
// unless another is given.

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/ref.h"
#include "engine/scene_component.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"

namespace quillmar {

class VRDialog;

class VRKeyboard : public SceneComponent {
 public:
  static constexpr int VK_SHIFT = 16;
  static constexpr int VK_CONTROL = 17;
  static constexpr int VK_MENU = 18;
  static constexpr int SCAN_UNKNOWN = -1;
  static constexpr int SCAN_ESC = 1;
  static constexpr int SCAN_BACKSPACE = 14;
  static constexpr int SCAN_TAB = 15;
  static constexpr int SCAN_ENTER = 28;
  static constexpr int SCAN_LSHIFT = 42;
  static constexpr int SCAN_BACKSLASH = 43;
  static constexpr int SCAN_RSHIFT = 54;
  static constexpr int SCAN_ALTGR = 56;
  static constexpr int SCAN_SPACE = 57;
  static constexpr int SCAN_EXTRA = 86;
  static constexpr const char* DEAD_KEY = "[DEAD_KEY]";

  // The characters of a scan code with shift and AltGr; the next key's
  // code and shift let a layout combine a dead key with it.
  using CharacterTable =
      std::function<std::string(int scancode, bool shift, bool altGr, int next_scancode, bool next_shift)>;
  // The built-in US English table.
  static std::string GetCharsFromKeys(int scancode, bool shift, bool altGr, int next_scancode, bool next_shift);

  struct KeyInfo {
    int scan_code = SCAN_UNKNOWN;
    std::array<std::string, 3> texts;  // plain, shift, AltGr
    std::string text;                  // the label shown
  };
  struct Key {
    Ref<ui::Button> button;
    Ref<ui::Label> label;
    KeyInfo info;
  };

  // Scene data.
  bool enableTabKey = false;
  bool enableEnterKey = false;
  Ref<VRDialog> keyTargetDialog;  // none: the panel on the keyboard's own node

  // Set before the keyboard starts (tests give AltGr and dead keys).
  CharacterTable character_table = &VRKeyboard::GetCharsFromKeys;

  std::vector<Key> key_infos;  // in tree order
  int keys_mode = 0;           // 0 plain, 1 shift, 2 AltGr
  std::map<std::string, std::map<std::string, std::string>> dead_keys_combinations;
  std::optional<std::string> dead_key;

  void KeyPressed(const KeyInfo& info);
  void SendKey(const std::string& key);
  // The key of a button's node name, or null.
  Key* FindKey(const std::string& name);

 protected:
  void Start() override;
  void OnEnable() override;

 private:
  struct RegularKey {
    int scan_code;
    std::string plain, shift;
  };
  void Build();
  void MakeDeadKeyTables(const std::vector<RegularKey>& regular);
  void Reset();
  void RefreshLabels();
  std::string LabelOf(const KeyInfo& info) const;

  bool built_ = false;
};

}  // namespace quillmar
