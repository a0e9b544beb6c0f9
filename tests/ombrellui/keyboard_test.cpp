// The VR keyboard typed on by scripted hands into a text field: the keys
// built from their names, preview and confirmation, the firm press, the
// shift by touching away from the keys, two hands, and the keyboard a
// dialog opens for its fields.

#include "ombrellui/dialog_fixture.h"
#include "ombrellui/keyboard_clicker.h"
#include "ombrellui/keyboard_vr_input.h"

namespace quillmar::testing {
namespace {

using ::testing::ElementsAre;
using State = KeyboardClicker::EKeyState;

// Types on a small keyboard with scripted hands and checks the text and selection of an input
// field. The fixture builds a field and a keyboard panel, and forwards each typing event from
// KeyboardClicker to the field's KeyboardVRInput. A touch shows a character as a selected preview,
// and a later event confirms, replaces or removes it. The helpers change one hand's state and run
// a frame, so the order of calls in a test is the order of events the keyboard sees. The last test
// uses the keyboard a dialog makes for itself.
constexpr Vec3 kKeyboardAt{0, 1, 0.5f};
constexpr float kScale = 0.001f;  // metres per canvas unit
// Within the 400 by 100 panel, whose edges are at 200 and 50 from the centre, but right of every
// key: the rightmost one ends at 150 + 20 = 170.
constexpr Vec2 kAwayFromKeys{180, -40};

class KeyboardTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    // On a panel of their own.
    SceneNode& panel = engine().CreateNode("Field Panel");
    // Two metres above the keyboard, so the hands that type do not touch the field.
    panel.set_position(Vec3(0, 3, 0));
    panel.AddComponent<ui::RectTransform>().size_delta = Vec2(200, 40);
    panel.AddComponent<ui::Canvas>();
    SceneNode& field_node = Rect(panel, "Field", Vec2(0, 0), Vec2(200, 40));
    field = &field_node.AddComponent<ui::InputField>();
    field->text_component = &Rect(field_node, "Text", Vec2(0, 0), Vec2(190, 30)).AddComponent<ui::Label>();
    input = &field_node.AddComponent<KeyboardVRInput>();
  }

  // Builds the panel with its buttons first and adds the KeyboardClicker last, so the names and
  // labels are in place when it reads them. Tab and Esc keys are kept only if their switches are
  // on.
  KeyboardClicker& MakeKeyboard(bool tab = false, bool esc = true) {
    SceneNode& node = engine().CreateNode("Keyboard");
    node.set_position(kKeyboardAt);
    node.set_local_scale(Vec3(kScale));
    node.AddComponent<ui::RectTransform>().size_delta = Vec2(400, 100);
    node.AddComponent<ui::Canvas>();
    auto& box = node.AddComponent<CollisionShape>();
    box.is_trigger = true;
    box.size = Vec3(400, 100, 60);
    // The box reaches from 50 units in front of the panel to 10 behind it, 5 cm and 1 cm at this
    // scale, so a hand just short of the surface is inside.
    box.center = Vec3(0, 0, -20);
    // Names and labels chosen to cover each way a button can become a key, be dropped, or stay a
    // plain button. An empty label leaves the text to the keyboard.
    const struct {
      const char* name;
      Vec2 at;
      const char* label;
    } keys[] = {
        {"S35", {-150, 20}, ""},      {"S23", {-100, 20}, ""},     {"S14", {-50, 20}, "<-"},
        {"S28", {0, 20}, "Enter"},    {"S1", {50, 20}, "Esc"},     {"S15", {100, 20}, "Tab"},
        {"S56", {150, 20}, "AltGr"},  {"S86", {-150, -25}, ""},    {"S43", {-100, -25}, ""},
        {"X|28", {-50, -25}, "Pipe"}, {"K-\u00e9\u00c9", {0, -25}, ""}, {"Other", {50, -25}, "?"},
        {"S57", {100, -25}, ""},
    };
    for (const auto& key : keys) {
      SceneNode& button_node = Rect(node, key.name, key.at, Vec2(40, 40));
      auto& button = button_node.AddComponent<ui::Button>();
      button.target_graphic = &Image(button_node, Color(1, 1, 1, 1));
      Rect(button_node, "Text", Vec2(0, 0), Vec2(40, 40)).AddComponent<ui::Label>().text = key.label;
    }
    auto& keyboard = node.AddComponent<KeyboardClicker>();
    keyboard.enableTabKey = tab;
    keyboard.enableEscKey = esc;
    // Both the preview and the confirmation pass through here, so the field sees the same events
    // as a listener in a program would.
    keyboard.onKeyboardTyping.Add([this](State state, const std::string& key) {
      typed.push_back(std::to_string(static_cast<int>(state)) + ":" + key);
      input->KeyboardTyping(state, key);
    });
    // Lets the keyboard build its keys before a test moves a hand.
    RunFrames(1);
    return keyboard;
  }

