// The laser pointer over panels, played with scripted hands: which target
// wins, presses and drags, hover shared by two hands, touchpad scrolling,
// targets that vanish under the pointer, and the laser in the picture.

#include <gtest/gtest.h>

#include <cmath>

#include "game/pointer_fixture.h"
#include "tools/tool_hooks.h"

namespace quillmar::testing {
namespace {

// Distances run from the hand at z = 0. Front starts at 0.5 and Back at 0.8, so Front wins; moving
// Front to 1.1 hands the pointer to Back without either panel closing.
TEST_F(PointerTest, TheNearestPanelWinsAndAnyNearerColliderBlocks) {
  VRDialog& front = Panel("Front", kPanelAt);
  VRDialog& back = Panel("Back", kPanelAt + Vec3(0, 0, 0.3f));
  Frames(2);
  EXPECT_EQ(hovered(0), &front);
  EXPECT_TRUE(LaserHits());
  EXPECT_NEAR(LaserLength(), 0.5f, 1e-3f);
  // The last pulse is compared as a pair of hand index and strength, so entering a panel must buzz
  // the hand that points at it.
  EXPECT_EQ(manager().haptic_pulses.back(), std::make_pair(0, ControllersDialog::kEnterHapticStrength));

  front.node().set_position(kPanelAt + Vec3(0, 0, 0.6f));
  Frames(1);
  EXPECT_EQ(hovered(0), &back);

  // A bare collider nearer than the panel: nothing is pointed at.
  MakeTarget("Wall", kHand + Vec3(0, 0, 0.3f), Vec3(0.1f));
  Frames(1);
  EXPECT_EQ(hovered(0), nullptr);
  EXPECT_FALSE(LaserHits());
  EXPECT_NEAR(LaserLength(), pointer->defaultDistance, 1e-4f);

  // A collider with a target takes the pointer, nearer than any panel.
  std::vector<std::string> log;
  SceneNode& platform = engine().CreateNode("Platform");
  platform.set_position(kHand + Vec3(0, 0, 0.2f));
  auto& shape = platform.AddComponent<CollisionShape>();
  shape.kind = CollisionShape::Kind::Box;
  // The size is the box's full edge: centred 0.2 m ahead with an edge of 0.05, its near face lies
  // at 0.2 - 0.025 = 0.175 m, the laser length expected below.
  shape.size = Vec3(0.05f);
  auto& target = platform.AddComponent<RecordingTarget>();
  target.out = &log;
  Frames(1);
  EXPECT_EQ(hovered(0), &target);
  EXPECT_NEAR(LaserLength(), 0.175f, 1e-3f) << "the laser stops at the collider's face";
  hand(0).state.trigger_pressed = true;
  // The press needs a frame of its own while the hand still aims at the box; the hand moves away
  // after it, and neither "up" nor "leave" may follow until the release.
  Frames(1);
  hand(0).position = kAway;
  Frames(1);
  EXPECT_EQ(log, (std::vector<std::string>{"Platform enter", "Platform down"}))
      << "a pressed target keeps the pointer";
  hand(0).state.trigger_pressed = false;
  // On release the target gets "up" before "leave", though the hand has long been pointing
  // elsewhere.
  Frames(2);
  EXPECT_EQ(log, (std::vector<std::string>{"Platform enter", "Platform down", "Platform up", "Platform leave"}));
}

TEST_F(PointerTest, ASliderKeepsDraggingOffThePanelAndTheForcedLaserIsCapped) {
  FullPanel();
  // The slider is 160 units wide and centred at x = 0, so x = -40 lies (-40 + 80) / 160 = 0.25 of
  // the way along it.
  PointAt(0, Vec2(-40, -15));
  Frames(2);
  hand(0).state.trigger_pressed = true;
  Frames(1);
  const float pressed_at = slider->value();
  EXPECT_NEAR(pressed_at, 0.25f, 0.05f);
  PointAt(0, Vec2(400, -15));  // well off the panel's right edge
  Frames(1);
  // x = 400 would be (400 + 80) / 160 = 3 along the slider; the value stops at 1, while the laser
  // keeps its hit material because the slider is still held.
  EXPECT_FLOAT_EQ(slider->value(), 1.0f);
  EXPECT_TRUE(LaserHits());

  // Aimed along the panel's plane the pointer still holds the slider; the
  // laser stops at 100 m.
  hand(0).rotation = glm::angleAxis(glm::radians(89.99f), Vec3(0, 1, 0));
  // The panel's plane is 0.5 m ahead, so at 89.99 degrees the ray would meet it about 0.5 /
  // cos(89.99) = 2900 m away, far beyond the cap.
  Frames(1);
  EXPECT_LE(LaserLength(), ControllersDialog::kForcedDistanceCap);
  hand(0).state.trigger_pressed = false;
  // PointAt also sets the rotation back to straight ahead, undoing the turn above.
  PointAt(0, Vec2(-40, -15));
  Frames(1);
  EXPECT_EQ(clicks, 0);
}

TEST_F(PointerTest, TwoHandsOnOneControlEnterItOnceAndLeaveItWithTheLast) {
  FullPanel();
  Frames(1);
  PointAt(0, Vec2(-60, 20));
  Frames(1);
  // OK spans x from -90 to -30, so -60 and -55 are both on it; the second hand's arrival must add
  // no second enter.
  PointAt(1, Vec2(-55, 20));
  Frames(1);
  EXPECT_EQ(TakeUiEvents(), std::vector<std::string>{"OK enter"});
  // (0, 55) is still on the panel, whose top edge is at 60, but clear of its controls. Hand 0 has
  // left OK while hand 1 holds the hover, so no exit is due yet.
  PointAt(0, Vec2(0, 55));
  Frames(1);
  EXPECT_EQ(TakeUiEvents(), std::vector<std::string>{});
  hand(1).position = kAway;
  Frames(1);
  EXPECT_EQ(TakeUiEvents(), std::vector<std::string>{"OK exit"});
}

TEST_F(PointerTest, ClicksAndTypedTextReachTheEventLog) {
  std::vector<std::string> logged;
  // The hook is global and captures the local list by reference, so it has to be reset before this
  // test returns. The checks here are EXPECTs, which carry on after a failure and so still reach
  // the reset.
  ToolHooks::events = [&](std::string_view event, const Json& fields) {
    logged.push_back(std::string(event) + " " + fields.dump());
  };
  VRDialog& dialog = FullPanel();
  PointAt(0, Vec2(-60, 20));
  Frames(1);
  hand(0).state.trigger_pressed = true;
  Frames(1);
  hand(0).state.trigger_pressed = false;
  Frames(1);
  EXPECT_EQ(clicks, 1);
  // The touchpad's press clicks too.
  hand(0).state.touchpad_pressed = true;
  Frames(1);
  hand(0).state.touchpad_pressed = false;
  Frames(1);
  EXPECT_EQ(clicks, 2);
  // The field is made current directly, without a click, so the log gains no third panel_clicked
  // line.
  dialog.SetCurrentInputField(title);
  dialog.SendKey("B");
  dialog.SendKey("\x1b");  // changes nothing: not logged
  // The fields are compared as dumped text, so the order of the keys counts as well as their
  // values.
  EXPECT_EQ(logged, (std::vector<std::string>{R"(panel_clicked {"panel":"Panel","control":"OK"})",
                                              R"(panel_clicked {"panel":"Panel","control":"OK"})",
                                              R"(text_entered {"field":"Title","text":"B"})"}));
  ToolHooks::ResetForTests();
}

// One row: the touchpad's state at a frame, and the delta expected.
struct PadRow {
  const char* what;
  bool touched;
  bool pressed;
  Vec2 position;
  float dt;  // since the previous row
  // The scroll that Handle must return for this row; the state below is the one it must be in
  // afterwards.
  Vec2 expected;
  ControllersDialog::TouchPadScroll::State state;
};

using State = ControllersDialog::TouchPadScroll::State;

// Plays the rows in order through one fresh scroller, so each row builds on the state, finger
// position and speed left by those before it. A table that tests a later stage must therefore
// begin with the rows that lead up to it.
void RunRows(const std::vector<PadRow>& rows, bool real_touchpad = true) {
  ControllersDialog::TouchPadScroll scroll;
  double now = 10;
  for (const PadRow& row : rows) {
    // A row with dt 0 leaves the clock where it was, as when the pad is read twice in one frame.
    now += row.dt;
    const Vec2 delta = scroll.Handle({real_touchpad, row.touched, row.pressed, row.position}, now, row.dt);
    EXPECT_NEAR(delta.x, row.expected.x, 1e-4f) << row.what;
    EXPECT_NEAR(delta.y, row.expected.y, 1e-4f) << row.what;
    EXPECT_EQ(scroll.state, row.state) << row.what;
    // Speed is distance over time, so a zero dt could turn the estimate into NaN, which would then
    // spread to later rows.
    EXPECT_FALSE(std::isnan(scroll.speed_estimate.x)) << row.what;
  }
}

constexpr float kFrame = 0.02f;

TEST(TouchPadScrollTest, StrokesScrollOnceTheyMoveFarEnough) {
  // The scroll is 2.5 times the finger's travel. Once past the threshold the whole way from the
  // touch counts: 0.2 gives 0.5, including the 0.09 held back before. The zero-dt row returns
  // nothing but must not lose its 0.1 of travel, which arrives as 0.25 on the next row although
  // the finger is then at rest.
  RunRows({
      {"touch", true, false, {0, 0}, kFrame, {0, 0}, State::WaitMoveFarEnough},
      {"under 0.1 does not scroll", true, false, {0.09f, 0}, kFrame, {0, 0}, State::WaitMoveFarEnough},
      {"past 0.1 starts moving", true, false, {0.2f, 0}, kFrame, {0.5f, 0}, State::Moving},
      {"the drag follows the finger", true, false, {0.3f, 0.1f}, kFrame, {0.25f, 0.25f}, State::Moving},
      {"the same clock twice: no delta", true, false, {0.4f, 0.1f}, 0, {0, 0}, State::Moving},
      {"what the frame missed comes next", true, false, {0.4f, 0.1f}, kFrame, {0.25f, 0}, State::Moving},
      {"a slow lift stops", false, false, {0, 0}, 1.0f, {0, 0}, State::WaitTouch},
  });
}

TEST(TouchPadScrollTest, AFlickCoastsUntilTouchedPressedOrSlow) {
  const std::vector<PadRow> flick = {
      {"touch", true, false, {0, 0}, kFrame, {0, 0}, State::WaitMoveFarEnough},
      {"fast", true, false, {0.2f, 0}, kFrame, {0.5f, 0}, State::Moving},
      {"faster", true, false, {0.4f, 0}, kFrame, {0.5f, 0}, State::Moving},
  };
  // Lifted: the speed estimate (about 5.4 units/s) keeps scrolling, decaying.
  std::vector<PadRow> coasting = flick;
  // 0.1078 in 0.02 s is about 5.4 a second, well below the 25 a second (0.5 in 0.02 s) of the last
  // stroke: the estimate trails the finger's real speed.
  coasting.push_back({"lifted coasts", false, false, {0, 0}, kFrame, {0.1078f, 0}, State::FreeWheeling});
  RunRows(coasting);

  std::vector<PadRow> touched = coasting;
  // The new touch at 0.5 becomes the start of a fresh stroke; its distance from the last position,
  // 0.4, must not show up as a jump.
  touched.push_back({"a touch stops it", true, false, {0.5f, 0}, kFrame, {0, 0}, State::WaitMoveFarEnough});
  RunRows(touched);

  std::vector<PadRow> pressed = coasting;
  // A press ends in WaitTouch even though the finger is on the pad, unlike the plain touch above.
  pressed.push_back({"a press stops it", true, true, {0.5f, 0}, kFrame, {0, 0}, State::WaitTouch});
  RunRows(pressed);

  std::vector<PadRow> slowed = coasting;
  // The long step must not be multiplied by the leftover speed: the coasting ends with no delta at
  // all.
  slowed.push_back({"two seconds later", false, false, {0, 0}, 2.0f, {0, 0}, State::WaitTouch});
  RunRows(slowed);
}

// A stick's deflection acts as a speed: 0.5 for 0.02 s at 4.5 gives 0.045. The dead zone is not
// subtracted from it, and the state stays at WaitTouch, so a stick released does not coast.
TEST(TouchPadScrollTest, AStickScrollsOutsideItsDeadZone) {
  RunRows({{"inside", true, false, {0.09f, 0.0f}, kFrame, {0, 0}, State::WaitTouch},
           {"outside", true, false, {0.5f, -0.2f}, kFrame, {0.5f * kFrame * 4.5f, -0.2f * kFrame * 4.5f},
            State::WaitTouch}},
          false);
}

TEST_F(PointerTest, AFlickOverAScrollViewCoastsAfterTheFingerLifts) {
  // The model is set to one with a real touchpad, since a stick would not coast.
  hand(0).model = ControllerModel::HTCVive;
  FullPanel();
  PointAt(0, Vec2(60, 20));
  Frames(2);
  hand(0).state.touchpad_touched = true;
  for (float x : {0.0f, 0.0f, 0.2f, 0.4f, 0.6f}) {
    hand(0).state.touchpad_or_joystick_position = Vec2(x, 0);
    Frames(1);
  }
  // Drops the events of the hover and the drag, so that the lists below hold just what comes after
  // the lift.
  TakeUiEvents();
  // The position stays at 0.6 and only the touch ends, so the scrolling that follows comes from
  // the speed estimate.
  hand(0).state.touchpad_touched = false;
  Frames(1);
  EXPECT_EQ(TakeUiEvents(), std::vector<std::string>{"Scroller scroll"}) << "coasting after the lift";
  EXPECT_GT(scroll_catcher->last_scroll.x, 0);
  Frames(1);
  EXPECT_EQ(TakeUiEvents(), std::vector<std::string>{"Scroller scroll"});
}

TEST_F(PointerTest, APanelThatClosesUnderThePointerIsSimplyGone) {
  VRDialog& first = FullPanel();
  PointAt(0, Vec2(-60, 20));
  Frames(1);
  hand(0).state.trigger_pressed = true;
  Frames(1);
  // Without a press being held here, the check that it is dropped would pass for nothing.
  ASSERT_TRUE(track(0).trigger_down);
  // The fixture's slider, title and notes are plain pointers into this panel and must not be used
  // after this.
  first.node().Destroy();
  Frames(1);
  EXPECT_EQ(hovered(0), nullptr);
  // The trigger itself is still pressed; it is the track that forgets the press along with its
  // target.
  EXPECT_FALSE(track(0).trigger_down);
  EXPECT_FALSE(LaserHits());

  // A new panel is pointed at as usual once the hand lets go.
  VRDialog& second = Panel("Second", kPanelAt);
  hand(0).state.trigger_pressed = false;
  Frames(2);
  EXPECT_EQ(hovered(0), &second);
}

TEST_F(PointerTest, AFieldGoneBeforeItsTurnIsSkipped) {
  VRDialog& dialog = FullPanel();
  PointAt(0, Vec2(-50, -45));
  Frames(1);
  hand(0).state.trigger_pressed = true;
  Frames(1);
  // The field goes between press and release, before the click can make it current. The title
  // pointer is dead from here on.
  title->node().Destroy();
  hand(0).state.trigger_pressed = false;
  Frames(2);
  EXPECT_FALSE(dialog.current_input_field);
  dialog.SendKey("x");  // the first field left takes it
  // With no current field the key waits for one to be chosen, so its text shows after a frame.
  // Keys sent to a field that is already current take effect at once.
  Frames(1);
  EXPECT_EQ(dialog.current_input_field.get(), notes);
  EXPECT_EQ(notes->text(), "x");
}

TEST_F(PointerTest, AnUntrackedHandLetsGoAndDrawsNoLaser) {
  std::vector<std::string> log;
  SceneNode& platform = engine().CreateNode("Platform");
  platform.set_position(kHand + Vec3(0, 0, 0.2f));
  auto& shape = platform.AddComponent<CollisionShape>();
  shape.kind = CollisionShape::Kind::Box;
  shape.size = Vec3(0.05f);
  platform.AddComponent<RecordingTarget>().out = &log;
  Frames(1);
  hand(0).state.trigger_pressed = true;
  Frames(1);
  // Counted while both hands are tracked, so the check at the end expects exactly one laser fewer.
  const std::size_t both = pointer->lasers().size();
  // The trigger is left pressed: losing track of the hand must by itself send "up" and then
  // "leave", within one frame.
  hand(0).tracked = false;
  Frames(1);
  EXPECT_EQ(log, (std::vector<std::string>{"Platform enter", "Platform down", "Platform up", "Platform leave"}));
  EXPECT_EQ(pointer->lasers().size(), both - 1);
}

TEST_F(PointerTest, KeysReachTheCurrentFieldAsTypedText) {
  VRDialog& dialog = FullPanel();
  const Color own_color(0.8f, 0.7f, 0.6f, 1);
  // Set before the field becomes current, because being current turns it white and its own colour
  // has to come back when another field takes over.
  title->colors.normal_color = own_color;
  PointAt(0, Vec2(-50, -45));
  Frames(1);
  hand(0).state.trigger_pressed = true;
  Frames(1);
  hand(0).state.trigger_pressed = false;
  Frames(1);
  ASSERT_EQ(dialog.current_input_field.get(), title);
  EXPECT_EQ(title->colors.normal_color, Color(1, 1, 1, 1));

  struct Row {
    const char* key;
    const char* text;
  } rows[] = {
      {"B", "B"}, {"e", "Be"}, {"\t", "Be"}, {"\x1b", "Be"}, {"l", "Bel"}, {"\b", "Be"},
  };
  // The rows build on one another. Tab and escape leave a single-line field as it is, and
  // backspace takes the last character.
  for (const Row& row : rows) {
    dialog.SendKey(row.key);
    // The key is printed as its character code, since several of them are control characters that
    // would not be readable in a message.
    EXPECT_EQ(title->text(), row.text) << "after " << static_cast<int>(row.key[0]);
  }
  title->SetSelection(0, 2);
  dialog.SendKey("\b");
  EXPECT_EQ(title->text(), "") << "backspace deletes only the selection";
  dialog.SendKey("A");
  dialog.SendKey("\n");
  EXPECT_FALSE(title->editing()) << "Enter ends a single-line edit";
  dialog.SendKey("Z");
  // The edit has ended, so the Z is dropped although no other field has been made current.
  EXPECT_EQ(title->text(), "A");

  dialog.SetCurrentInputField(notes);
  EXPECT_EQ(title->colors.normal_color, own_color);
  dialog.SendKey("a");
  dialog.SendKey("\t");
  dialog.SendKey("\n");
  dialog.SendKey("b");
  // A multi-line field takes the tab and the line break as text, where the single-line one ignored
  // the first and ended its edit on the second.
  EXPECT_EQ(notes->text(), "a\t\nb");
}

TEST_F(PointerTest, APanelWithoutFieldsDropsKeys) {
  VRDialog& bare = Panel("Bare", kPanelAt);
  bare.SendKey("x");
  // A key without a current field is dealt with in a later frame, so a few are run to let a wrong
  // choice of field show itself.
  Frames(3);
  EXPECT_FALSE(bare.current_input_field);
}

TEST_F(PointerTest, TheLaserEndsAtThePanelInThePicture) {
  Panel("Panel", kPanelAt);
  // Seen from above: z runs up the picture, 32 pixels a metre.
  Camera above;
  above.projection = Projection::Orthographic;
  above.orthographic_size = 1;
  above.position = Vec3(0, 5, 0.5f);
  // The view runs straight down the y axis, so y cannot serve as the up direction; z takes its
  // place.
  above.rotation = glm::quatLookAtLH(Vec3(0, -1, 0), Vec3(0, 0, 1));
  above.clear_color = Color(0, 0, 0, 1);
  above.culling_mask = 1;  // the lasers' layer only
  renderer_->Add(above);
  auto lit_rows = [&] {
    Frames(1);
    const quillmar::Image image = backend_->ReadWindow(PixelFormat::Rgba8);
    int lit = 0;
    // Counts the rows lit in the middle column, where hand 0's laser lies at x = 0. Testing red
    // tells the lasers apart: the hit material is yellow, while the miss material is cyan and has
    // no red, so a laser that misses adds nothing.
    for (int y = 0; y < image.height(); ++y) lit += image.At(image.width() / 2, y).r > 128 ? 1 : 0;
    return lit;
  };
  Frames(1);
  const int at_half_metre = lit_rows();
  // The hand moves towards the panel and the laser's far end stays put, so its length goes from
  // 0.5 to 0.25 m: 0.25 x 32 = 8 pixels.
  hand(0).position = kHand + Vec3(0, 0, 0.25f);
  const int at_quarter_metre = lit_rows();
  EXPECT_GT(at_half_metre, 0);
  EXPECT_EQ(at_half_metre - at_quarter_metre, 8) << "a quarter metre nearer, 8 pixels shorter";
}

}  // namespace
}  // namespace quillmar::testing
