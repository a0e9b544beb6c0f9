// The level editor's settings and sharing panels and the volume rows,
// headless with scripted hands, on a custom level of the test's own.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/ui/button.h"
#include "engine/ui/input_field.h"
#include "engine/ui/label.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/slider.h"
#include "game/cmd_level_editor.h"
#include "game/level_settings.h"
#include "game/level_sharing.h"
#include "game/panel_nodes.h"
#include "game/picker_fixture.h"
#include "game/scene_setup.h"
#include "game/volume_settings.h"
#include "server/server_process.h"
#include "tools/tool_selection_ui.h"
#include "world/game_templates.h"

namespace quillmar {
namespace {

using testing::PickerTest;
using testing::WriteSlot;

// Reads a whole file into one string for the before-and-after comparisons below. A file that
// cannot be opened gives an empty string rather than an error, so a test that needs the file to
// exist has to check that on its own.
std::string FileText(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Gives each test a custom level that exists in three forms: level_ in memory, file_ on disk, and
// a solution in slot 1. OpenSettings() takes the level into the editor and from there to the
// settings panel. The tests then work the panel's controls and read the files again to see what
// was saved.
class LevelEditorTest : public PickerTest {
 protected:
  void SetUp() override {
    PickerTest::SetUp();
    level_ = std::make_shared<LevelFile>(testing::FirstBelts());
    level_->codename = "C-CCCCCCCCCCC";
    level_->category = LevelFile::CATEGORY_CUSTOM;
    level_->title = "Belt 1";
    // The call needs a second path besides the codename. It starts empty and is not read
    // afterwards, since these tests look only at the level's own file.
    std::filesystem::path picture;
    file_ = Level::GetCustomLevelFileName(level_->codename, picture);
    ASSERT_TRUE(Level::SaveCustomLevelFromEditor(*level_));
    // Slot 1 holds two belts solved in 43 cycles. The 43 is what later checks look for: an edit
    // that keeps the solution leaves it, one that invalidates it turns it into 0.
    WriteSlot(*level_, 1, 2, 43);
    StoreClient::LoadStoreOnce();
  }

  // The level open in the editor, then its settings panel.
  LevelSettingsPanel* OpenSettings() {
    // A scene must be running before a level can be opened in it, and each step after that takes
    // effect over several frames, hence the Frames calls between them. The result is null when no
    // panel came up, so callers assert on it before using it.
    LoadScene("Bkgnd Red");
    EXPECT_TRUE(SceneSetup::LoadLevel(level_, 1, nullptr, /*level_editor=*/true));
    Frames(4);
    EXPECT_TRUE(World::IsInLevelEditor());
    SceneLoader::StartCustomTask(CmdSettings::ShowSettings(Vec3(0, 1.6f, 0), Vec3(0.2f, 1.2f, 0.4f)));
    Frames(3);
    return Settings();
  }
  // Looks the panel up afresh on each call. A pointer kept from before a sky change must not be
  // used again, because that change replaces the panel with a new one.
  LevelSettingsPanel* Settings() {
    const auto found = engine().FindComponentsOfType<LevelSettingsPanel>();
    return found.empty() ? nullptr : found.front();
  }
  // The path runs from the panel's root through its child nodes, as in "Settings/Toggle Welder",
  // and T has to be the kind of control that sits at its end.
  template <class T>
  T& Control(LevelSettingsPanel& panel, const std::string& path) {
    return PanelControl<T>(panel.node(), path);
  }

  std::shared_ptr<LevelFile> level_;
  std::filesystem::path file_;
};

TEST_F(LevelEditorTest, OpeningAndClosingTheSettingsChangesNoFileAndTheEditorComesBack) {
  // Both files are kept as full text, not as parsed levels, so even a rewrite that only changed
  // the layout or the order of fields would show up as a difference.
  const std::string level_before = FileText(file_);
  const std::string slot_before = FileText(Level::GetSolutionFileName(*level_, 1));
  LevelSettingsPanel* panel = OpenSettings();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(World::current.get(), nullptr) << "the panel alone in the sky";
  EXPECT_EQ(Control<ui::InputField>(*panel, "Main/Field Title").text(), "Belt 1");
  EXPECT_TRUE(Control<ui::Toggle>(*panel, "Settings/Toggle Conveyor").is_on);
  // OpenSettings() began in "Bkgnd Red", yet Blue is the sky expected to be ticked: the tick does
  // not follow the scene the test started from.
  EXPECT_TRUE(Control<ui::Toggle>(*panel, "Settings/Sky Blue").is_on);
  EXPECT_FALSE(Control<ui::Toggle>(*panel, "Settings/Sky Red").is_on);
  EXPECT_FALSE(Control<ui::Button>(*panel, "Delete/Delete Button").IsInteractable()) << "until confirmed";
  // The press goes straight to the button's handlers, so no hand has to aim at it. The frames
  // after it give the editor time to replace the panel.
  Control<ui::Button>(*panel, "Close Button").on_click.Invoke();
  Frames(4);
  EXPECT_EQ(FileText(file_), level_before);
  EXPECT_EQ(FileText(Level::GetSolutionFileName(*level_, 1)), slot_before) << "still solved";
  ASSERT_NE(World::current.get(), nullptr) << "back in the editor";
  EXPECT_TRUE(World::IsInLevelEditor());
  // Asserted first because the next line reads the tool box's node.
  ASSERT_NE(SceneLoader::tsel_ui(), nullptr);
  EXPECT_EQ(SceneLoader::tsel_ui()->node().name(), "Level Editor Box");
}

// Makes several edits in one visit to the panel and closes it once, then reads the level back from
// disk. Besides the plain fields it follows two side effects: the solved mark in slot 1 is
// dropped, and the author's name is remembered in the local file.
TEST_F(LevelEditorTest, EditsAreSavedAndUntickingAKindDropsTheSolvedMarks) {
  LevelSettingsPanel* panel = OpenSettings();
  ASSERT_NE(panel, nullptr);
  Control<ui::InputField>(*panel, "Main/Field Title").SetText("  Belt 2 ");
  Control<ui::InputField>(*panel, "Main/Field Author").SetText("Ada");
  auto& slider = Control<ui::Slider>(*panel, "Settings/Slider MinInputSteps");
  // The slider's value 1 is shown as a word instead of a number. The next value, 6.4, lies between
  // whole steps and has to come out as 6 both in the label here and in the saved min_input_steps.
  slider.SetValue(1);
  EXPECT_EQ(LabelOf(PanelNode(panel->node(), "Settings/Value MinInputSteps"))->text, "max");
  slider.SetValue(6.4f);
  EXPECT_EQ(LabelOf(PanelNode(panel->node(), "Settings/Value MinInputSteps"))->text, "6");
  // hidden_blocks is a bit mask with a set bit for each kind taken away. Unticking this one toggle
  // must therefore leave exactly the Welder's bit set, which the check on the saved level compares
  // as a whole.
  Control<ui::Toggle>(*panel, "Settings/Toggle Welder").SetIsOn(false);
  Control<ui::Button>(*panel, "Close Button").on_click.Invoke();
  Frames(4);
  // Parsed from the file and not taken from level_, so the checks cover what reached the disk.
  const LevelFile saved = nlohmann::ordered_json::parse(FileText(file_)).get<LevelFile>();
  EXPECT_EQ(saved.title, "Belt 2") << "trimmed";
  EXPECT_EQ(saved.author, "Ada");
  EXPECT_EQ(saved.min_input_steps, 6);
  EXPECT_EQ(saved.hidden_blocks, Level::Welder);
  EXPECT_EQ(Level::LoadSolution(saved, 1).solved_cycles, 0) << "a kind taken away: no longer solved";
  EXPECT_EQ(Level::GetLocalFile().user_name, "Ada") << "the default author of new levels";
}

// Choosing a sky loads that sky's scene, which ends the panel the player is using. The test checks
// that the new panel stands in the same place, holds the title that had not been saved yet, and
// still saves everything when it is finished.
TEST_F(LevelEditorTest, AnotherSkyMakesThePanelAgainInItsSceneWhereItWasWithTheEditsKept) {
  LevelSettingsPanel* panel = OpenSettings();
  ASSERT_NE(panel, nullptr);
  // Sixty frames are one second at the fixture's frame length. Taking the position earlier would
  // record a point on the way up, and the comparison with the new panel would fail.
  Frames(60);  // it has glided up
  const Vec3 was_at = panel->node().position();
  Control<ui::InputField>(*panel, "Main/Field Title").SetText("Dusky");
  // From the frames after this line on, `panel` belongs to the scene that was left. It is only
  // compared as an address below and never read through.
  Control<ui::Toggle>(*panel, "Settings/Sky Dusk").SetIsOn(true);
  Frames(4);
  EXPECT_EQ(engine().current_scene().name(), "Bkgnd Dusk");
  LevelSettingsPanel* again = Settings();
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again, panel);
  // The distance is in metres, so the new panel may be at most a centimetre off.
  EXPECT_NEAR(glm::length(again->node().position() - was_at), 0, 0.01f);
  EXPECT_EQ(Control<ui::InputField>(*again, "Main/Field Title").text(), "Dusky");
  EXPECT_TRUE(Control<ui::Toggle>(*again, "Settings/Sky Dusk").is_on);
  EXPECT_FALSE(Control<ui::Toggle>(*again, "Settings/Sky Blue").is_on);
  // Half a second more: a new panel that repeated the opening glide would have moved away from
  // was_at by now.
  Frames(30);
  EXPECT_NEAR(glm::length(again->node().position() - was_at), 0, 0.01f) << "it stays there";
  again->Finish();
  Frames(4);
  const LevelFile saved = nlohmann::ordered_json::parse(FileText(file_)).get<LevelFile>();
  EXPECT_EQ(saved.background, "Dusk");
  EXPECT_EQ(saved.title, "Dusky");
  // The contrast to unticking a kind: the same slot still has its 43 cycles after the sky was
  // changed.
  EXPECT_EQ(Level::LoadSolution(saved, 1).solved_cycles, 43) << "a sky keeps the solutions";
}

TEST_F(LevelEditorTest, DeletingTheLevelErasesItsFileAndGoesBackToIntro) {
  LevelSettingsPanel* panel = OpenSettings();
  ASSERT_NE(panel, nullptr);
  // The toggle is the confirmation. Without it the button is not interactable, as the first test
  // of this fixture checks on a freshly opened panel.
  Control<ui::Toggle>(*panel, "Delete/Delete Toggle").SetIsOn(true);
  ASSERT_TRUE(Control<ui::Button>(*panel, "Delete/Delete Button").IsInteractable());
  Control<ui::Button>(*panel, "Delete/Delete Button").on_click.Invoke();
  Frames(4);
  EXPECT_FALSE(std::filesystem::exists(file_));
  EXPECT_EQ(engine().current_scene().name(), "Intro");
}

// Compares the sky toggles in the panel's template with the table of sky names. The vectors must
// match in order as well as in content, so a sky added to one side only, or put in another place,
// fails here.
TEST_F(LevelEditorTest, TheSettingsPanelHasOneSkyTogglePerSkyOfTheTemplateTable) {
  GameTemplates* templates = SceneLoader::game_templates();
  LoadScene("Bkgnd Red");
  templates = SceneLoader::game_templates();
  ASSERT_NE(templates, nullptr);
  // The template's nodes are inspected directly; no panel is created in the scene for this.
  const Template panel = engine().resources().LoadTemplate(templates->levelSettingsTemplate);
  std::vector<std::string> toggles;
  for (const auto& child : panel.root->Find("Settings")->children()) {
    // Only children whose name starts with "Sky " count, and the four characters are cut off: "Sky
    // Dusk" gives "Dusk", while "Toggle Welder" is passed over.
    if (child->name().starts_with("Sky ")) toggles.push_back(child->name().substr(4));
  }
  EXPECT_EQ(toggles, templates->skyboxNames);
  for (const std::string& sky : templates->skyboxNames) EXPECT_TRUE(LevelSettingsPanel::IsValidBkgndName(*panel.root, sky));
  // The counterexample: without it, a check that accepted any name at all would pass the loop
  // above.
  EXPECT_FALSE(LevelSettingsPanel::IsValidBkgndName(*panel.root, "Purple"));
}

// Where the keyboard overlapped the panel's controls, the pointer would
// take the nearer keyboard: it hangs under the panel.
TEST_F(LevelEditorTest, TheKeyboardHangsUnderTheSettingsPanelClearOfItsControls) {
  LevelSettingsPanel* panel = OpenSettings();
  ASSERT_NE(panel, nullptr);
  SceneNode& root = panel->node();
  auto& layout = *root.GetComponent<ui::RectTransform>();
  // The rectangles read below are results of the layout, so it has to be applied before them.
  layout.ApplyLayout();
  SceneNode& keys = PanelNode(root, "Keyboard");
  const ui::Rect below = layout.rect(), board = keys.GetComponent<ui::RectTransform>()->rect();
  // Each rectangle is in its own node's units, so both edges are brought into world space before
  // they are compared: the middle of the panel's lower edge and the middle of the keyboard's upper
  // edge.
  const Vec3 panel_bottom = root.TransformPoint(Vec3(below.center().x, below.y, 0));
  const Vec3 board_top = keys.TransformPoint(Vec3(board.center().x, board.y_max(), 0));
  EXPECT_LT(board_top.y, panel_bottom.y);
  EXPECT_NEAR(board_top.x, panel_bottom.x, 1e-4f) << "centred under it";
  // A vector, not a point, is transformed, so the keyboard's scale counts but its position does
  // not.
  const float width = glm::length(keys.TransformVector(Vec3(board.width, 0, 0)));
  EXPECT_NEAR(width, 0.36f, 0.01f) << "metres wide";
}

TEST_F(LevelEditorTest, TheSharingPanelSaysWhyALevelCanOrCannotBePublished) {
  // The first three flags build the situation, the others are what the panel must then show.
  // `valid` stands for a level with a real title; when it is false the level is named "Unnamed".
  struct Case {
    const char* what;
    bool solved, valid, in_store;
    bool publish, remove, agreement, cannot, no_name, can_publish, can_republish;
  };
  const Case cases[] = {
      {"solved, named, new", true, true, false, true, false, true, false, false, true, false},
      {"solved, named, published", true, true, true, true, true, false, false, false, false, true},
      {"not solved", false, true, false, false, false, true, true, false, false, false},
      {"solved, unnamed", true, false, false, false, false, true, false, true, false, false},
      {"published, then unsolved", false, true, true, false, true, false, true, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts with a fresh store client, so the store of the case before cannot decide
    // whether this level counts as published.
    StoreClient::ResetForTests();
    std::vector<std::shared_ptr<LevelFile>> store = {testing::StoreLevel("C-AAAAAAAAA01", "A")};
    if (c.in_store) store.push_back(testing::StoreLevel(level_->codename, "Workshop"));
    WriteStore(store);
    StoreClient::LoadStoreOnce();
    // Zero cycles writes a slot that has blocks but is not solved.
    WriteSlot(*level_, 1, 2, c.solved ? 43 : 0);
    level_->title = c.valid ? "Belt 1" : "Unnamed";
    LoadScene("Bkgnd Red");
    SceneNode& made = engine().Instantiate(
        engine().resources().LoadTemplate(SceneLoader::game_templates()->levelSharingTemplate));
    auto* sharing = made.GetComponent<LevelSharing>();
    // Set before the first frame runs, so the panel has its level by the time its buttons are
    // checked.
    sharing->level_file = level_;
    Frame();
    // active_self is the node's own flag, whatever its parents' state. That is why the "not
    // solved" case can expect Agreement to be on while CanPublish, the node above it, is off.
    const auto shown = [&](const char* path) { return PanelNode(made, path).active_self(); };
    EXPECT_EQ(PanelControl<ui::Button>(made, "Commands/1/Publish Button").IsInteractable(), c.publish);
    EXPECT_EQ(shown("Commands/1/Remove Button"), c.remove);
    EXPECT_EQ(shown("Commands/1/CanPublish/Agreement"), c.agreement);
    EXPECT_EQ(shown("Commands/1/CannotPublish"), c.cannot);
    EXPECT_EQ(shown("Commands/1/NoName"), c.no_name);
    EXPECT_EQ(shown("Commands/1/CanPublish"), c.can_publish);
    EXPECT_EQ(shown("Commands/1/CanRepublish"), c.can_republish);
    EXPECT_TRUE(shown("Commands/1"));
    EXPECT_FALSE(shown("Commands/2"));
  }
  // Without a server the upload fails; the answer is shown as it came.
  auto* sharing = engine().FindComponentsOfType<LevelSharing>().front();
  // Calls the method directly. The last case left this level unsolved with the publish button
  // disabled, so a press would not be the way in.
  sharing->PublishOnWorkshop();
  EXPECT_EQ(LabelOf(PanelNode(sharing->node(), "Commands/2/Text"))->text, LevelSharing::kUploading);
  // The answer is handed over only inside Poll(); until then the panel keeps the uploading text.
  StoreClient::Poll();
  EXPECT_EQ(LabelOf(PanelNode(sharing->node(), "Commands/2/Text"))->text, "✖ Upload failed");
  EXPECT_FALSE(LabelOf(PanelNode(sharing->node(), "Commands/2/Text"))->rich_text) << "outside input: plain text";
  // An answer to a panel already closed reaches no panel.
  sharing->PublishOnWorkshop();
  // The frame between closing and polling lets the panel go first, so that the answer really
  // arrives after it.
  sharing->CloseDialog();
  Frame();
  EXPECT_NO_THROW(StoreClient::Poll());
}

// The real level server on loopback takes the level; its answer comes once
// the panel is closed, and the level's score still goes to the server, with
// a store update after it.
TEST_F(LevelEditorTest, AnAnswerToAClosedSharingPanelStillReportsTheScore) {
  namespace server = quillmar::server::testing;
  // The server has to be running before the settings are built, because its address and
  // certificate come from it. The other settings are copied from the current ones, which keeps the
  // test in its own data folder.
  server::ServerProcess level_server(dir_ / "server",
                                     server::WithoutAddressLimits({"--seed", server::BuiltInLevelsFile().string()}));
  LevelSettings settings = Level::Settings();
  settings.server_url = level_server.BaseUrl();
  settings.server_certificate = level_server.CertificateFile();
  Level::ResetForTests(settings);
  LoadScene("Bkgnd Red");
  SceneNode& made =
      engine().Instantiate(engine().resources().LoadTemplate(SceneLoader::game_templates()->levelSharingTemplate));
  auto* sharing = made.GetComponent<LevelSharing>();
  sharing->level_file = level_;
  Frame();
  // The wait below ends when these statistics arrive, so it would prove nothing if they were
  // already there.
  ASSERT_TRUE(level_->score_stats.empty());
  sharing->PublishOnWorkshop();
  // Closed before the first Poll(), so no answer can have been delivered while the panel was open.
  sharing->CloseDialog();
  Frame();
  // The answer, then the score report's, each finished by a poll.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Ends on the first of three events: the statistics are in, nothing is pending any more, or
  // thirty seconds have passed. The last two leave score_stats empty and fail the check after the
  // loop instead of hanging the test.
  while (level_->score_stats.empty() && StoreClient::HasPendingExchanges() &&
         std::chrono::steady_clock::now() < deadline) {
    StoreClient::WaitForProgress(std::chrono::milliseconds(200));
    StoreClient::Poll();
  }
  EXPECT_FALSE(level_->score_stats.empty()) << "the server's statistics of the level's score";
  // Checked without another Poll(), which could finish the store update and leave nothing pending.
  EXPECT_TRUE(StoreClient::HasPendingExchanges()) << "the store update after the score";
  EXPECT_EQ(level_server.Stop(), 0);
}

TEST(VolumeRows, TheStepNearestTheSettingAndThoseBeforeItAreLit) {
  EXPECT_EQ(VolumeSettings::Nearest(VolumeSettings::VOLUMES, 0.3f), 1) << "0.25 is nearest 0.3";
  // 0.375 is 0.125 away from both 0.25 and 0.5, and the lower step wins.
  EXPECT_EQ(VolumeSettings::Nearest(VolumeSettings::VOLUMES, 0.375f), 1) << "a tie takes the first";
  EXPECT_EQ(VolumeSettings::Nearest(VolumeSettings::PASSTHROUGH_VOLUMES, 5), 4);
  const Color red{1, 0, 0, 0.33f}, grey{0.26f, 0.26f, 0.26f, 1};
  // The arguments are the button's step, the step that is set and the last step. With step 1 set,
  // buttons 0 and 1 are lit and button 2 is grey. Button 0 is faint only when it is itself the set
  // step.
  EXPECT_EQ(VolumeSettings::ButtonColor(0, 1, 6), red);
  EXPECT_EQ(VolumeSettings::ButtonColor(1, 1, 6), red);
  EXPECT_EQ(VolumeSettings::ButtonColor(2, 1, 6), grey);
  EXPECT_EQ(VolumeSettings::ButtonColor(0, 0, 6), Color(1, 0, 0, 0.06f)) << "silence: faint";
  EXPECT_EQ(VolumeSettings::ButtonColor(6, 6, 6), Color(1, 0, 0, 0.5f)) << "the loudest";
}

TEST_F(PickerTest, TheVolumeRowsOfIntroSetTheVolumesAndSaveThem) {
  // Set before the picker opens, so the rows have to take their first colours from the stored
  // setting.
  Level::GetLocalFile().music_volume = 0.3f;
  OpenPicker();
  VolumeSettings* volume = engine().FindComponentsOfType<VolumeSettings>().front();
  SceneNode& music = PanelNode(volume->node(), "Music");
  // The row's children are in step order, so the child's index is also the index of its volume
  // step.
  const auto colour = [&](int j) { return music.children()[static_cast<size_t>(j)]->GetComponent<ui::Button>()->colors.normal_color; };
  EXPECT_EQ(colour(1), Color(1, 0, 0, 0.33f)) << "0.3 lights the 0.25 step";
  EXPECT_EQ(colour(2), Color(0.26f, 0.26f, 0.26f, 1));
  music.children()[5]->GetComponent<ui::Button>()->on_click.Invoke();
  Frames(2);
  EXPECT_FLOAT_EQ(Level::GetLocalFile().music_volume, 1.4f);
  EXPECT_EQ(colour(5), Color(1, 0, 0, 0.33f));
  // Read back from the local file with the picker still open: the press alone must have saved the
  // volume.
  std::ifstream saved(dir_ / "data" / "Local.jsl");
  EXPECT_FLOAT_EQ(nlohmann::json::parse(saved)["music_volume"].get<float>(), 1.4f);
}

}  // namespace
}  // namespace quillmar