  // Turns canvas units into a world position 2 cm in front of the panel, inside the box. The key
  // at (-150, 20) gives (-0.15, 1.02, 0.48).
  static Vec3 KeyAt(Vec2 canvas) { return kKeyboardAt + Vec3(canvas * kScale, -0.02f); }
  void MoveTo(int index, Vec2 canvas) {
    hand(index).position = KeyAt(canvas);
    RunFrames(1);
  }
  // The first face button of a touch controller: a touch of the keyboard.
  void Touch(int index, bool touched) {
    hand(index).state.touchpad_pressed = touched;
    RunFrames(1);
  }
  // The second face button: the firm press.
  void Press(int index, bool pressed) {
    hand(index).state.menu_pressed = pressed;
    RunFrames(1);
  }
  std::string Text() const { return field->text(); }
  // Equal numbers mean a bare caret; different ones enclose the selected text, which is how a
  // pending preview shows.
  std::pair<int, int> Selection() const { return {field->selection_anchor(), field->selection_focus()}; }

  ui::InputField* field = nullptr;
  KeyboardVRInput* input = nullptr;
  std::vector<std::string> typed;
};

// These repeat the positions in MakeKeyboard's table and must change with it.
constexpr Vec2 kH{-150, 20}, kI{-100, 20}, kBackspace{-50, 20}, kEnter{0, 20}, kEsc{50, 20};

TEST_F(KeyboardTest, KeysAreBuiltFromTheNamesOfTheButtons) {
  KeyboardClicker& keyboard = MakeKeyboard();
  RunFrames(1);
  // What each button should turn into. A key that is not kept has no KeyInfo, so its other columns
  // are unused.
  const struct {
    const char* name;
    bool kept;
    const char* normal;
    const char* shifted;
    const char* extra;
  } cases[] = {
      {"S35", true, "h", "H", ""},         {"S14", true, "<-", "<-", ""},    {"S28", true, "Enter", "Enter", "\n"},
      {"S1", true, "Esc", "Esc", ""},      {"S15", false, "", "", ""},       {"S56", false, "", "", ""},
      {"S86", false, "", "", ""},          {"S43", true, "\\", "|", ""},     {"X|28", true, "Pipe", "Pipe", "|"},
      {"K-\u00e9\u00c9", true, "\u00e9", "\u00c9", ""}, {"Other", false, "", "", ""}, {"S57", true, " ", " ", ""},
  };
  for (const auto& c : cases) {
    const KeyboardClicker::KeyInfo* info = keyboard.InfoOf(c.name);
    EXPECT_EQ(info != nullptr, c.kept) << c.name;
    // Dropped keys end here, and a kept key that is absent has already failed above, so the null
    // pointer is not read.
    if (!info || !c.kept) continue;
    EXPECT_EQ(info->texts[0], c.normal) << c.name;
    EXPECT_EQ(info->texts[1], c.shifted) << c.name;
    EXPECT_EQ(info->scan_code_extra, c.extra) << c.name;
    EXPECT_EQ(info->text->text, c.normal) << c.name << ": its label";
  }
  // Dropped keys are gone from the panel; "Other" is a button but no key.
  EXPECT_EQ(engine().FindNode("Keyboard/S15"), nullptr);
  EXPECT_EQ(engine().FindNode("Keyboard/S56"), nullptr) << "AltGr: no key types an AltGr character";
  EXPECT_EQ(engine().FindNode("Keyboard/S86"), nullptr) << "the same as 43";
  EXPECT_NE(engine().FindNode("Keyboard/Other"), nullptr);
}

