// The tutorial's texts on a World of its own, the contexts played in order:
// which texts each context shows or removes on the first level, what a
// built-on level, the editor and a two-text level show.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "game/game_components.h"
#include "game/tutorial.h"
#include "levels/records.h"
#include "ombrellui/controller.h"
#include "tools/tool_selection_ui.h"
#include "engine/ui/canvas.h"
#include "engine/ui/label.h"
#include "world/game_templates.h"
#include "world/stage_fixture.h"

namespace quillmar::testing {
namespace {

using Ctx = Tutorial::EContext;

// The state under test is static: the level file and model in World, the wording hooks and flags
// in Tutorial, and the hands in ToolSelectionUI. SetUp therefore starts from a reset Tutorial with
// the first level open, and a test then changes the model or the hand, plays a context and
// compares the numbers of the texts left under the World.
class TutorialTest : public StageTest {
 protected:
  void SetUp() override {
    StageTest::SetUp();
    Tutorial::ResetForTests();
    // The stub returns a bare named node, so no templates are needed to test which texts show.
    // Texts() still finds a Tutorial on it, because Tutorial attaches the component itself.
    Tutorial::text_factory() = [](int number, SceneNode& parent) {
      return &parent.CreateChild("Tutorial " + std::to_string(number));
    };
    Open("C-CKWECZAUBSL");
  }
  // The static state is cleared before the stage goes, since the hands point at a Controller made
  // in the stage's engine.
  void TearDown() override {
    Tutorial::ResetForTests();
    ToolSelectionUI::ctrl_info.clear();
    World::level_file.reset();
    StageTest::TearDown();
  }

  // Only the codename is set. Blocks in the model and texts already showing stay as they are until
  // a context is played.
  void Open(const std::string& codename) {
    auto file = std::make_shared<LevelFile>();
    file->codename = codename;
    World::level_file = file;
  }
  // The texts under the World, in number order.
  std::vector<int> Texts() {
    std::vector<int> numbers;
    for (const Tutorial* text : stage_->world().node().GetComponentsInChildren<Tutorial>(true)) {
      // Play runs no frame, so a removed text can still hang in the tree, marked for destruction.
      // When MiddleRun turns {0, 1, 16} into {3}, this check keeps the old three out of the
      // result.
      if (!text->being_destroyed()) numbers.push_back(text->number);
    }
    // Duplicates are kept, so a text spawned twice makes the comparison fail.
    std::sort(numbers.begin(), numbers.end());
    return numbers;
  }
  std::vector<int> Play(Ctx ctx) {
    Tutorial::MaybeStartTutorial(ctx);
    return Texts();
  }

