// The panel keyboard built from named key buttons and typing into a panel's
// field: one-key Shift, Backspace, the keys that vanish, Tab and Enter only
// when enabled, and dead keys and AltGr from a layout that has them.

#include <gtest/gtest.h>

#include "engine/resources.h"
#include "game/panel_components.h"
#include "game/pointer_fixture.h"
#include "game/vr_keyboard.h"

namespace quillmar::testing {
namespace {

// A layout with AltGr characters and a circumflex dead key on the "[" key
// (scan code 26) that combines with e and with space.
std::string LayoutWithDeadKeys(int scancode, bool shift, bool altGr, int next, bool next_shift) {
  if (scancode == 26 && !shift && !altGr) {
    if (next == VRKeyboard::SCAN_UNKNOWN) return std::string(VRKeyboard::DEAD_KEY) + "^";
    if (next == 18 && !next_shift) return "\u00ea";
    if (next == 18 && next_shift) return "\u00ca";
    if (next == VRKeyboard::SCAN_SPACE) return "^";
    return "^" + VRKeyboard::GetCharsFromKeys(next, next_shift, false, -1, false);
  }
  if (scancode == 18 && altGr) return "\u20ac";
  return VRKeyboard::GetCharsFromKeys(scancode, shift, altGr, next, next_shift);
}

class VRKeyboardTest : public PointerTest {
 protected:
  // Keys by scan code, their labels the names of the special keys.
  VRKeyboard& Keyboard(VRDialog& target, bool tab, bool enter,
                       VRKeyboard::CharacterTable table = &VRKeyboard::GetCharsFromKeys) {
    SceneNode& node = engine().CreateNode("Keyboard");
    node.AddComponent<ui::RectTransform>().size_delta = Vec2(300, 100);
    const std::vector<std::pair<std::string, std::string>> keys = {
        {"S1", "Esc"},   {"S2", ""},      {"S14", "Back"},  {"S15", "Tab"},  {"S16", ""},     {"S18", ""},
        {"S26", ""},     {"S28", "Enter"}, {"S42", "Shift"}, {"S43", ""},    {"S54", "Shift"}, {"S56", "AltGr"},
        {"S57", ""},     {"S86", ""},     {"S59", "F1"},    {"K-\u00e9\u00c9", ""}, {"Caption", "Keyboard"},
    };
    for (const auto& [name, text] : keys) {
      SceneNode& key = Rect(node, name, Vec2(0, 0), Vec2(10, 10));
      key.AddComponent<ui::Button>();
      Rect(key, "Label", Vec2(0, 0), Vec2(10, 10)).AddComponent<ui::Label>().text = text;
    }
    auto& keyboard = node.AddComponent<VRKeyboard>();
    keyboard.enableTabKey = tab;
    keyboard.enableEnterKey = enter;
    keyboard.keyTargetDialog = &target;
    keyboard.character_table = std::move(table);
    return keyboard;
  }

