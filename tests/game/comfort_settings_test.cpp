// The comfort settings in the game, with scripted hands: each one applied
// at once and saved in the local file, the seated height set by holding a
// grip that moves nothing, and a local file without them playing as before.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "engine/ui/label.h"
#include "game/comfort_settings.h"
#include "game/game_fixture.h"
#include "game/play_level.h"
#include "game/scene_setup.h"
#include "game/seated_height_gesture.h"
#include "ombrellui/ombrell.h"
#include "tools/scaler_rotater.h"
#include "tools/tool_selection_ui.h"

namespace quillmar {
namespace {

constexpr Vec3 kHand{0.3f, 1.1f, -0.35f};  // the right hand, in the room: beside the factory

class ComfortInTheGame : public testing::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    ScriptFrame& live = scripted().live;
    live.head_position = Vec3(0, 1.35f, -0.75f);
    live.head_rotation = Quat(0.97630f, 0.21644f, 0, 0);
    live.hands[0].position = Vec3(-0.8f, 0.3f, -0.5f);
    live.hands[1].position = kHand;
  }

  ScriptedHand& RightHand() { return scripted().live.hands[1]; }
  static Controller& Right() { return *Controller::GetController(1); }

  // "First belts" open, shown with its editing tool box.
  ToolSelectionUI& OpenFirstBelts() {
    LoadScene("Bkgnd Blue");
    std::variant<PlayLevel, std::string> opened = OpenPlayLevel(testing::FirstBeltsLevel(), "", 1);
    EXPECT_TRUE(std::holds_alternative<PlayLevel>(opened));
    SceneSetup::LoadLevel(std::move(std::get<PlayLevel>(opened)), /*level_editor=*/false);
    for (int i = 0; i < 10 && !(ToolSelectionUI::OnDisplay() && !ToolSelectionUI::OnDisplay()->grayed_tools.empty());
         ++i) {
      Frame();
    }
    ToolSelectionUI* box = ToolSelectionUI::OnDisplay();
    EXPECT_NE(box, nullptr);
    return *box;
  }

  static GrayTool* Entry(const ToolSelectionUI& box, const std::string& name) {
    for (const Ref<GrayTool>& entry : box.grayed_tools) {
      if (entry && entry->toolName == name) return entry.get();
    }
    ADD_FAILURE() << "no entry " << name;
    return nullptr;
  }

  // Where an entry stands from the hand, in the frame of the menu the right
  // hand opens.
  Vec3 FromTheHand(ToolSelectionUI& box, const std::string& name) {
    RightHand().state.touchpad_pressed = true;
    Frames(3);
    EXPECT_TRUE(box.menu_open);
    const Vec3 from_hand =
        box.node().InverseTransformPoint(Entry(box, name)->node().position()) -
        box.node().InverseTransformPoint(Right().position());
    RightHand().state.touchpad_pressed = false;
    Frames(2);
    return from_hand;
  }

  nlohmann::json SavedLocalFile() const {
    std::ifstream in(dir_ / "data" / "Local.jsl");
    return nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
  }

  // The game started again on the same data directory: the local file is
  // read anew, and the next scene applies it.
  void Restart(const std::string& local_file) {
    if (!local_file.empty()) {
      std::filesystem::create_directories(dir_ / "data");
      std::ofstream(dir_ / "data" / "Local.jsl") << local_file;
    }
    const LevelSettings settings = Level::Settings();
    Level::ResetForTests(settings);
    LoadScene("Bkgnd Blue");
  }

  static float RigHeight() { return Ombrell::GetCameraRigTransform()->position().y; }
};

