// The commands that belong to running, as the tool box executes them: the
// speed box's items, the input-speed selector, back from the level editor;
// and the tool boxes they replace.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "engine/ui/label.h"
#include "engine/ui/rect_transform.h"
#include "game/cmd_speed.h"
#include "game/cmd_level_editor.h"
#include "game/run_fixture.h"
#include "game/scene_loader.h"
#include "tools/animate_fade_out.h"
#include "tools/tool_base.h"
#include "tools/tool_selection_ui.h"

namespace quillmar {
namespace {

using testing::kFirstBelts;
using testing::RunTest;

class RunCommands : public RunTest {
 protected:
  Controller& right() { return *Ombrell::GetControllers()[1]; }
};

TEST_F(RunCommands, AReplacedToolBoxIsGoneAtOnceAndTheNewOneComesAtTheNextFrame) {
  ASSERT_NO_FATAL_FAILURE(Open(kFirstBelts));
  const std::string speed_box = SceneLoader::game_templates()->speedSelectionUI;
  // The level's editing tool box is on display: the speed box replaces it.
  SceneLoader::AddToolSelectionUI(speed_box, false);
  Frame(kRunFrame);
  Ref<ToolSelectionUI> first = SceneLoader::tsel_ui();
  ASSERT_TRUE(first);
  SceneLoader::AddToolSelectionUI(speed_box, false);
  EXPECT_EQ(SceneLoader::tsel_ui(), nullptr) << "none for the rest of the frame";
  EXPECT_TRUE(first->being_destroyed());
  Frame(kRunFrame);
  EXPECT_FALSE(first);
  ASSERT_NE(SceneLoader::tsel_ui(), nullptr) << "the new box, made at the next frame";
}

TEST_F(RunCommands, PlayPicksTheSpeedBoxItemOnceTheBoxExists) {
  // Where the boxes flown away head: "left" or "right".
  const auto flown = [&] {
    std::vector<std::string> directions;
    for (AnimateFadeOut* fade : engine().FindComponentsOfType<AnimateFadeOut>()) {
      directions.push_back((fade->q * Vec3(0, 0, 1)).x < 0 ? "left" : "right");
    }
    return directions;
  };
  ASSERT_NO_FATAL_FAILURE(Open(kFirstBelts));
  // A box on display first: the speed box replaces it at the next frame.
  SceneLoader::AddToolSelectionUI(SceneLoader::game_templates()->speedSelectionUI, false);
  Frame(kRunFrame);
  CmdPlay& play = engine().CreateNode("play").AddComponent<CmdPlay>();
  play.speedItem = 3;  // "Play"
  play.Execute(right());
  EXPECT_EQ(flown(), std::vector<std::string>{"left"});
  EXPECT_EQ(CmdPlay::current_game_speed, 0);
  EXPECT_EQ(SceneLoader::tsel_ui(), nullptr);
  Frame(kRunFrame);
  EXPECT_EQ(CmdPlay::current_game_speed, 2) << "picked at the next frame, after the new box is made";
  EXPECT_EQ(ToolBase::touchpad_override, ETouchpadHighlight::RunIcon);

  // The stop item flies the box off to the right and ends the run.
  std::vector<CmdSpeed*> items = SceneLoader::tsel_ui()->node().GetComponentsInChildren<CmdSpeed>();
  ASSERT_EQ(items.size(), 6u);
  EXPECT_EQ(items[0]->selectGameSpeed, CmdPlay::kStopSpeed);
  items[0]->Execute(right());
  EXPECT_EQ(flown().size(), 2u);
  EXPECT_EQ(flown().back(), "right");
  Frames(2, kRunFrame);
  EXPECT_EQ(run().ended_by, "stop");
  EXPECT_EQ(ToolBase::touchpad_override, std::nullopt) << "the touchpads lose the run's icon";
}

TEST_F(RunCommands, TheSpeedBoxShowsTheCycle) {
  ASSERT_NO_FATAL_FAILURE(Open(kFirstBelts));
  CmdPlay::first_speed = 64;
  CmdPlay& play = engine().CreateNode("play").AddComponent<CmdPlay>();
  play.Execute(right());
  Frames(5, kRunFrame);
  CmdPlay::current_game_speed = 0;
  Frame(kRunFrame);
  const ui::Label* label = SceneLoader::tsel_ui()->node().Find("Cycle/Text")->GetComponent<ui::Label>();
  EXPECT_EQ(label->text, "cycle " + std::to_string(CmdPlay::current_cycles));
  EXPECT_GT(CmdPlay::current_cycles, 2);
}

// ---------------------------------------------------------------- the input-speed selector

class InputSpeedSelector : public RunCommands {
 protected:
  CmdSelectSpeed& MakeSelector() {
    SceneNode& node = engine().Instantiate(engine().resources().LoadTemplate("templates/game/Input Speed Selector"));
    return *node.GetComponent<CmdSelectSpeed>();
  }
};

TEST_F(InputSpeedSelector, TheNumbersOneToTwentyStandSixtyApart) {
  ASSERT_NO_FATAL_FAILURE(Open(kFirstBelts));
  CmdSelectSpeed& selector = MakeSelector();
  const std::vector<ui::Label*> labels = selector.contentTransform->GetComponentsInChildren<ui::Label>();
  ASSERT_EQ(labels.size(), 20u);
  for (int n = 1; n <= 20; ++n) {
    const ui::Label& label = *labels[static_cast<size_t>(n - 1)];
    EXPECT_EQ(label.text, std::to_string(n));
    EXPECT_EQ(label.node().name(), std::to_string(n));
    EXPECT_FLOAT_EQ(label.node().GetComponent<ui::RectTransform>()->anchored_position.y, -60.0f * static_cast<float>(n - 1));
  }
}

TEST_F(InputSpeedSelector, TheHandsHeightScrollsTheColumnAndSnapsHalfWay) {
  ASSERT_NO_FATAL_FAILURE(Open(kFirstBelts));
  CmdSelectSpeed& selector = MakeSelector();
  // The canvas at 0.0005 of a unit: a number every 3 cm of the hand's height.
  ASSERT_FLOAT_EQ(selector.canvasTransform->local_scale().y, 0.0005f);
  selector.HoverReset();
  ASSERT_EQ(selector.initial_y, 0.0f);
  struct Case {
    float y;           // the hand's height in the selector's parent
    int number;        // under it
    float content;     // the column's height
    float own_height;  // the selector's
  };
  // The model's period is 4 (the level's), d = 180.
  const Case cases[] = {
      {0.0f, 4, 180, 0},                      // the period the model has
      {0.015f, 3, 135, 0.0225f},              // c = 150: half-way between 2 and 3 rounds to 2 (even)
      {0.045f, 3, 105, 0.0375f},              // c = 90: 1.5 rounds to 2
      {-0.015f, 5, 225, -0.0225f},            // c = 210: 3.5 rounds to 4
      {0.02f, 3, 130, 0.025f},                // c = 140
      {1.0f, 1, 0, 0.09f},                    // above the column's top
      {-1.0f, 20, 1140, -0.48f},              // below its end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.y);
    EXPECT_EQ(selector.SetContentPosition(c.y), c.number);
    EXPECT_NEAR(selector.contentTransform->GetComponent<ui::RectTransform>()->anchored_position.y, c.content, 1e-3f);
    EXPECT_NEAR(selector.node().local_position().y, c.own_height, 1e-5f);
  }
}

TEST_F(InputSpeedSelector, PickingANumberIsAnEditThatCanBeUndone) {
  ASSERT_NO_FATAL_FAILURE(Open(kFirstBelts));
  CmdSelectSpeed& selector = MakeSelector();
  selector.HoverReset();
  selector.Execute(right());
  EXPECT_TRUE(World::undo_redo->undos.empty()) << "nothing under the hand: nothing happens";
  scripted().live.hands[1].position = Vec3(0, -0.09f, 0);  // 6 numbers below 4: the 7
  Frame(kRunFrame);
  selector.Hover(right());
  EXPECT_EQ(selector.hover_number, 7);
  const World* before = World::current.get();
  selector.Execute(right());
  EXPECT_EQ(World::model->MinInputSteps(), 7);
  EXPECT_EQ(World::undo_redo->undos.size(), 1u);
  EXPECT_NE(World::current.get(), before) << "the World is rebuilt";
  World::UndoOrRedo(false);
  EXPECT_EQ(World::model->MinInputSteps(), 4);
}

// ---------------------------------------------------------------- from the level editor

TEST_F(RunCommands, PlayingTheLevelFromTheEditorTakesBackThePlayersModelWithANewUndoHistory) {
  ASSERT_NO_FATAL_FAILURE(Open(kFirstBelts));
  const auto kept = std::make_shared<Model>();
  CmdLevelEditor::player_model = kept;  // put aside when the editor opened
  World::model = World::model_base;  // in the editor
  const std::shared_ptr<UndoRedo> editor_history = World::undo_redo;
  CmdPlayLevel& back = engine().CreateNode("back").AddComponent<CmdPlayLevel>();
  back.Execute(right());
  EXPECT_EQ(CmdLevelEditor::player_model, nullptr) << "taken back";
  EXPECT_EQ(World::model, kept);
  EXPECT_FALSE(World::IsInLevelEditor());
  EXPECT_NE(World::undo_redo, editor_history);
  EXPECT_TRUE(World::undo_redo->undos.empty());

  // Without a model put aside, the player starts from nothing.
  World::model = World::model_base;
  back.Execute(right());
  ASSERT_TRUE(World::model);
  EXPECT_TRUE(World::model->blocks().empty());
  EXPECT_NE(World::model, World::model_base);
}

}  // namespace
}  // namespace quillmar
