// The controls driven by synthetic pointer events and typed keys.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/ui/dropdown.h"
#include "engine/ui/input_field.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/slider.h"
#include "panel_fixture.h"

namespace quillmar::ui::testing {
namespace {

class ControlsTest : public PanelTest {
 protected:
  SceneNode& Stretched(SceneNode& parent, const std::string& name) {
    SceneNode& node = parent.CreateChild(name);
    node.AddComponent<RectTransform>().StretchToParent();
    return node;
  }
  // A rectangle along the top edge of its parent, `height` high, `inset` down.
  SceneNode& TopRow(SceneNode& parent, const std::string& name, float height, float inset = 0) {
    SceneNode& node = parent.CreateChild(name);
    auto& rect = node.AddComponent<RectTransform>();
    rect.anchor_min = Vec2(0, 1);
    rect.anchor_max = Vec2(1, 1);
    rect.pivot = Vec2(0.5f, 1);
    rect.size_delta = Vec2(0, height);
    rect.anchored_position = Vec2(0, -inset);
    return node;
  }

  InputField& AddField(Vec2 corner, Vec2 size) {
    SceneNode& node = AddRect(*panel_, "Field", corner, size);
    auto& field = node.AddComponent<InputField>();
    field.target_graphic = &AddImage(node, Color(1, 1, 1, 1));
    field.text_component = &AddLabel(Stretched(node, "Text"), "");
    return field;
  }
};

TEST_F(ControlsTest, AToggleFlipsOnClickAndReportsTheChange) {
  SceneNode& node = AddRect(*panel_, "Toggle", {10, 10}, {20, 20});
  auto& toggle = node.AddComponent<Toggle>();
  toggle.target_graphic = &AddImage(node, Color(1));
  SceneNode& check = Stretched(node, "Checkmark");
  toggle.graphic = &AddLabel(check, "✓");
  Frame();
  EXPECT_FALSE(toggle.graphic->enabled());
  std::vector<bool> changes;
  toggle.on_value_changed.Add([&](bool on) { changes.push_back(on); });
  Click({15, 15});
  EXPECT_TRUE(toggle.is_on);
  EXPECT_TRUE(toggle.graphic->enabled());
  Click({15, 15});
  EXPECT_FALSE(toggle.is_on);
  toggle.SetIsOn(true, false);  // set by code, quietly
  EXPECT_EQ(changes, std::vector<bool>({true, false}));
}

TEST_F(ControlsTest, ASliderFollowsADragThatLeavesThePanel) {
  SceneNode& node = AddRect(*panel_, "Slider", {10, 40}, {100, 20});
  auto& slider = node.AddComponent<Slider>();
  slider.target_graphic = &AddImage(node, Color(0.5f));
  slider.max_value = 10;
  SceneNode& area = Stretched(node, "Handle Slide Area");
  SceneNode& handle = area.CreateChild("Handle");
  slider.handle_rect = &handle.AddComponent<RectTransform>();
  slider.handle_rect->size_delta = Vec2(10, 0);
  slider.handle_rect->anchor_min = Vec2(0, 0);
  slider.handle_rect->anchor_max = Vec2(0, 1);
  AddImage(handle, Color(1));
  slider.SetValue(0);
  std::vector<float> values;
  slider.on_value_changed.Add([&](float v) { values.push_back(v); });

  Pointer({35, 50}, true);  // on the track: the value jumps there
  EXPECT_FLOAT_EQ(slider.value(), 2.5f);
  Pointer({60, 50}, true);
  EXPECT_FLOAT_EQ(slider.value(), 5);
  Pointer({300, 90}, true);  // past the panel's right edge
  EXPECT_FLOAT_EQ(slider.value(), 10);
  Pointer({-50, -20}, true);
  EXPECT_FLOAT_EQ(slider.value(), 0);
  Pointer({85, 200}, true);
  Pointer({85, 200}, false);
  EXPECT_FLOAT_EQ(slider.value(), 7.5f);
  EXPECT_EQ(values, std::vector<float>({2.5f, 5, 10, 0, 7.5f}));
  // The handle stands at the value.
  canvas_->UpdateLayout();
  EXPECT_NEAR(handle.TransformPoint(Vec3(0)).x, 85, 1e-3);

  // Pressing on the handle keeps where it was taken.
  Pointer({88, 50}, true);
  EXPECT_FLOAT_EQ(slider.value(), 7.5f);
  Pointer({98, 50}, true);
  Pointer({98, 50}, false);
  EXPECT_NEAR(slider.value(), 8.5f, 1e-4);

  slider.whole_numbers = true;
  slider.SetNormalizedValue(0.44f);
  EXPECT_FLOAT_EQ(slider.value(), 4);
}

TEST_F(ControlsTest, AScrollbarHandleKeepsItsGripAndJumpsToAPressBesideIt) {
  SceneNode& bar = AddRect(*panel_, "Scrollbar", {10, 80}, {100, 10});
  auto& scrollbar = bar.AddComponent<Scrollbar>();
  scrollbar.direction = SliderDirection::LeftToRight;
  scrollbar.target_graphic = &AddImage(bar, Color(0.5f));
  SceneNode& handle = Stretched(Stretched(bar, "Sliding Area"), "Handle");
  scrollbar.handle_rect = handle.GetComponent<RectTransform>();
  AddImage(handle, Color(1));
  scrollbar.SetSize(0.2f);  // a 20-pixel handle with 80 pixels of travel
  scrollbar.SetValue(0, false);
  std::vector<float> values;
  scrollbar.on_value_changed.Add([&](float v) { values.push_back(v); });
  canvas_->UpdateLayout();

  Pointer({25, 85}, true);  // 5 pixels right of the handle's centre: nothing moves
  EXPECT_FLOAT_EQ(scrollbar.value(), 0);
  Pointer({65, 85}, true);  // the centre follows at 60, half-way along its travel
  Pointer({65, 85}, false);
  EXPECT_FLOAT_EQ(scrollbar.value(), 0.5f);
  canvas_->UpdateLayout();

  Pointer({100, 85}, true);  // beside the handle: its centre jumps under the pointer
  Pointer({100, 85}, false);
  EXPECT_FLOAT_EQ(scrollbar.value(), 1);
  EXPECT_THAT(values, ::testing::ElementsAre(::testing::FloatEq(0.5f), ::testing::FloatEq(1)));
}

TEST_F(ControlsTest, TypingIntoATextFieldReplacesItsSelection) {
  InputField& field = AddField({10, 10}, {150, 30});
  std::vector<std::string> changes, ends;
  field.on_value_changed.Add([&](const std::string& text) { changes.push_back(text); });
  field.on_end_edit.Add([&](const std::string& text) { ends.push_back(text); });

  events_->SendText("ignored");  // nothing is being edited
  EXPECT_EQ(field.text(), "");
  Click({20, 20});
  ASSERT_TRUE(field.editing());
  EXPECT_EQ(events_->selected(), &field.node());

  events_->SendText("hello world");
  EXPECT_EQ(field.text(), "hello world");
  EXPECT_EQ(field.caret_position(), 11);
  field.SetSelection(11, 6);  // "world", selected backwards
  events_->SendText("there");
  EXPECT_EQ(field.text(), "hello there");
  EXPECT_EQ(field.caret_position(), 11);
  EXPECT_FALSE(field.has_selection());

  field.SetSelection(0, 6);
  events_->SendKey(EditKey::Backspace);  // deletes only the selection
  EXPECT_EQ(field.text(), "there");
  EXPECT_EQ(field.caret_position(), 0);
  events_->SendKey(EditKey::End);
  events_->SendText("\b\b");
  EXPECT_EQ(field.text(), "the");
  events_->SendKey(EditKey::Left, true);
  events_->SendText("y ✓");
  EXPECT_EQ(field.text(), "thy ✓");
  EXPECT_EQ(field.text_component->text, "thy ✓");

  // A press places the caret where it lands; a double press selects the word.
  Click({11, 20});
  EXPECT_EQ(field.caret_position(), 0);
  Frame(0.1);
  Click({20, 20});
  EXPECT_EQ(std::min(field.selection_anchor(), field.selection_focus()), 0);
  EXPECT_EQ(std::max(field.selection_anchor(), field.selection_focus()), 3);

  // Enter ends a single-line edit.
  events_->SendText("\n");
  EXPECT_FALSE(field.editing());
  EXPECT_EQ(ends, std::vector<std::string>({"thy ✓"}));
  EXPECT_EQ(changes, std::vector<std::string>({"hello world", "hello there", "there", "ther", "the", "thy ✓"}));
}

TEST_F(ControlsTest, AMultiLineFieldKeepsLineBreaksAndEndsWhenDeselected) {
  InputField& field = AddField({10, 10}, {150, 60});
  field.multi_line = true;
  field.character_limit = 8;
  std::vector<std::string> ends;
  field.on_end_edit.Add([&](const std::string& text) { ends.push_back(text); });
  Click({20, 20});
  events_->SendText("ab\ncd");
  events_->SendKey(EditKey::Enter);
  events_->SendText("efghij");  // the limit keeps the first eight characters
  EXPECT_EQ(field.text(), "ab\ncd\nef");
  EXPECT_EQ(field.text_component->Layout().lines.size(), 3u);
  Click({190, 90});  // on the panel: the field loses the selection
  EXPECT_FALSE(field.editing());
  EXPECT_EQ(ends, std::vector<std::string>({"ab\ncd\nef"}));
}

TEST_F(ControlsTest, ADropdownOpensPicksAndCloses) {
  SceneNode& node = AddRect(*panel_, "Dropdown", {10, 70}, {100, 20});
  auto& dropdown = node.AddComponent<Dropdown>();
  dropdown.target_graphic = &AddImage(node, Color(1));
  dropdown.caption_text = &AddLabel(Stretched(node, "Label"), "");
  // The list's template: a scroll view 60 high under the drop-down.
  SceneNode& list = node.CreateChild("Template");
  auto& list_rect = list.AddComponent<RectTransform>();
  list_rect.anchor_min = Vec2(0, 0);
  list_rect.anchor_max = Vec2(1, 0);
  list_rect.pivot = Vec2(0.5f, 1);
  list_rect.size_delta = Vec2(0, 60);
  AddImage(list, Color(0.9f));
  auto& scroll = list.AddComponent<ScrollRect>();
  SceneNode& viewport = Stretched(list, "Viewport");
  viewport.AddComponent<RectMask>();
  AddImage(viewport, Color(1));
  SceneNode& content = TopRow(viewport, "Content", 20);
  scroll.viewport = viewport.GetComponent<RectTransform>();
  scroll.content = content.GetComponent<RectTransform>();
  SceneNode& item = TopRow(content, "Item", 20);
  auto& item_toggle = item.AddComponent<Toggle>();
  item_toggle.target_graphic = &AddImage(item, Color(1));
  AddLabel(Stretched(item, "Item Label"), "");
  list.SetActive(false);
  dropdown.template_node = &list;
  dropdown.SetOptions({"Red", "Green", "Blue", "Grey"});
  Frame();
  EXPECT_EQ(dropdown.caption_text->text, "Red");
  std::vector<int> picks;
  dropdown.on_value_changed.Add([&](int index) { picks.push_back(index); });

  Click({50, 80});
  ASSERT_TRUE(dropdown.shown());
  SceneNode* open = dropdown.list();
  EXPECT_EQ(open->parent(), panel_);  // on top of the whole panel
  SceneNode* open_content = open->Find("Viewport/Content");
  ASSERT_NE(open_content, nullptr);
  ASSERT_NE(open_content->Find("Item 2: Blue"), nullptr);
  EXPECT_EQ(open_content->Find("Item 2: Blue")->Find("Item Label")->GetComponent<Label>()->text, "Blue");

  Click({50, 25});  // the third row: 70 - 2 × 20 - 5
  EXPECT_FALSE(dropdown.shown());
  EXPECT_EQ(dropdown.value(), 2);
  EXPECT_EQ(dropdown.caption_text->text, "Blue");
  EXPECT_EQ(picks, std::vector<int>({2}));
  Frame();
  EXPECT_EQ(panel_->FindChild("Dropdown List"), nullptr);

  // The open list scrolls; a click beside it closes it unchanged.
  Click({50, 80});
  ASSERT_TRUE(dropdown.shown());
  Frame();
  Pointer({50, 40}, false, {0, -1});
  SceneNode* row = dropdown.list()->Find("Viewport/Content/Item 3: Grey");
  canvas_->UpdateLayout();
  EXPECT_NEAR(panel_->InverseTransformPoint(row->position()).y, 10 + 20, 1e-3);  // moved up by 20
  Click({180, 90});
  EXPECT_FALSE(dropdown.shown());
  EXPECT_EQ(picks, std::vector<int>({2}));
  Click({50, 80});  // left open when the panel goes
  EXPECT_TRUE(dropdown.shown());
}

TEST_F(ControlsTest, AScrollViewScrollsByWheelAndByDragWithinItsContent) {
  SceneNode& node = AddRect(*panel_, "Scroll View", {10, 10}, {100, 60});
  auto& scroll = node.AddComponent<ScrollRect>();
  scroll.inertia = false;
  AddImage(node, Color(0.3f));
  SceneNode& viewport = Stretched(node, "Viewport");
  viewport.AddComponent<RectMask>();
  AddImage(viewport, Color(1));
  SceneNode& content = TopRow(viewport, "Content", 200);
  scroll.viewport = viewport.GetComponent<RectTransform>();
  scroll.content = content.GetComponent<RectTransform>();
  // The vertical bar beside it.
  SceneNode& bar = AddRect(*panel_, "Scrollbar", {112, 10}, {10, 60});
  auto& scrollbar = bar.AddComponent<Scrollbar>();
  scrollbar.target_graphic = &AddImage(bar, Color(0.5f));
  SceneNode& handle = Stretched(Stretched(bar, "Sliding Area"), "Handle");
  scrollbar.handle_rect = handle.GetComponent<RectTransform>();
  AddImage(handle, Color(1));
  scroll.vertical_scrollbar = &scrollbar;
  Frame();
  EXPECT_FLOAT_EQ(scroll.normalized_position().y, 1);
  EXPECT_NEAR(scrollbar.size, 0.3f, 1e-5);

  Pointer({50, 40}, false, {0, -1});  // the wheel turned down shows what is below
  EXPECT_FLOAT_EQ(scroll.content->anchored_position.y, 20);
  EXPECT_NEAR(scrollbar.value(), 1 - 20.0f / 140, 1e-5);
  Pointer({50, 40}, false, {0, 3});  // back up, and no further than the top
  EXPECT_FLOAT_EQ(scroll.content->anchored_position.y, 0);

  // The drag starts where the pointer passed the drag threshold.
  Pointer({50, 20}, true);
  Pointer({50, 40}, true);
  Pointer({50, 60}, true);
  EXPECT_FLOAT_EQ(scroll.content->anchored_position.y, 20);
  Pointer({50, 500}, true);  // dragged far: stops at the bottom of the content
  Pointer({50, 500}, false);
  EXPECT_FLOAT_EQ(scroll.content->anchored_position.y, 140);
  EXPECT_NEAR(scrollbar.value(), 0, 1e-5);

  // Dragging the bar's handle moves the content back.
  scrollbar.SetValue(1);
  EXPECT_FLOAT_EQ(scroll.content->anchored_position.y, 0);
}

}  // namespace
}  // namespace quillmar::ui::testing