 public:
  // The right hand's choice in the tool box.
  void Hold(const char* tool) {
    // Index 1 is the right hand. A second call keeps the entry and its Controller and changes only
    // the tool's name.
    ToolSelectionUI::ctrl_info.resize(2);
    ToolController& right = ToolSelectionUI::ctrl_info[1];
    if (!right.ctrl) right.Initialize(stage_->engine().CreateNode("right hand").AddComponent<Controller>());
    right.selected_tool_name = tool;
  }
  // Public, like Hold, because the rows' lambdas call it through a TutorialTest&, and a derived
  // test class can't reach a protected member through a reference to its base. The block goes
  // straight into the model, so the caller plays PlaceBlock afterwards to let the tutorial react.
  void PlaceConveyor(Int3 cell, RotationInt rotation) {
    auto conveyor = std::make_shared<ConveyorBlock>();
    conveyor->position = cell;
    conveyor->rotation = rotation;
    World::model->AddBlock(conveyor);
  }
};

TEST_F(TutorialTest, TheFirstLevelTeachesStepByStep) {
  const RotationInt turned(UnitVector3Int::left, UnitVector3Int::forward);
  // The rows are steps of one session, not separate cases: each starts from the texts, blocks and
  // tool the row before left. {5, 6}, for example, needs the 5 that CmdStop put up, so rows can't
  // be reordered or dropped alone.
  struct Row {
    const char* what;
    std::function<void(TutorialTest&)> before;
    Ctx ctx;
    std::vector<int> texts;
    int overlay;
  } rows[] = {
      {"an empty slot", nullptr, Ctx::LoadLevel, {0, 1, 16}, 0},
      {"the menu opens", nullptr, Ctx::OpenMenu, {0, 1, 2, 16}, 0},
      {"and closes", nullptr, Ctx::CloseMenu, {0, 1, 16}, 0},
      {"a run reaches cycle 7", nullptr, Ctx::MiddleRun, {3}, 0},
      {"it stops", nullptr, Ctx::CmdStop, {5}, 0},
      {"the menu after the wall", nullptr, Ctx::OpenMenu, {5, 6}, 0},
      {"a run starts", nullptr, Ctx::CmdPlay, {}, 0},
      {"the conveyor in hand", [](TutorialTest& t) { t.Hold("conveyor"); }, Ctx::PlaceBlock, {7}, 1},
      {"the first belt turned wrong", [&](TutorialTest& t) { t.PlaceConveyor(Tutorial::lvl1_pos1, turned); },
       Ctx::PlaceBlock, {21}, 0},
      {"the first belt right",
       [](TutorialTest& t) {
         // The row before left the turned conveyor in this cell, so it is taken out before the
         // right one goes in.
         World::model->RemoveBlock(Tutorial::lvl1_pos1);
         t.PlaceConveyor(Tutorial::lvl1_pos1, Tutorial::lvl1_rot1);
       },
       Ctx::PlaceBlock, {8}, 2},
      {"both belts", [](TutorialTest& t) { t.PlaceConveyor(Tutorial::lvl1_pos2, Tutorial::lvl1_rot2); },
       Ctx::PlaceBlock, {9}, 0},
      {"another tool in hand: the menu says nothing on a built level",
       [](TutorialTest& t) { t.Hold("welder"); }, Ctx::OpenMenu, {9}, 0},
  };
  for (const Row& row : rows) {
    // An empty `before` means the context alone is the step. Otherwise it runs first, so that the
    // context sees the new block or tool.
    if (row.before) row.before(*this);
    EXPECT_EQ(Play(row.ctx), row.texts) << row.what;
    EXPECT_EQ(Tutorial::statics().add_overlay, row.overlay) << row.what;
  }
  EXPECT_FALSE(Tutorial::statics().t_block_conveyor) << "no block tool: no ghost";
}

// Whether the level is built on is settled at LoadLevel. The same conveyor in hand that brings up
// text 7 in the first test shows nothing here, and the texts start only when LoadLevel is played
// again with the block gone.
TEST_F(TutorialTest, ABuiltOnLevelStaysSilentUntilReopenedEmpty) {
  PlaceConveyor(Int3(1, 0, 0), Tutorial::lvl1_rot1);
  EXPECT_EQ(Play(Ctx::LoadLevel), std::vector<int>{});
  for (Ctx ctx : {Ctx::OpenMenu, Ctx::MiddleRun, Ctx::CmdStop, Ctx::PlaceBlock}) {
    EXPECT_EQ(Play(ctx), std::vector<int>{}) << static_cast<int>(ctx);
  }
  Hold("conveyor");
  EXPECT_EQ(Play(Ctx::PlaceBlock), std::vector<int>{});
  World::model->RemoveBlock(Int3(1, 0, 0));
  EXPECT_EQ(Play(Ctx::LoadLevel), (std::vector<int>{0, 1, 16}));
}

TEST_F(TutorialTest, TheEditorShowsNoneAndTakesAwayWhatShows) {
  EXPECT_EQ(Play(Ctx::LoadLevel), (std::vector<int>{0, 1, 16}));
  // The editor is recognised by World::model being the base model itself. The solution is kept
  // aside here and put back at the end.
  const std::shared_ptr<Model> solution = World::model;
  World::model = World::model_base;
  for (Ctx ctx : {Ctx::LoadLevel, Ctx::CmdStop, Ctx::OpenMenu}) EXPECT_EQ(Play(ctx), std::vector<int>{});
  World::model = solution;
}

// No frame runs between the first two contexts, so the second must recognise the texts the first
// has just spawned; otherwise 10 and 18 would each be listed twice.
TEST_F(TutorialTest, ATwoTextLevelShowsEachTextOnce) {
  Open("C-WSVXVOEBUCP");
  Tutorial::MaybeStartTutorial(Ctx::LoadLevel);
  Tutorial::MaybeStartTutorial(Ctx::PlaceBlock);  // in the same frame
  EXPECT_EQ(Texts(), (std::vector<int>{10, 18}));
  EXPECT_EQ(Play(Ctx::OpenMenu), (std::vector<int>{10, 18}));
  EXPECT_EQ(Play(Ctx::CmdPlay), std::vector<int>{});
  Open("C-IRQWMPBSFCH");
  EXPECT_EQ(Play(Ctx::CmdStop), std::vector<int>{13});
  // A codename without texts neither adds nor removes any, so 13 from the level before is still
  // there.
  Open("C-NOTUTORIAL");
  EXPECT_EQ(Play(Ctx::LoadLevel), std::vector<int>{13}) << "other levels change nothing";
}

}  // namespace
}  // namespace quillmar::testing