  void Press(VRKeyboard& keyboard, const std::string& name) {
    VRKeyboard::Key* key = keyboard.FindKey(name);
    ASSERT_NE(key, nullptr) << name;
    key->button->on_click.Invoke();
  }
  std::string Label(VRKeyboard& keyboard, const std::string& name) {
    VRKeyboard::Key* key = keyboard.FindKey(name);
    return key ? key->info.text : "(gone)";
  }

};

TEST_F(VRKeyboardTest, TheUsLayoutTypesWithOneKeyShiftAndDropsWhatItCannotType) {
  VRDialog& dialog = FullPanel();
  VRKeyboard& keyboard = Keyboard(dialog, false, false);
  Frames(1);
  dialog.SetCurrentInputField(title);

  // Gone: Tab and Enter (not enabled), AltGr (no key has an AltGr
  // character), the extra key (it repeats backslash), F1 (no character).
  for (const char* name : {"S15", "S28", "S56", "S86", "S59"}) EXPECT_EQ(Label(keyboard, name), "(gone)") << name;
  EXPECT_EQ(keyboard.FindKey("Caption"), nullptr) << "not a key";
  EXPECT_EQ(Label(keyboard, "S16"), "q");
  EXPECT_EQ(Label(keyboard, "K-\u00e9\u00c9"), "\u00e9") << "four code points, more bytes";

  Press(keyboard, "S42");
  EXPECT_EQ(Label(keyboard, "S16"), "Q");
  EXPECT_EQ(Label(keyboard, "K-\u00e9\u00c9"), "\u00c9");
  Press(keyboard, "S16");
  Press(keyboard, "S16");  // back in plain mode after one key
  Press(keyboard, "S57");
  Press(keyboard, "S2");
  Press(keyboard, "K-\u00e9\u00c9");
  EXPECT_EQ(title->text(), "Qq 1\u00e9");
  Press(keyboard, "S1");  // Esc types nothing
  Press(keyboard, "S14");
  EXPECT_EQ(title->text(), "Qq 1");
  title->SetSelection(1, 3);
  Press(keyboard, "S14");
  EXPECT_EQ(title->text(), "Q1") << "Backspace takes only the selection";
  title->SetSelection(-4, 99);  // bounds beyond the text are clamped
  Press(keyboard, "S43");
  EXPECT_EQ(title->text(), "\\");
}

TEST_F(VRKeyboardTest, TabAndEnterTypeOnlyWhenEnabled) {
  VRDialog& dialog = FullPanel();
  VRKeyboard& keyboard = Keyboard(dialog, true, true);
  Frames(1);
  dialog.SetCurrentInputField(notes);
  Press(keyboard, "S16");
  Press(keyboard, "S15");
  Press(keyboard, "S28");
  Press(keyboard, "S42");
  EXPECT_EQ(Label(keyboard, "S28"), "Enter");
  EXPECT_EQ(notes->text(), "q\t\n");
}

TEST_F(VRKeyboardTest, DeadKeysCombineWithTheNextKeyOrAreCancelled) {
  VRDialog& dialog = FullPanel();
  VRKeyboard& keyboard = Keyboard(dialog, false, false, &LayoutWithDeadKeys);
  Frames(1);
  dialog.SetCurrentInputField(title);
  EXPECT_NE(Label(keyboard, "S56"), "(gone)") << "AltGr stays: a key has an AltGr character";
  EXPECT_EQ(Label(keyboard, "S26"), "^");

  Press(keyboard, "S26");
  EXPECT_EQ(Label(keyboard, "S18"), "\u00ea") << "the key shows what it will type";
  EXPECT_EQ(Label(keyboard, "S16"), "") << "no combination: nothing";
  EXPECT_EQ(Label(keyboard, "S14"), "\u2716");
  EXPECT_TRUE(title->text().empty());
  Press(keyboard, "S18");
  EXPECT_EQ(title->text(), "\u00ea");
  EXPECT_EQ(Label(keyboard, "S18"), "e");

  Press(keyboard, "S26");
  Press(keyboard, "S14");  // cancels the dead key, deletes nothing
  EXPECT_EQ(title->text(), "\u00ea");
  EXPECT_FALSE(keyboard.dead_key);
  Press(keyboard, "S26");
  Press(keyboard, "S26");  // the same dead key again: cancelled
  EXPECT_FALSE(keyboard.dead_key);

  Press(keyboard, "S56");
  EXPECT_EQ(Label(keyboard, "S18"), "\u20ac");
  Press(keyboard, "S18");
  EXPECT_EQ(title->text(), "\u00ea\u20ac");
  EXPECT_EQ(keyboard.keys_mode, 0);
}

TEST_F(VRKeyboardTest, ReEnablingResetsTheModes) {
  VRDialog& dialog = FullPanel();
  VRKeyboard& keyboard = Keyboard(dialog, false, false);
  Frames(1);
  Press(keyboard, "S42");
  keyboard.SetEnabled(false);
  keyboard.SetEnabled(true);
  EXPECT_EQ(keyboard.keys_mode, 0);
  EXPECT_EQ(Label(keyboard, "S16"), "q");
}

TEST_F(VRKeyboardTest, TheSettingsKeyboardTypesALevelTitle) {
  RegisterPanelComponents(engine().component_types());
  VRDialog& settings = FullPanel();
  SceneNode& node = engine().Instantiate(engine().resources().LoadTemplate("templates/game/Settings Keyboard"));
  auto* keyboard = node.GetComponent<VRKeyboard>();
  ASSERT_NE(keyboard, nullptr);
  keyboard->keyTargetDialog = &settings;
  Frames(1);
  for (const char* gone : {"S15", "S28", "S56", "S86"}) EXPECT_EQ(Label(*keyboard, gone), "(gone)") << gone;
  settings.SendKey("");  // the panel's first field becomes current
  Frames(1);
  ASSERT_EQ(settings.current_input_field.get(), title);
  for (const char* key : {"S42", "S48", "S18", "S38", "S20", "S57", "S3"}) Press(*keyboard, key);
  EXPECT_EQ(title->text(), "Belt 2");
}

}  // namespace
}  // namespace quillmar::testing
