// The comfort rows of the settings panel in "Intro", headless with scripted
// hands: they show what the local file holds when the panel opens, and a
// press of the laser on each row's buttons changes the setting at once,
// saves it in "Local.jsl" and writes `setting_changed`.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/event_log.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "engine/ui/rect_transform.h"
#include "game/comfort_rows.h"
#include "game/comfort_settings.h"
#include "game/panel_nodes.h"
#include "game/picker_fixture.h"
#include "ombrellui/ombrell.h"
#include "tools/tool_selection_ui.h"

namespace quillmar {
namespace {

class SettingsPanelTest : public testing::PickerTest {
 protected:
  void SetUp() override {
    PickerTest::SetUp();
    std::filesystem::create_directories(dir_);
    std::string error;
    ASSERT_TRUE(EventLog::Open(dir_ / "events.jsonl", &error)) << error;
  }
  void TearDown() override {
    PickerTest::TearDown();
    EventLog::Close();
  }

  // A local file as an earlier game left it, read when the picker opens.
  void WriteLocalFile(const std::string& text) {
    std::filesystem::create_directories(dir_ / "data");
    std::ofstream(dir_ / "data" / "Local.jsl") << text;
    const LevelSettings settings = Level::Settings();
    Level::ResetForTests(settings);
  }

  SceneNode& Rows() { return engine().FindComponentsOfType<ComfortRows>().front()->node(); }
  SceneNode& Cell(const std::string& row, size_t j) { return *PanelNode(Rows(), row).children().at(j); }

  // The lit buttons of a row, by index.
  std::vector<size_t> Lit(const std::string& row) {
    std::vector<size_t> lit;
    const std::vector<ui::Button*> buttons =
        PanelNode(Rows(), row).GetComponentsInChildren<ui::Button>(/*include_inactive=*/true);
    for (size_t j = 0; j < buttons.size(); ++j) {
      if (buttons[j]->colors.normal_color == ComfortRows::ChoiceColor(true)) lit.push_back(j);
    }
    return lit;
  }

  std::string SeatedValue() { return LabelOf(PanelNode(Rows(), "Seated height Value"))->text; }

  // The right hand, held where a player stands, points its laser at the
  // middle of a button and pulls the trigger. The hands are placed in the
  // room, which a seated height has moved.
  void Press(SceneNode& cell) {
    const Vec3 at = cell.TransformPoint(Vec3(cell.GetComponent<ui::RectTransform>()->rect().center(), 0));
    const Vec3 hand(0.25f, 1.1f, 0.2f);
    const Vec3 room = Ombrell::GetCameraRigTransform()->position();
    ScriptedHand& right = scripted().live.hands[1];
    right.position = hand;
    right.rotation = LookRotation(at - (hand + room));
    Frames(3);
    right.state.trigger_pressed = true;
    Frames(2);
    right.state.trigger_pressed = false;
    Frames(3);
  }

  nlohmann::json SavedLocalFile() const {
    std::ifstream in(dir_ / "data" / "Local.jsl");
    return nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
  }

  nlohmann::json LastEvent(const std::string& name) const {
    nlohmann::json last;
    std::ifstream in(dir_ / "events.jsonl");
    for (std::string line; std::getline(in, line);) {
      nlohmann::json event = nlohmann::json::parse(line);
      if (event["event"] == name) last = std::move(event);
    }
    return last;
  }
};

// Metres as a float holds them, whichever way they were written.
void ExpectValue(const nlohmann::json& value, const nlohmann::json& expected) {
  if (expected.is_number_float()) {
    ASSERT_TRUE(value.is_number()) << value;
    EXPECT_NEAR(value.get<double>(), expected.get<double>(), 1e-6);
  } else {
    EXPECT_EQ(value, expected);
  }
}

TEST_F(SettingsPanelTest, TheRowsShowWhatTheLocalFileHolds) {
  WriteLocalFile(R"({"machine_ident": "abcdefghijklmnop", "left_handed": true, "seated_height_offset": 0.2,)"
                 R"( "pointer_smoothing": "high", "large_text": true})");
  OpenPicker();
  EXPECT_EQ(Lit("Left-handed"), std::vector<size_t>{1});
  EXPECT_EQ(Lit("Seated height"), std::vector<size_t>{3});
  EXPECT_EQ(SeatedValue(), "+0.20 m");
  EXPECT_EQ(Lit("Pointer smoothing"), std::vector<size_t>{2});
  EXPECT_EQ(Lit("Large text"), std::vector<size_t>{1});
}

TEST_F(SettingsPanelTest, AnOffsetTheGripSetBetweenTheStepsLightsNoneAndIsShownAsItStands) {
  WriteLocalFile(R"({"machine_ident": "abcdefghijklmnop", "seated_height_offset": -0.33})");
  OpenPicker();
  EXPECT_EQ(Lit("Seated height"), std::vector<size_t>{});
  EXPECT_EQ(SeatedValue(), "-0.33 m");
  EXPECT_EQ(Lit("Left-handed"), std::vector<size_t>{0}) << "the keys the file lacks read as off";
  EXPECT_EQ(Lit("Pointer smoothing"), std::vector<size_t>{0});
}

// Each press goes through the laser, as a player's would.
TEST_F(SettingsPanelTest, PressingEachRowsButtonsChangesTheSettingAtOnceSavesItAndLogsIt) {
  OpenPicker();
  struct Case {
    std::string row;
    size_t button;
    std::string key;
    nlohmann::json value;
  };
  const Case cases[] = {
      {"Left-handed", 1, "left_handed", true},
      {"Seated height", 4, "seated_height_offset", 0.4},
      {"Seated height", 0, "seated_height_offset", -0.4},
      {"Pointer smoothing", 1, "pointer_smoothing", "low"},
      {"Pointer smoothing", 2, "pointer_smoothing", "high"},
      {"Large text", 1, "large_text", true},
      {"Pointer smoothing", 0, "pointer_smoothing", "off"},
      {"Left-handed", 0, "left_handed", false},
      {"Large text", 0, "large_text", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row + " " + std::to_string(c.button));
    Press(Cell(c.row, c.button));
    EXPECT_EQ(Lit(c.row), std::vector<size_t>{c.button});
    ExpectValue(SavedLocalFile()[c.key], c.value);
    const nlohmann::json event = LastEvent("setting_changed");
    EXPECT_EQ(event.value("name", ""), c.key);
    ExpectValue(event["value"], c.value);
  }
  // What each setting does, applied while the panel is still open.
  Press(Cell("Left-handed", 1));
  EXPECT_TRUE(ToolSelectionUI::tools_mirrored());
  Press(Cell("Large text", 1));
  EXPECT_EQ(ui::Label::TextScale(), ComfortSettings::kLargeTextScale);
  Press(Cell("Pointer smoothing", 2));
  EXPECT_TRUE(Controller::pose_filter());
  Press(Cell("Seated height", 3));
  EXPECT_FLOAT_EQ(Ombrell::GetCameraRigTransform()->position().y, -0.2f) << "the rig goes down, the scene up";
  EXPECT_EQ(SeatedValue(), "+0.20 m");
}

}  // namespace
}  // namespace quillmar