TEST_F(KeyboardTest, ATouchPreviewsSlidingConfirmsAndAFirmPressTypesTheShiftedCharacter) {
  MakeKeyboard();
  MoveTo(1, kH);
  Touch(1, true);
  EXPECT_EQ(Text(), "h");
  // Being selected, the one character can be overwritten by whatever comes next.
  EXPECT_EQ(Selection(), (std::pair(0, 1))) << "the preview is selected";
  Touch(1, false);
  EXPECT_EQ(Selection(), (std::pair(1, 1))) << "confirmed";

  // The hand stays on the first key, so this previews a second h; leaving the key then confirms it
  // without typing i.
  Touch(1, true);  // h again, then a slide to i while touching
  MoveTo(1, kI);
  EXPECT_EQ(Text(), "hh");
  EXPECT_EQ(Selection(), (std::pair(2, 2))) << "the slide confirms";
  Press(1, true);
  EXPECT_EQ(Text(), "hhI") << "the next press types the new key, shifted";
  Press(1, false);
  Touch(1, false);

  Touch(1, true);  // on i
  Press(1, true);
  EXPECT_EQ(Text(), "hhII") << "a firm press replaces the preview with the shifted character";
  Press(1, false);
  Touch(1, false);
  EXPECT_EQ(Selection(), (std::pair(4, 4)));
}

TEST_F(KeyboardTest, BackspaceRightAfterAPreviewTakesBackThePreviewOnly) {
  MakeKeyboard();
  MoveTo(1, kH);
  Touch(1, true);
  Touch(1, false);
  // Moving after the release types nothing; only a new touch does.
  MoveTo(1, kI);
  Touch(1, true);  // preview "i", held
  EXPECT_EQ(Text(), "hi");
  MoveTo(0, kBackspace);
  // The other hand's backspace meets the pending i and removes just that, leaving the confirmed h.
  Touch(0, true);
  EXPECT_EQ(Text(), "h");
  Touch(0, false);
  // A fresh touch is needed for a second backspace, and now no preview stands in front of the h.
  Touch(0, true);
  EXPECT_EQ(Text(), "") << "with nothing pending, the character before the caret";
}

TEST_F(KeyboardTest, TouchingThePanelAwayFromTheKeysShowsAndTypesTheShiftedCharacters) {
  KeyboardClicker& keyboard = MakeKeyboard();
  MoveTo(0, kAwayFromKeys);
  // Holding a touch on the bare panel acts as a shift for the other hand too, and ends with the
  // touch.
  Touch(0, true);
  EXPECT_EQ(keyboard.keys_displayed, 1);
  // The label switches along with keys_displayed, from the key's first text to its second.
  EXPECT_EQ(keyboard.InfoOf("S35")->text->text, "H");
  MoveTo(1, kH);
  Touch(1, true);
  EXPECT_EQ(Text(), "H");
  Touch(1, false);
  Touch(0, false);
  EXPECT_EQ(keyboard.keys_displayed, 0);
  EXPECT_EQ(keyboard.InfoOf("S35")->text->text, "h");
}

TEST_F(KeyboardTest, AButtonHeldWhenEnteringTypesNothingUntilPressedAgain) {
  MakeKeyboard();
  // Pressed before the hand reaches the keyboard, so entering brings no new press. Without this
  // rule a hand sweeping in with a held button would type by accident.
  hand(1).state.touchpad_pressed = true;
  MoveTo(1, kH);
  RunFrames(1);
  EXPECT_EQ(Text(), "");
  Touch(1, false);
  Touch(1, true);
  EXPECT_EQ(Text(), "h");
}

TEST_F(KeyboardTest, TwoHandsTypeTogetherAndNeitherLosesItsPreview) {
  MakeKeyboard();
  MoveTo(0, kH);
  MoveTo(1, kI);
  Touch(0, true);  // preview h by the left hand
  // There is one pending preview for the whole keyboard, so a second hand's touch first confirms
  // the first hand's character.
  Touch(1, true);  // the right hand's i confirms it and previews
  EXPECT_EQ(Text(), "hi");
  // The pending i belongs to the right hand, so it is confirmed and the H is added after it. Had
  // it been the left hand's own preview, it would have been replaced.
  Press(0, true);  // the left hand's firm press on its h
  EXPECT_EQ(Text(), "hiH") << "the right hand's preview is typed, not replaced";
  Press(0, false);
  Touch(0, false);
  Touch(1, false);
  EXPECT_EQ(Text(), "hiH");
}

TEST_F(KeyboardTest, AHandLeavingWithAPreviewTypesIt) {
  KeyboardClicker& keyboard = MakeKeyboard();
  MoveTo(1, kH);
  Touch(1, true);
  EXPECT_EQ(Selection(), (std::pair(0, 1)));
  hand(1).tracked = false;  // lost while touching: it leaves with its preview pending
  RunFrames(1);
  EXPECT_EQ(Text(), "h");
  EXPECT_EQ(Selection(), (std::pair(1, 1)));
  // Neither a pending key nor an entry for the departed hand may remain, or a later touch could
  // act on stale state.
  EXPECT_FALSE(keyboard.unconfirmed_key.has_value());
  EXPECT_TRUE(keyboard.locals.empty());
}