TEST_F(ComfortInTheGame, LeftHandedMirrorsTheToolsOfTheBoxOnDisplayAtOnceAndKeepsTheCommands) {
  ToolSelectionUI& box = OpenFirstBelts();
  std::map<std::string, Vec3> before;
  for (const Ref<GrayTool>& entry : box.grayed_tools) before[entry->toolName] = entry->node().local_position();
  const Vec3 conveyor_right_handed = FromTheHand(box, "Conveyor");
  EXPECT_LT(conveyor_right_handed.x, -0.03f) << "left of the right hand";
  EXPECT_EQ(ComfortSettings::PointingHandIndex(), 1);

  ComfortSettings::SetLeftHanded(true);
  for (const Ref<GrayTool>& entry : box.grayed_tools) {
    SCOPED_TRACE(entry->toolName);
    const Vec3 was = before[entry->toolName];
    const Vec3 now = entry->node().local_position();
    if (entry->HasCommand()) {
      EXPECT_EQ(now, was) << "commands read left to right";
    } else {
      EXPECT_NEAR(now.x, -was.x, 1e-5f);
      EXPECT_NEAR(now.y, was.y, 1e-5f);
      EXPECT_NEAR(now.z, was.z, 1e-5f);
    }
  }
  const Vec3 conveyor_left_handed = FromTheHand(box, "Conveyor");
  EXPECT_NEAR(conveyor_left_handed.x, -conveyor_right_handed.x, 1e-3f) << "as far to the hand's right";
  EXPECT_NEAR(conveyor_left_handed.y, conveyor_right_handed.y, 1e-3f);
  EXPECT_EQ(ComfortSettings::PointingHandIndex(), 0);
  EXPECT_EQ(SavedLocalFile().value("left_handed", false), true);

  // The box that replaces it is laid out for the left hand from its start.
  SceneLoader::AddToolSelectionUI(SceneLoader::game_templates()->toolSelectionUI, /*deselect=*/true);
  Frames(3);
  ToolSelectionUI* next = ToolSelectionUI::OnDisplay();
  ASSERT_NE(next, nullptr);
  ASSERT_NE(next, &box);
  EXPECT_NEAR(Entry(*next, "Conveyor")->node().local_position().x, -before["Conveyor"].x, 1e-5f);

  ComfortSettings::SetLeftHanded(false);
  EXPECT_NEAR(Entry(*next, "Conveyor")->node().local_position().x, before["Conveyor"].x, 1e-5f);
}

