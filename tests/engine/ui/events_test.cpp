// Pointer events as the input system sends them: clicks, hover, the climb
// to the nearest handler, drags and multi-clicks.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "panel_fixture.h"

namespace quillmar::ui::testing {
namespace {

// Records every event it takes, by node name.
class Recorder : public SceneComponent, public UiEventHandler {
 public:
  // Kinds this node claims. For a kind left out, HandlesUiEvent returns false and the event is
  // free to climb to a parent.
  std::vector<UiEventKind> takes;
  // Not owned. It must be set before the first event arrives, because OnUiEvent writes through it
  // without a check.
  std::vector<std::string>* log = nullptr;
  // Overwritten by every event taken, whatever its kind, so it is the count of the last click only
  // when the recorder takes nothing but clicks.
  int last_click_count = 0;

  bool HandlesUiEvent(UiEventKind kind) const override {
    return std::find(takes.begin(), takes.end(), kind) != takes.end();
  }
  void OnUiEvent(UiEventKind kind, PointerEventData& data) override {
    // Indexed by the numeric value of the kind, so the names must keep the order of UiEventKind. A
    // kind added in the middle of the enum needs its name at the same place here.
    static const char* const kNames[] = {"enter", "exit", "down", "up", "click", "init-drag", "begin-drag",
                                         "drag", "end-drag", "drop", "scroll", "update", "select", "deselect"};
    log->push_back(node().name() + ":" + kNames[static_cast<int>(kind)]);
    last_click_count = data.click_count;
  }
};

class EventsTest : public PanelTest {
 protected:
  // All recorders of a test share log_, which makes the order of events across nodes visible. The
  // log outlives them, since TearDown destroys the engine and its nodes before the fixture's
  // members go.
  Recorder& Record(SceneNode& node, std::vector<UiEventKind> kinds) {
    auto& recorder = node.AddComponent<Recorder>();
    recorder.takes = std::move(kinds);
    recorder.log = &log_;
    return recorder;
  }
  std::vector<std::string> log_;
};

TEST_F(EventsTest, AClickFiresOnceAndOnlyForAPressAndReleaseOnTheButton) {
  // The button covers x 10 to 90 and y 10 to 40, so (20, 20) is inside it and (150, 80) is on the
  // bare panel.
  Button& button = AddButton(*panel_, "Button", {10, 10}, {80, 30});
  int clicks = 0;
  button.on_click.Add([&] { ++clicks; });

  Click({20, 20});
  EXPECT_EQ(clicks, 1);
  Pointer({20, 20}, false);  // moving without a press is no click
  EXPECT_EQ(clicks, 1);

  // Pressed outside, released inside: no click.
  Pointer({150, 80}, true);
  // The pointer is still held from the call before, so this is a move onto the button and not a
  // new press.
  Pointer({20, 20}, true);
  Pointer({20, 20}, false);
  EXPECT_EQ(clicks, 1);

  // Pressed inside, released outside: no click either.
  Pointer({20, 20}, true);
  Pointer({150, 80}, true);
  Pointer({150, 80}, false);
  EXPECT_EQ(clicks, 1);

  // A disabled button does not click.
  button.SetInteractable(false);
  Click({20, 20});
  EXPECT_EQ(clicks, 1);
}

TEST_F(EventsTest, EventsClimbToTheNearestParentThatHandlesThem) {
  Button& button = AddButton(*panel_, "Button", {10, 10}, {80, 30});
  // The corner is relative to the button, so the label covers it exactly and is what a pointer at
  // (30, 20) hits first.
  SceneNode& label_node = AddRect(button.node(), "Text", {0, 0}, {80, 30});
  AddLabel(label_node, "Save").raycast_target = true;  // hit, but handles nothing
  int clicks = 0;
  button.on_click.Add([&] { ++clicks; });
  // The panel takes clicks as well, so a click that climbed past the button would show up in the
  // log.
  Record(*panel_, {UiEventKind::PointerClick, UiEventKind::Scroll});

  Click({30, 20});  // on the label
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(log_.empty()) << "the button took the click, not the panel";

  // Neither the label nor the button takes the scroll, so it climbs two levels to the panel.
  Pointer({30, 20}, false, {0, 1});
  EXPECT_EQ(log_, std::vector<std::string>({"Panel:scroll"}));
  log_.clear();
  Click({150, 80});
  EXPECT_EQ(log_, std::vector<std::string>({"Panel:click"}));
}

TEST_F(EventsTest, HoverEntersOutermostFirstAndExitsWhatIsLeft) {
  // Outer covers x 10 to 110 and y 10 to 90. Inner is placed relative to Outer and covers 20 to 50
  // both ways, so (30, 30) lies in all three rectangles and (90, 80) only in Outer and the panel.
  SceneNode& outer = AddRect(*panel_, "Outer", {10, 10}, {100, 80});
  AddImage(outer, Color(1));
  SceneNode& inner = AddRect(outer, "Inner", {10, 10}, {30, 30});
  AddImage(inner, Color(1));
  for (SceneNode* node : {panel_, &outer, &inner}) Record(*node, {UiEventKind::PointerEnter, UiEventKind::PointerExit});

  Pointer({30, 30}, false);
  EXPECT_EQ(log_, std::vector<std::string>({"Panel:enter", "Outer:enter", "Inner:enter"}));
  log_.clear();
  // Outer and the panel stay under the pointer, so they get neither a second enter nor an exit.
  Pointer({90, 80}, false);  // still in Outer
  EXPECT_EQ(log_, std::vector<std::string>({"Inner:exit"}));
  log_.clear();
  Pointer({300, 300}, false);
  EXPECT_EQ(log_, std::vector<std::string>({"Outer:exit", "Panel:exit"}));
}

TEST_F(EventsTest, PressReleaseDragAndDropInTheirOrder) {
  SceneNode& source = AddRect(*panel_, "Source", {10, 10}, {40, 40});
  AddImage(source, Color(1));
  SceneNode& target = AddRect(*panel_, "Target", {120, 10}, {40, 40});
  AddImage(target, Color(1));
  Record(source, {UiEventKind::PointerDown, UiEventKind::PointerUp, UiEventKind::PointerClick,
                  UiEventKind::InitializePotentialDrag, UiEventKind::BeginDrag, UiEventKind::Drag,
                  UiEventKind::EndDrag});
  Record(target, {UiEventKind::Drop});

  // The press alone gives down and init-drag, before it is known whether a drag will follow.
  Pointer({20, 20}, true);
  Pointer({22, 20}, true);  // under the drag threshold
  // Now 40 units from the press, so the drag begins. The two drag entries belong to this move and
  // the next, and the 2 unit move before leaves no entry.
  Pointer({60, 20}, true);
  Pointer({130, 20}, true);
  Pointer({130, 20}, false);
  // Source takes clicks too, yet none is logged, because the release happens over Target. The drop
  // reaches Target before Source hears that its drag has ended.
  EXPECT_EQ(log_, std::vector<std::string>({"Source:down", "Source:init-drag", "Source:begin-drag",
                                            "Source:drag", "Source:drag", "Source:up", "Target:drop",
                                            "Source:end-drag"}));
}

TEST_F(EventsTest, QuickPressesOnTheSameControlCountAsOneMultiClick) {
  Button& button = AddButton(*panel_, "Button", {10, 10}, {80, 30});
  Recorder& recorder = Record(button.node(), {UiEventKind::PointerClick});
  Click({20, 20});
  EXPECT_EQ(recorder.last_click_count, 1);
  // Only Frame moves the engine's clock, so the two pointer calls of a Click happen at the same
  // moment. The gap counts from the previous click: the third comes 0.2 s after the first and
  // still continues the series, while a pause of 0.31 s starts again at 1.
  Frame(0.1);
  Click({20, 20});
  EXPECT_EQ(recorder.last_click_count, 2);
  Frame(0.1);
  Click({20, 20});
  EXPECT_EQ(recorder.last_click_count, 3);
  Frame(0.31);
  Click({20, 20});
  EXPECT_EQ(recorder.last_click_count, 1);
}

TEST_F(EventsTest, LookStatesChangeTheTargetColour) {
  Button& button = AddButton(*panel_, "Button", {10, 10}, {80, 30});
  button.colors.normal_color = Color(1, 0, 0, 1);
  button.colors.highlighted_color = Color(0, 1, 0, 1);
  button.colors.pressed_color = Color(0, 0, 1, 1);
  button.colors.selected_color = Color(1, 1, 0, 1);
  button.colors.disabled_color = Color(0.5f, 0.5f, 0.5f, 1);
  // The colours were written straight into the fields, so the look is refreshed by hand before the
  // first check.
  button.RefreshLook(true);
  const Graphic& graphic = *button.target_graphic;
  EXPECT_EQ(graphic.drawn_color(), Color(1, 0, 0, 1));
  Pointer({20, 20}, false);
  EXPECT_EQ(button.state(), SelectionState::Highlighted);
  EXPECT_EQ(graphic.drawn_color(), Color(0, 1, 0, 1));
  Pointer({20, 20}, true);
  EXPECT_EQ(graphic.drawn_color(), Color(0, 0, 1, 1));
  Pointer({150, 80}, false);  // released elsewhere: still selected
  EXPECT_EQ(button.state(), SelectionState::Selected);
  EXPECT_EQ(graphic.drawn_color(), Color(1, 1, 0, 1));
  // The button is still selected here, and the disabled colour wins over the selected one.
  button.SetInteractable(false);
  EXPECT_EQ(graphic.drawn_color(), Color(0.5f, 0.5f, 0.5f, 1));

  // With a fade, the colour moves over the fade's duration of real time.
  button.SetInteractable(true);
  // Deselect while the fade duration is still 0, so the button is back at plain red at once and
  // the fade below has a known start.
  events_->SetSelected(nullptr);
  button.colors.fade_duration = 0.2f;
  // Scales all four channels, alpha included: the highlighted (0, 1, 0, 1) becomes (0, 0.5, 0,
  // 0.5).
  button.colors.color_multiplier = 0.5f;
  Pointer({20, 20}, false);
  EXPECT_EQ(graphic.drawn_color(), Color(1, 0, 0, 1));
  // Half of the 0.2 s fade, so green is halfway from 0 to 0.5, at 0.25.
  Frame(0.1);
  EXPECT_NEAR(graphic.drawn_color().g, 0.25, 0.02);
  // 0.25 s in total is past the end of the fade, and the colour must stop exactly at its target.
  Frame(0.15);
  EXPECT_EQ(graphic.drawn_color(), Color(0, 0.5f, 0, 0.5f));
}

}  // namespace
}  // namespace quillmar::ui::testing