namespace quillmar::testing {
namespace {

// The game's own 22 texts, made as the game makes them, with what each
// wording leaves of the A button and the thumbstick.
TEST_F(TutorialTest, TheGamesTextsAreWorldPanelsInEveryWording) {
  GameTemplates& templates = stage_->templates();
  ASSERT_EQ(templates.tutorials.size(), GameTemplates::kTutorialTexts);
  Engine& engine = stage_->engine();
  RegisterGameComponents(engine.component_types());
  // This replaces the stub from SetUp with real templates. It holds the engine and templates by
  // reference, so it must not be called once the stage is gone.
  Tutorial::text_factory() = [&](int number, SceneNode& parent) {
    return &engine.Instantiate(engine.resources().LoadTemplate(templates.tutorials.at(static_cast<size_t>(number))),
                               &parent);
  };
  std::string all;
  for (int number = 0; number < static_cast<int>(GameTemplates::kTutorialTexts); ++number) {
    Tutorial::SpawnText(number, false, false);
  }
  // One frame at 90 Hz passes before the texts are read, so the checks see them as they stand in a
  // running game.
  stage_->engine().RunFrame(SecondsToTicks(1.0 / 90));
  const std::vector<Tutorial*> texts = stage_->world().node().GetComponentsInChildren<Tutorial>(true);
  ASSERT_EQ(texts.size(), GameTemplates::kTutorialTexts);
  for (const Tutorial* text : texts) {
    const auto labels = text->node().GetComponentsInChildren<ui::Label>(true);
    // An assertion rather than an expectation, because labels[0] is read next. The length below
    // counts bytes, not characters.
    ASSERT_EQ(labels.size(), 1u) << text->number;
    EXPECT_GT(labels[0]->text.size(), 40u) << text->number;
    EXPECT_FALSE(text->node().GetComponentsInChildren<ui::Canvas>(true).empty()) << text->number;
    EXPECT_EQ(text->node().local_scale(), Vec3(Tutorial::TEXT_SCALE)) << text->number;
    // The line break keeps the end of one text and the start of the next from joining into a
    // phrase that neither contains.
    all += labels[0]->text + "\n";
  }
  // All texts are searched as one string, so a `present` phrase need occur in just one of them,
  // while an `absent` one must be missing from all 22. The curly quotes are part of the match.
  struct Row {
    Tutorial::Wording wording;
    std::vector<std::string> present, absent;
  } rows[] = {
      {Tutorial::Wording::Controllers,
       {"A button", "Press A again", "Press \u201cA\u201d", "Use the thumbstick to help you"},
       {}},
      {Tutorial::Wording::Vive,
       {"let go of the touchpad", "Press the touchpad", "(\u201cTouchpad\u201d)", "Move your finger on the touchpad"},
       {"A button", "Press A", "\u201cA\u201d", "thumbstick"}},
      {Tutorial::Wording::Desktop,
       {"let go of the F key", "Press F again", "Press \u201cF\u201d", "Use the Left, Right, Up and Down keys",
        "the trigger (Space)", "the grip (G)"},
       {"A button", "Press A", "\u201cA\u201d", "thumbstick"}},
  };
  for (const Row& row : rows) {
    // Each wording starts from the unchanged texts, so the order of the rows doesn't matter.
    const std::string worded = Tutorial::Reworded(all, row.wording);
    for (const std::string& phrase : row.present) {
      EXPECT_NE(worded.find(phrase), std::string::npos) << static_cast<int>(row.wording) << ": " << phrase;
    }
    for (const std::string& phrase : row.absent) {
      EXPECT_EQ(worded.find(phrase), std::string::npos) << static_cast<int>(row.wording) << ": " << phrase;
    }
  }
}

}  // namespace
}  // namespace quillmar::testing