// The rig of the head and hands goes down, so the factory, the panels and
// everything else placed in the world stand higher around the player; what
// the player holds stays in the hand.
TEST_F(ComfortInTheGame, ASeatedHeightRaisesTheFactoryAroundThePlayerAtOnce) {
  OpenFirstBelts();
  SceneNode& head = *Ombrell::GetHeadTransform();
  const Vec3 factory = World::current->node().position();
  ASSERT_NEAR(head.position().y, 1.35f, 1e-5f);

  ComfortSettings::SetSeatedHeightOffset(0.3f);
  Frames(2);
  EXPECT_NEAR(head.position().y, 1.05f, 1e-5f);
  EXPECT_NEAR(Right().position().y, kHand.y - 0.3f, 1e-5f) << "the hand as the tools read it";
  EXPECT_EQ(World::current->node().position(), factory) << "the factory stays in the world";
  EXPECT_NEAR((factory - head.position()).y, (factory.y - 1.35f) + 0.3f, 1e-5f) << "0.3 m higher for the player";
  EXPECT_FLOAT_EQ(SavedLocalFile().value("seated_height_offset", 0.0f), 0.3f);

  const struct {
    float asked, kept;
  } clamps[] = {{5.0f, ComfortSettings::kMaxSeatedHeightOffset},
                {-5.0f, ComfortSettings::kMinSeatedHeightOffset},
                {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
  for (const auto& c : clamps) {
    ComfortSettings::SetSeatedHeightOffset(c.asked);
    EXPECT_EQ(ComfortSettings::SeatedHeightOffset(), c.kept) << c.asked;
    EXPECT_FLOAT_EQ(RigHeight(), -c.kept) << c.asked;
  }
}

TEST_F(ComfortInTheGame, HoldingOneGripStillForTwoSecondsWhereItMovesNothingSetsTheSeatedHeight) {
  LoadScene("Bkgnd Blue");  // no level open: a grip moves nothing
  ASSERT_EQ(SceneLoader::scaler_rotater(), nullptr);
  RightHand().position = Vec3(0.3f, 0.75f, -0.3f);
  RightHand().state.grip_pressed = true;
  Frames(115);  // 1.92 s
  EXPECT_EQ(ComfortSettings::SeatedHeightOffset(), 0.0f) << "not yet";
  Frames(8);
  EXPECT_NEAR(ComfortSettings::SeatedHeightOffset(), 0.75f - SceneSetup::kCentreHeight, 1e-4f);
  EXPECT_NE(std::find(scripted().haptic_pulses.begin(), scripted().haptic_pulses.end(),
                      std::make_pair(1, SeatedHeightGesture::kSetPulse)),
            scripted().haptic_pulses.end());
  Frames(2);
  EXPECT_NEAR(Right().position().y, SceneSetup::kCentreHeight, 1e-4f) << "where a level's centre will stand";
  Frames(200);
  EXPECT_NEAR(ComfortSettings::SeatedHeightOffset(), -0.25f, 1e-4f) << "once per grip";

  // A hand that keeps moving, and both grips, never set it.
  RightHand().state.grip_pressed = false;
  Frames(2);
  RightHand().state.grip_pressed = true;
  for (int i = 0; i < 8; ++i) {
    RightHand().position.y = 0.6f + (i % 2 == 0 ? 0.05f : 0.0f);
    Frames(30);
  }
  RightHand().position.y = 0.6f;
  scripted().live.hands[0].state.grip_pressed = true;
  Frames(180);
  EXPECT_NEAR(ComfortSettings::SeatedHeightOffset(), -0.25f, 1e-4f);
  scripted().live.hands[0].state.grip_pressed = false;
  RightHand().state.grip_pressed = false;
  Frames(2);

  // With a level open the grip holds the factory, however still.
  OpenFirstBelts();
  ASSERT_NE(SceneLoader::scaler_rotater(), nullptr);
  RightHand().state.grip_pressed = true;
  Frames(180);
  EXPECT_NEAR(ComfortSettings::SeatedHeightOffset(), -0.25f, 1e-4f);
  EXPECT_EQ(SceneLoader::scaler_rotater()->grip_first.get(), &Right()) << "the factory is held";
}

TEST_F(ComfortInTheGame, PointerSmoothingSteadiesThePoseTheToolsAndTheLaserReadButNotTheDrawnHand) {
  LoadScene("Bkgnd Blue");
  ComfortSettings::SetPointerSmoothing(PointerSmoothing::High);
  ASSERT_TRUE(Controller::pose_filter());
  const Vec3 still(0.2f, 1.1f, -0.3f);
  constexpr float kTremor = 0.004f;  // metres, at 6 Hz
  float read = 0, drawn = 0;
  for (int i = 0; i < 180; ++i) {
    RightHand().position = still + Vec3(kTremor * std::sin(6.2831853f * 6 * static_cast<float>(i) * kFrame), 0, 0);
    Frame();
    if (i < 120) continue;
    read = std::max(read, glm::length(Right().position() - still));
    drawn = std::max(drawn, glm::length(Right().hotspot()->position() - still));
  }
  EXPECT_LT(read, kTremor / 4);
  EXPECT_GT(drawn, kTremor * 0.9f) << "the hand is drawn where it is";
  EXPECT_EQ(SavedLocalFile().value("pointer_smoothing", ""), "high");

  ComfortSettings::SetPointerSmoothing(PointerSmoothing::Off);
  EXPECT_FALSE(Controller::pose_filter());
  RightHand().position = still + Vec3(kTremor, 0, 0);
  Frame();
  EXPECT_EQ(Right().position(), RightHand().position);
}

TEST_F(ComfortInTheGame, LargeTextLaysEveryLabelOutLargerAtOnce) {
  LoadScene("Bkgnd Blue");
  SceneNode& node = engine().CreateNode("Text");
  ui::Label& label = node.AddComponent<ui::Label>();
  label.text = "Aa";
  label.font_size = 20;
  ASSERT_FALSE(label.Layout().chars.empty());
  EXPECT_FLOAT_EQ(label.Layout().chars[0].style.size, 20);
  ComfortSettings::SetLargeText(true);
  EXPECT_FLOAT_EQ(label.Layout().chars[0].style.size, 20 * ComfortSettings::kLargeTextScale);
  label.text = "<size=10>a</size>";
  EXPECT_FLOAT_EQ(label.Layout().chars[0].style.size, 10 * ComfortSettings::kLargeTextScale) << "tagged sizes too";
  EXPECT_EQ(SavedLocalFile().value("large_text", false), true);
  ComfortSettings::SetLargeText(false);
  EXPECT_FLOAT_EQ(label.Layout().chars[0].style.size, 10);
}

// Each scene's start applies the file: one without the comfort keys plays
// as before, one with them (written by an earlier game) applies them all.
TEST_F(ComfortInTheGame, TheLocalFileIsAppliedAtEachStartAndOneWithoutTheComfortKeysPlaysAsBefore) {
  Restart(R"({"machine_ident": "abcdefghijklmnop", "user_name": "Ann", "music_volume": 0.5})");
  EXPECT_FALSE(ToolSelectionUI::tools_mirrored());
  EXPECT_EQ(RigHeight(), 0.0f);
  EXPECT_FALSE(Controller::pose_filter());
  EXPECT_EQ(ui::Label::TextScale(), 1.0f);
  ComfortSettings::SetLeftHanded(true);  // saved beside what the file held
  const nlohmann::json saved = SavedLocalFile();
  EXPECT_EQ(saved.value("user_name", ""), "Ann");
  EXPECT_FLOAT_EQ(saved.value("music_volume", 0.0f), 0.5f);

  Restart(R"({"machine_ident": "abcdefghijklmnop", "left_handed": true, "seated_height_offset": -0.2,)"
          R"( "pointer_smoothing": "low", "large_text": true})");
  EXPECT_TRUE(ToolSelectionUI::tools_mirrored());
  EXPECT_FLOAT_EQ(RigHeight(), 0.2f);
  EXPECT_TRUE(Controller::pose_filter());
  EXPECT_EQ(ComfortSettings::GetPointerSmoothing(), PointerSmoothing::Low);
  EXPECT_EQ(ui::Label::TextScale(), ComfortSettings::kLargeTextScale);
}

}  // namespace
}  // namespace quillmar