TEST_F(KeyboardTest, EnterEndsTheEditEscBringsBackTheTextAndAMultiLineFieldTakesLineFeeds) {
  MakeKeyboard();
  field->SetText("ab");
  // The text Esc would restore at this point, before any Enter has been typed.
  field->node().GetComponent<KeyboardVRInput>()->original_text = "ab";
  std::vector<std::string> ended, entered;
  field->on_end_edit.Add([&](const std::string& text) { ended.push_back(text); });
  input->onEnter.Add([&](const std::string& text) { entered.push_back(text); });
  int escaped = 0;
  input->onEsc.Add([&] { ++escaped; });

  field->ActivateInputField();
  // Placed after the activation, so the caret is at the end and the h is appended instead of
  // replacing the text.
  field->SetCaret(2);
  MoveTo(1, kH);
  Touch(1, true);
  Touch(1, false);
  MoveTo(1, kEnter);
  Touch(1, true);
  Touch(1, false);
  EXPECT_THAT(ended, ElementsAre("abh"));
  EXPECT_THAT(entered, ElementsAre("abh"));
  EXPECT_EQ(Selection(), (std::pair(0, 3))) << "all selected, ready for more";

  MoveTo(1, kI);
  Touch(1, true);
  Touch(1, false);
  // The whole text was selected after Enter, so the i replaces all of "abh".
  EXPECT_EQ(Text(), "i");
  MoveTo(1, kEsc);
  Touch(1, true);
  Touch(1, false);
  // Enter has moved the restore point from "ab" to "abh", so Esc drops only the i.
  EXPECT_EQ(Text(), "abh") << "the text of the last Enter";
  EXPECT_EQ(escaped, 1);

  field->multi_line = true;
  // At the end of "abh"; in a multi-line field Enter inserts the key's extra text, a line feed,
  // and leaves the caret behind it at 4.
  field->SetCaret(3);
  MoveTo(1, kEnter);
  Touch(1, true);
  Touch(1, false);
  EXPECT_EQ(Text(), "abh\n");
  EXPECT_EQ(Selection(), (std::pair(4, 4)));
}

TEST_F(KeyboardTest, ADialogWithATextFieldOpensAKeyboardThatTypesIntoItAndHidesWithIt) {
  Dialog& dialog = MakePanel();
  Frames(3);
  KeyboardClicker* keyboard = dialog.auto_keyboard.get();
  ASSERT_NE(keyboard, nullptr);
  EXPECT_FALSE(keyboard->enableTabKey);
  EXPECT_TRUE(keyboard->enableEscKey);
  EXPECT_NE(dialog.node().Find("Field")->GetComponent<KeyboardVRInput>(), nullptr);
  // 8 cm in front of the panel's bottom edge and 9 cm below it.
  EXPECT_THAT(keyboard->node().position(), Near(kPanelAt + Vec3(0, -60 / kUnitsPerMeter - 0.09f, -0.08f)));
  // The keyboard is tilted to face up towards the user: its forward direction is about (0, -0.66,
  // 0.75), a unit vector pointing down and away.
  EXPECT_THAT(keyboard->node().forward(), Near(Vec3(0, -std::sin(glm::radians(41.6335f)), std::cos(glm::radians(41.6335f)))));

  // The field gets what is typed once selected.
  engine().FindComponentsOfType<ui::EventSystem>().front()->SetSelected(dialog.node().Find("Field"));
  keyboard->onKeyboardTyping.Invoke(State::Preview, "q");
  // Confirming the previewed key keeps the one q and does not add a second.
  keyboard->onKeyboardTyping.Invoke(State::Confirm, "q");
  EXPECT_EQ(dialog.Get<std::string>("Field"), "q");

  dialog.node().SetActive(false);
  EXPECT_FALSE(keyboard->node().active_self()) << "hidden with its dialog";
  dialog.node().SetActive(true);
  EXPECT_TRUE(keyboard->node().active_self());
  dialog.node().Destroy();
  RunFrames(1);
  // The keyboard goes with its dialog, so none is left behind after the frame.
  EXPECT_TRUE(engine().FindComponentsOfType<KeyboardClicker>(true).empty());
}

}  // namespace
}  // namespace quillmar::testing
