// Dialogs operated by scripted hands: controls by name, the pointer made of
// the controllers' events, popups and menus.

#include <cmath>
#include <stdexcept>

#include "ombrellui/dialog_fixture.h"
#include "ombrellui/menu.h"

namespace quillmar::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Points in the panel's own canvas units, which At() takes to place a hand. They have to follow
// the fixture's layout: a control moved there without its point here leaves the tests pressing on
// something else.
constexpr Vec2 kOk{-60, 20};
constexpr Vec2 kBox{20, 20};
constexpr Vec2 kSlider{0, -15};
constexpr Vec2 kScroller{80, 20};
constexpr Vec2 kBackground{0, 50};  // on the caption, which takes no pointer: the panel itself
constexpr Vec2 kOffPanel{130, 0};   // beside the panel

// Set takes the value's type from its argument, while Get has to be told it, so each pair must
// agree with the kind of the control: float for the slider, bool for the toggle, int32_t for the
// dropdown, a string for texts.
TEST_F(DialogTest, ControlsAreReadAndWrittenByName) {
  Dialog& dialog = MakePanel();
  dialog.Set("Level", 0.25f);
  dialog.Set("Caption", std::string("hello"));
  // A bare literal, where the caption above got a std::string: both forms have to arrive as text.
  dialog.Set("Field", "typed");
  dialog.Set("Check", true);
  dialog.Set("Choice", 1);
  dialog.Set("OK", 123);  // a button ignores the value
  EXPECT_FLOAT_EQ(dialog.Get<float>("Level"), 0.25f);
  EXPECT_EQ(dialog.Get<std::string>("Caption"), "hello");
  EXPECT_EQ(dialog.Get<std::string>("Field"), "typed");
  EXPECT_TRUE(dialog.Get<bool>("Check"));
  EXPECT_EQ(dialog.Get<int32_t>("Choice"), 1);
  dialog.SetChoices("Choice", {"a", "b", "c"});
  EXPECT_EQ(dialog.node().Find("Choice")->GetComponent<ui::Dropdown>()->options,
            (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(DialogTest, AWrongNameKindOrTypeIsAnErrorNamingTheControlAndChangesNothing) {
  Dialog& dialog = MakePanel();
  dialog.Set("Level", 0.5f);
  dialog.Set("Caption", std::string("kept"));
  // Each case names the control that the message must contain. Two of them, the wrong handler and
  // the handler on a label, bring a value that would be valid by itself, so that the check of the
  // handler is what stops them.
  const struct {
    const char* what;
    std::function<void()> call;
    const char* message;
  } cases[] = {
      {"unknown control", [&] { dialog.Set("Nope", 1.0f); }, "Nope"},
      {"no control", [&] { dialog.Get<float>("Empty"); }, "Empty"},
      {"wrong value", [&] { dialog.Set("Level", std::string("high")); }, "Level"},
      {"wrong handler", [&] { dialog.Set("Level", 0.1f, std::function<void(bool)>([](bool) {})); }, "Level"},
      {"handler on a label",
       [&] { dialog.Set("Caption", std::string("x"), std::function<void(const std::string&)>([](const std::string&) {})); },
       "Caption"},
      {"choices of a slider", [&] { dialog.SetChoices("Level", {"a"}); }, "Level"},
      {"wrong type read", [&] { dialog.Get<bool>("Level"); }, "Level"},
  };
  // A call that returns normally reaches ADD_FAILURE. An exception that isn't a runtime_error
  // leaves the loop and fails the whole test, so the errors of Dialog have to derive from it.
  for (const auto& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << c.what << ": no error";
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << c.what << ": " << error.what();
    }
  }
  // The loop accepts every runtime_error. These two lines tell the kinds apart: a name that isn't
  // there against a node that is there without a control.
  EXPECT_THROW(dialog.Set("Nope", 1.0f), MissingComponentError);
  EXPECT_THROW(dialog.Set("Empty", 1.0f), NotImplementedError);
  // Still 0.5, though the wrong handler came with a good 0.1, and still "kept", though the label's
  // handler came with "x". Set therefore has to check the handler before it writes the value.
  EXPECT_FLOAT_EQ(dialog.Get<float>("Level"), 0.5f);
  EXPECT_EQ(dialog.Get<std::string>("Caption"), "kept");
}

// The order inside Set matters here: the scene's handlers go, the value is written, the new
// handler is added. Were the new one added first, it would hear 0.5 at once; were the old ones
// removed last, they would hear it. std::to_string writes six decimals, hence "0.250000".
TEST_F(DialogTest, SetWithAHandlerReplacesTheSceneHandlersAfterTheValue) {
  Dialog& dialog = MakePanel();
  auto& slider = *dialog.node().Find("Level")->GetComponent<ui::Slider>();
  std::vector<std::string> heard;
  slider.on_value_changed.Add([&](float v) { heard.push_back("scene " + std::to_string(v)); });
  dialog.Set("Level", 0.25f);
  EXPECT_THAT(heard, ElementsAre("scene 0.250000")) << "without a handler the scene's stay";
  dialog.Set("Level", 0.5f, std::function<void(float)>([&](float v) { heard.push_back("new " + std::to_string(v)); }));
  EXPECT_THAT(heard, ElementsAre("scene 0.250000")) << "the old one is gone before the value, the new one comes after";
  // Past the dialog, straight on the slider: one entry is added and not two, which shows the new
  // handler took the place of the scene's instead of joining it.
  slider.SetValue(0.75f);
  EXPECT_THAT(heard, ElementsAre("scene 0.250000", "new 0.750000"));
}

// The control under the tip at the press keeps the press until the release. Moving from OK to the
// box still clicks OK and leaves the box alone; leaving the panel altogether drops the click, so
// the count stays at 1.
TEST_F(DialogTest, PressMoveReleaseClicksThePressedControlAndReleasingOffThePanelClicksNothing) {
  MakePanel();
  hand(1).position = At(kOk);
  RunFrames(2);
  Trigger(1, true);
  hand(1).position = At(kBox);
  RunFrames(1);
  Trigger(1, false);
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(engine().FindNode("Panel/Check")->GetComponent<ui::Toggle>()->is_on) << "the box it ended on";

  Trigger(1, true);  // on the box now
  hand(1).position = At(kOffPanel);
  RunFrames(1);
  Trigger(1, false);
  EXPECT_FALSE(engine().FindNode("Panel/Check")->GetComponent<ui::Toggle>()->is_on);
  EXPECT_EQ(clicks, 1);
}

// Box lies inside Check, so entering it gives two events, parent first. Leaving gives them in
// reverse, and they come before the enter of the next control. TakeUiEvents empties the record, so
// each list holds just what happened since the last one.
TEST_F(DialogTest, TheHoverEntersOutermostFirstAndExitsInnermostFirst) {
  MakePanel();
  hand(1).position = At(kBox);
  RunFrames(2);
  EXPECT_THAT(TakeUiEvents(), ElementsAre("Check enter", "Box enter"));
  hand(1).position = At(kOk);
  RunFrames(1);
  EXPECT_THAT(TakeUiEvents(), ElementsAre("Box exit", "Check exit", "OK enter"));
  hand(1).position = kAway;
  RunFrames(1);
  EXPECT_THAT(TakeUiEvents(), ElementsAre("OK exit"));
  EXPECT_EQ(controller(1).pointer_transform.get(), nullptr) << "the cursor goes with the hand";
}

TEST_F(DialogTest, AHandShowsTheCursorStretchedToThePanel) {
  MakePanel();
  // The second argument holds the tip 0.05 m in front of the panel instead of on it, which is what
  // stretches the cursor.
  hand(1).position = At(kBackground, 0.05f);
  RunFrames(2);
  SceneNode* cursor = controller(1).pointer_transform.get();
  ASSERT_NE(cursor, nullptr);
  // 5 cm in front: 20 canvas units, stretched 0.06 a unit.
  EXPECT_NEAR(cursor->local_scale().z, 1.2f, 1e-3f);
}

TEST_F(DialogTest, ASliderDraggedOffThePanelFollowsToItsEnd) {
  Dialog& dialog = MakePanel();
  hand(1).position = At(kSlider);
  RunFrames(2);
  Trigger(1, true);
  EXPECT_NEAR(dialog.Get<float>("Level"), 0.5f, 0.05f) << "a press beside the handle moves it there";
  // Keeps the slider's height of -15 and goes sideways to x = 130, beside the panel. The drag has
  // to go on with no control under the tip, and the value stops at 1 instead of growing with the
  // distance.
  hand(1).position = At(kOffPanel + Vec2(0, -15));
  RunFrames(1);
  EXPECT_FLOAT_EQ(dialog.Get<float>("Level"), 1);
  // A release off the panel cancels a click, but must not take back the value the drag has
  // reached.
  Trigger(1, false);
  EXPECT_FLOAT_EQ(dialog.Get<float>("Level"), 1);
}

// Scrolls the touchpad of the right hand by `delta` (touchpad units).
class DialogScrollTest : public DialogTest {
 protected:
  // Three frames, each with its own job: the touch at the centre sets where the travel starts, the
  // move to `delta` is the travel, and the lift ends it. Without the lift the next call's return
  // to the centre would count as a scroll backwards.
  void Scroll(Vec2 delta) {
    hand(1).state.touchpad_touched = true;
    hand(1).state.touchpad_or_joystick_position = Vec2(0);
    RunFrames(1);
    hand(1).state.touchpad_or_joystick_position = delta;
    RunFrames(1);
    hand(1).state.touchpad_touched = false;
    RunFrames(1);
  }
};

TEST_F(DialogScrollTest, AScrollGoesToTheControlUnderTheTipOrMovesTheWholeDialog) {
  Dialog& dialog = MakePanel();
  auto& scroller = *engine().FindNode("Panel/Scroller")->GetComponent<EventRecorder>();
  hand(1).position = At(kScroller);
  RunFrames(2);
  Scroll(Vec2(0, 0.5f));
  EXPECT_EQ(scroller.last_scroll, Vec2(0, 50)) << "a hundred times the touchpad's travel";
  EXPECT_EQ(dialog.node().position(), kPanelAt);

  hand(1).position = At(kBackground);
  RunFrames(1);
  Scroll(Vec2(0, 0.5f));
  EXPECT_EQ(dialog.node().position(), kPanelAt) << "scrollWholeDialog is off";
  dialog.scrollWholeDialog = true;
  // -0.4 of travel is -40 units, and the dialog goes the other way, up by 40. The cursor test's 5
  // cm for 20 units make 400 units a metre, so that is 0.1 m.
  Scroll(Vec2(0, -0.4f));
  EXPECT_THAT(dialog.node().position(), Near(kPanelAt + Vec3(0, 40.0f / kUnitsPerMeter, 0)));
}

TEST_F(DialogScrollTest, TouchingOrPressingTheTouchpadIsTheButtonAsChosen) {
  Dialog& dialog = MakePanel();
  hand(1).position = At(kOk);
  RunFrames(2);
  // Touch and lift each get a frame of their own; set and cleared within one frame, the change
  // would not be seen.
  auto tap = [&] {
    hand(1).state.touchpad_touched = true;
    RunFrames(1);
    hand(1).state.touchpad_touched = false;
    RunFrames(1);
  };
  // The touch flag stays off here and touchpadTouchAct is off by the time this runs, so the click
  // can come from nothing but the press.
  auto press = [&] {
    hand(1).state.touchpad_pressed = true;
    RunFrames(1);
    hand(1).state.touchpad_pressed = false;
    RunFrames(1);
  };
  tap();
  EXPECT_EQ(clicks, 1) << "touchpadTouchAct: a touch clicks";
  dialog.touchpadTouchAct = false;
  tap();
  EXPECT_EQ(clicks, 1);
  press();
  EXPECT_EQ(clicks, 2) << "a press clicks";
}

TEST_F(DialogTest, ADialogPlacedInTheSceneIsHiddenUntilShownAndThenSelectsItsFirstControl) {
  Dialog& dialog = MakePanel(/*show=*/false);
  Frames(2);
  EXPECT_FALSE(dialog.node().active_self());
  // Being inactive has to spare the drawing too, not just hide its result.
  EXPECT_EQ(dialog.render_count(), 0);
  dialog.DisplayDialog();
  Frames(3);
  EXPECT_TRUE(dialog.node().active_self());
  EXPECT_GT(dialog.render_count(), 0);
  EXPECT_EQ(dialog.node().local_scale(), Vec3(1 / kUnitsPerMeter));
  EXPECT_EQ(dialog.initial_selection(), engine().FindNode("Panel/OK")) << "the first interactable control";
  // The node's scale is one over unitsPerMeter, checked above, so a zero has no scale to give and
  // must be refused rather than divided by.
  EXPECT_THROW(
      {
        dialog.unitsPerMeter = 0;
        dialog.DisplayDialog();
      },
      std::invalid_argument);
}

// --- Popups

class PopupTest : public DialogTest {
 protected:
  // The base comes first, since it sets up the hands. The hand ends up 0.4 m ahead of the head and
  // 0.4 m below it, a slant the placement test relies on. The frame brings the pose to the
  // controller before a popup is asked for.
  void SetUp() override {
    DialogTest::SetUp();
    hand(1).position = Vec3(0, 1.2f, 0.4f);  // the head at (0, 1.6, 0), looking ahead
    RunFrames(1);
  }
  Dialog& Template() {
    Dialog& dialog = MakePanel(/*show=*/false);
    RunFrames(1);  // hidden now
    return dialog;
  }
};

TEST_F(PopupTest, TheSameRequesterClosesItsPopupAndOpensItAgainAnotherReplacesIt) {
  Dialog& model = Template();
  // The requester is known by its address. Both hold 0, so a comparison by value would take b for
  // a.
  const int a = 0, b = 0;
  Dialog* first = model.MakePopup(controller(1), &a);
  ASSERT_NE(first, nullptr);
  EXPECT_NE(&first->node(), &model.node()) << "a copy";
  EXPECT_TRUE(first->node().active_self());
  EXPECT_EQ(Dialog::popupShown.get(), first);
  EXPECT_EQ(model.MakePopup(controller(1), &a), nullptr);
  // Closing only marks the node, which is why `first` can still be read here. The frame after this
  // line may free it, so nothing may use `first` from then on.
  EXPECT_TRUE(first->node().being_destroyed());
  RunFrames(1);
  Dialog* again = model.MakePopup(controller(1), &a);
  ASSERT_NE(again, nullptr);
  // No frame passes between the two requests: another requester closes the open popup and gets its
  // own in the same call, where the same one would have got null.
  Dialog* other = model.MakePopup(controller(1), &b);
  ASSERT_NE(other, nullptr);
  EXPECT_TRUE(again->node().being_destroyed());
  EXPECT_EQ(Dialog::popupShown.get(), other);
}

TEST_F(PopupTest, APopupStandsUprightAwayFromThePlayerBeforeTheController) {
  Dialog& model = Template();
  Dialog* popup = model.MakePopup(controller(1));
  ASSERT_NE(popup, nullptr);
  // The controller is at z = 0.4 and the popup 0.15 m further on, at the same height. The forward
  // below has no vertical part although the hand is lower than the head: that is the upright rule.
  EXPECT_THAT(popup->node().position(), Near(Vec3(0, 1.2f, 0.55f)));
  EXPECT_THAT(popup->node().forward(), Near(Vec3(0, 0, 1)));
}

TEST_F(PopupTest, AControllerFacingTheHeadOrStraightDownPlacesThePopupByTheHead) {
  Dialog& model = Template();
  // The first rotation, half a turn about y, points the controller back at the head; the second, a
  // quarter turn about x, turns its forward from +z to straight down. Down has no horizontal part,
  // and normalising such a vector gives NaN.
  const struct {
    const char* what;
    Vec3 position;
    Quat rotation;
  } cases[] = {
      {"at the head", Vec3(0, 1.6f, 0.5f), glm::angleAxis(glm::pi<float>(), Vec3(0, 1, 0))},
      {"straight down", Vec3(0, 1.0f, 0), glm::angleAxis(glm::half_pi<float>(), Vec3(1, 0, 0))},
  };
  for (const auto& c : cases) {
    hand(1).position = c.position;
    hand(1).rotation = c.rotation;
    RunFrames(1);
    // The text serves as the requester. The two cases have different addresses, so the second
    // popup replaces the first instead of closing it and returning null.
    Dialog* popup = model.MakePopup(controller(1), c.what);
    ASSERT_NE(popup, nullptr) << c.what;
    const Vec3 at = popup->node().position();
    EXPECT_TRUE(std::isfinite(at.x) && std::isfinite(at.y) && std::isfinite(at.z)) << c.what;
    EXPECT_THAT(at, Near(c.position + Vec3(0, 0, 0.15f))) << c.what << ": along the head's forward";
  }
}

TEST_F(PopupTest, TriggerClicksOutsideClosePopupsButNotTheOpeningPressOrAPressThatEntersIt) {
  Dialog& model = Template();
  // Set by hand instead of through Trigger(), because the trigger must still be held while the
  // popup is made.
  hand(1).state.trigger_pressed = true;  // the press that asks for the popup
  RunFrames(1);
  Dialog* popup = model.MakePopup(controller(1));
  ASSERT_NE(popup, nullptr);
  // Half a metre to the side, so that the release happens outside the popup and the rule about the
  // opening press is all that keeps it open.
  hand(1).position = Vec3(0.5f, 1.2f, 0.4f);  // away from it
  RunFrames(2);
  Trigger(1, false);
  RunFrames(1);
  EXPECT_FALSE(popup->node().being_destroyed()) << "the opening press";

  // Pressed away, then into the popup before the release: kept.
  Trigger(1, true);
  // 2 cm on the player's side of the popup, whose forward points away from the player.
  hand(1).position = popup->node().position() - Vec3(0, 0, 0.02f);
  RunFrames(2);
  Trigger(1, false);
  RunFrames(1);
  EXPECT_FALSE(popup->node().being_destroyed()) << "entered during the press";

  // Pressed and released away: closed.
  hand(1).position = Vec3(0.5f, 1.2f, 0.4f);
  RunFrames(1);
  Trigger(1, true);
  Trigger(1, false);
  RunFrames(1);
  // Asks popupShown and not the popup, whose node the frame above may already have freed.
  EXPECT_EQ(Dialog::popupShown.get(), nullptr);
}

// The rows are 42 high but start 40 apart, overlapping by 2: 2 * 40 + 42 = 122.
TEST_F(PopupTest, AMenuOfThreeRowsOf42Is122HighAndGoesBeforeTheAction) {
  Menu menu;
  std::vector<std::string> ran;
  bool gone_first = false;
  SceneNode* shown = nullptr;
  for (const char* name : {"one", "two", "three"}) {
    menu.Add(name, [&, name] {
      // `shown` is captured by reference because the popup doesn't exist until all items are
      // added; the null check covers that time. `name` is captured by value, as the loop variable
      // moves on.
      gone_first = shown && shown->being_destroyed();
      ran.push_back(name);
    });
  }
  Dialog* popup = menu.MakePopup(controller(1));
  ASSERT_NE(popup, nullptr);
  shown = &popup->node();
  auto& rect = *shown->GetComponent<ui::RectTransform>();
  EXPECT_FLOAT_EQ(rect.rect().height, 122);
  // The pivot is a fraction of the height, so 35 units become 35 / 122, about 0.287; the minus
  // sign puts it outside the rect.
  EXPECT_NEAR(rect.pivot.y, -35.0f / 122, 1e-6f);
  std::vector<float> insets;
  std::vector<std::string> texts;
  for (const auto& row : shown->children()) {
    auto* row_rect = row->GetComponent<ui::RectTransform>();
    // Children without a rect or a button are not rows and are passed over.
    if (!row_rect || !row->GetComponent<ui::Button>()) continue;
    row_rect->ApplyLayout();
    // The row's top edge in the popup's coordinates. Its distance from the popup's own top is 0
    // for the first row, 40 for the second and 80 for the third.
    const float top = row->local_position().y + row_rect->rect().y_max();
    insets.push_back(rect.rect().y_max() - top);
    texts.push_back(row->FindChild("Text")->GetComponent<ui::Label>()->text);
  }
  EXPECT_THAT(insets, ElementsAre(0, 40, 80));
  EXPECT_THAT(texts, ElementsAre("one", "two", "three"));
  // Counts all children, not just the rows collected above, so it relies on the rows standing
  // first. Invoking the event skips the pointer and tests the order of closing and acting alone.
  shown->children()[1]->GetComponent<ui::Button>()->on_click.Invoke();
  EXPECT_THAT(ran, ElementsAre("two"));
  EXPECT_TRUE(gone_first) << "the menu is gone before the item's action";
}

// --- Without a renderer

class DialogWithoutRendererTest : public DialogTest {
 protected:
  // Read by the fixture while it sets the engine up; the tests of this class then run with no
  // renderer.
  bool WithRenderer() const override { return false; }
};

TEST_F(DialogWithoutRendererTest, TheRulesRunAndNothingIsDrawn) {
  Dialog& dialog = MakePanel();
  hand(1).position = At(kOk);
  RunFrames(2);
  Trigger(1, true);
  Trigger(1, false);
  EXPECT_EQ(clicks, 1);
  // The component is there all the same. What is missing is what it would draw with: the image of
  // the panel and the "Quad" child that shows it.
  auto* renderer = dialog.node().GetComponent<DialogRenderer>();
  ASSERT_NE(renderer, nullptr);
  EXPECT_EQ(renderer->panel_image(), nullptr);
  EXPECT_EQ(dialog.node().FindChild("Quad"), nullptr);
}

}  // namespace
}  // namespace quillmar::testing
