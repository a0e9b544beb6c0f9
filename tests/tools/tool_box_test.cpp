// The tool box on a small fixture, played with scripted hands: its curved
// panel, where the hand meets it, the highlight, what each hand holds and
// keeps, picking by pointing, and what a press, a release or the box's end
// leaves behind.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>

#include "tool_box_fixture.h"
#include "tools/grayed_materials.h"

namespace quillmar {
namespace {

using testing::KindTool;
using testing::SmallBox;
using testing::ToolBoxTest;

// Passes when the two points lie less than 1e-5 apart, which leaves room for float rounding in the
// sines and transforms but not for a misplaced entry.
MATCHER_P(Near3, expected, "") { return glm::distance(arg, expected) < 1e-5f; }

TEST_F(ToolBoxTest, EntriesStandOnTheCurvedPanelAndStartOnce) {
  // The callback runs before the frame that starts the box, so the tweak is already set when the
  // entries are laid out.
  const SmallBox s = MakeSmallBox([](SmallBox& box) { box.play->tweakVerticalPosition = 0.01f; });
  // Play, laid out at x = 0.06, 0.12 radians round the panel.
  const Vec3 bent(0.5f * std::sin(0.12f), 0, 0.5f * (std::cos(0.12f) - 1));
  // The panel is bent to a radius of 0.5, so 0.06 along it is 0.06 / 0.5 = 0.12 radians. That puts
  // Play at about x = 0.0599 and z = -0.0036, a little nearer the axis than the flat layout.
  EXPECT_THAT(s.play->node().local_position(), Near3(bent));
  EXPECT_THAT(s.play->tool_xyz, Near3(bent + Vec3(0, 0.01f, 0))) << "the tweak moves the match, not the look";
  EXPECT_THAT(s.play->original_xyz, Near3(Vec3(0.06f, 0, 0)));
  // A quaternion and its negative are the same rotation, so the dot product may come out as 1 or
  // -1. Its absolute value accepts both.
  EXPECT_NEAR(std::abs(glm::dot(s.play->node().local_rotation(), glm::angleAxis(0.12f, Vec3(0, 1, 0)))), 1, 1e-6f);
  EXPECT_THAT(s.hidden->node().local_position(), Near3(Vec3(0))) << "the middle stays in place";
  // The disabled tool is started just as the enabled one is; being disabled keeps it from being
  // chosen, not from starting.
  EXPECT_EQ(s.conveyor_tool->starts, 1);
  EXPECT_EQ(s.hidden_tool->starts, 1);

  // Closed, the menu shows nothing; the tools are in the hands, the
  // initially selected one in each, and the face button says so.
  EXPECT_FALSE(s.box->menu_open);
  for (const auto& entry : s.box->grayed_tools) EXPECT_FALSE(entry->node().active_self()) << entry->toolName;
  EXPECT_TRUE(s.box->tools_activated());
  EXPECT_EQ(HeldBy(0), "Welder");
  EXPECT_EQ(HeldBy(1), "Welder");
  EXPECT_EQ(controller(1).touchpadPressedHint.text, "Tools");
  EXPECT_EQ(ToolBase::IsCurrentlyTracking(controller(1)), ETouchpadHighlight::MenuIcon);
}

TEST_F(ToolBoxTest, TheHandMeetsThePanelOnlyAtAReachableDistanceFromItsAxis) {
  const SmallBox s = MakeSmallBox();
  Button(1, true);
  ASSERT_TRUE(s.box->menu_open);
  EXPECT_THAT(s.box->shift, Near3(s.box->initialShift)) << "the menu opens with initialShift under the hand";
  // The shift reported when the hand does not meet the panel. It lies so far off that no entry can
  // be near it.
  const Vec3 none(0, 0, -100);
  struct Case {
    const char* what;
    Vec3 in_box;  // the hand in the tool box's frame
    Vec3 shift;
  };
  // The axis runs upright through z = -0.5 in the box's frame. The hand keeps its height while x
  // and z are scaled to 0.5 from the axis: (0.1, 0, 0.1) is 0.608 away and lands at about (0.082,
  // 0, -0.007). The last two cases lie just outside the limits, with z = -0.26 at a distance of
  // 0.24 and z = 0.22 at 0.72.
  const Case cases[] = {
      {"on the panel", Vec3(0, 0.02f, 0), Vec3(0, 0.02f, 0)},
      {"towards the axis, projected out onto the panel", Vec3(0, 0.1f, -0.1f), Vec3(0, 0.1f, 0)},
      {"away from the axis, projected in", Vec3(0.1f, 0, 0.1f), Vec3(0.1f * 0.5f / std::sqrt(0.01f + 0.36f), 0,
                                                                       0.6f * 0.5f / std::sqrt(0.37f) - 0.5f)},
      {"behind the axis", Vec3(0, 0, -0.5f), none},
      {"nearer than 0.25 m to the axis", Vec3(0, 0, -0.26f), none},
      {"farther than 0.714 m from the axis", Vec3(0, 0, 0.22f), none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each point goes through the box's own transform, so the cases hold wherever the menu was
    // placed when it opened.
    hand(1).position = s.box->node().TransformPoint(c.in_box);
    Frames();
    EXPECT_THAT(s.box->shift, Near3(c.shift));
  }
}

TEST_F(ToolBoxTest, TheHighlightIsFavouredSticksNearShownEntriesAndSkipsDisabledOnes) {
  const SmallBox s = MakeSmallBox();
  Button(1, true);
  EXPECT_EQ(Highlighted(s), "") << "the disabled entry under the hand is seen, never highlighted";
  EXPECT_TRUE(s.hidden->node().active_self());
  EXPECT_FALSE(s.optional->node().active_self()) << "an entry not offered is not shown";
  EXPECT_GE(s.play_cmd->resets, 1);
  // Drops the pulses from opening the menu, so that the list compared at the end holds only those
  // of the steps.
  manager().haptic_pulses.clear();

  struct Step {
    const char* what;
    Vec2 flat;
    float up;
    const char* highlighted;
  };
  // The steps must run in this order, as each starts with the highlight the last one left. Welder
  // lies at -0.06 and Conveyor at -0.12. At -0.091 Conveyor is nearer by only 2 mm (29 against 31)
  // and Welder keeps the highlight; at -0.097 it is 23 against 37 mm, and Conveyor takes it.
  const Step steps[] = {
      {"onto Welder", {-0.06f, 0}, 0, "Welder"},
      {"a little nearer Conveyor: Welder is favoured", {-0.091f, 0}, 0, "Welder"},
      {"clearly nearer Conveyor", {-0.097f, 0}, 0, "Conveyor"},
      {"a tool holds its highlight 11 cm off", {-0.12f, 0}, 0.11f, "Conveyor"},
      {"onto Play", {0.06f, 0}, 0, "Play"},
      {"a command holds it 6 cm off", {0.06f, 0}, 0.06f, "Play"},
      {"8 cm off every shown entry it is lost", {0.06f, 0}, 0.08f, ""},
      {"the disabled entry takes no highlight", {0, 0}, 0, ""},
  };
  std::vector<std::pair<int, int>> pulses;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const std::string before = Highlighted(s);
    PointAtFlat(1, *s.box, step.flat, step.up);
    Frames();
    EXPECT_EQ(Highlighted(s), step.highlighted);
    // Builds the expected pulses from the changes seen, leaving out a change to no highlight. With
    // these steps that makes three: onto Welder, onto Conveyor and onto Play.
    if (Highlighted(s) != before && !Highlighted(s).empty()) pulses.emplace_back(1, ToolSelectionUI::kHighlightPulse);
  }
  EXPECT_EQ(manager().haptic_pulses, pulses) << "a pulse for each new highlight, none for losing it";
}

TEST_F(ToolBoxTest, TheHighlightedEntryIsNamedInColourAndTheOthersAreGreyed) {
  const SmallBox s = MakeSmallBox();
  Button(1, true);
  PointAt(1, *s.box, *s.play);
  Frames(4);  // the label comes back from out of sight at a physics step
  ASSERT_EQ(Highlighted(s), "Play");
  EXPECT_GE(s.play_cmd->hovers, 1);
  ASSERT_TRUE(s.label->active_self());
  EXPECT_EQ(s.label->GetComponentsInChildren<ui::Label>()[0]->text, "Play");
  EXPECT_EQ(s.label->GetComponent<ui::UiImage>()->color, kPlayHintColor);
  EXPECT_THAT(s.label->position(), Near3(s.play->node().position()));

  // Reads the material anew at each call, because greying puts another material on the renderer.
  // The `true` takes in inactive nodes, which is needed for Welder, hidden by the time its plate
  // is looked at.
  const auto material = [](const GrayTool* entry) {
    return entry->node().GetComponentsInChildren<MeshRendererComponent>(true)[0]->materials[0].get();
  };
  EXPECT_FALSE(ColorizePointer::IsGrayedTwin(material(s.play)));
  EXPECT_TRUE(ColorizePointer::IsGrayedTwin(material(s.undo)));
  EXPECT_EQ(material(s.undo)->shader(), World::services.game_templates->standardHighVisShader);

  // A tool highlighted hides: the hand shows its ghost instead.
  PointAt(1, *s.box, *s.welder);
  Frames();
  ASSERT_EQ(Highlighted(s), "Welder");
  EXPECT_FALSE(s.welder->node().active_self());
  ASSERT_TRUE(controller(1).pointer_transform);
  EXPECT_EQ(controller(1).pointer_transform->local_scale(), Vec3(0.04f));
  EXPECT_TRUE(ColorizePointer::IsGrayedTwin(material(s.play))) << "no longer highlighted";
  EXPECT_FALSE(ColorizePointer::IsGrayedTwin(material(s.welder))) << "entries with a ghost are never greyed";

  // Releasing here both closes the menu and takes the highlighted Welder, so the cursor must go
  // while the tool stays in the hand.
  Button(1, false);
  EXPECT_FALSE(controller(1).pointer_transform) << "the cursor goes with the menu";
  EXPECT_EQ(HeldBy(1), "Welder");
}

TEST_F(ToolBoxTest, EachHandGetsBackItsMostRecentUsableChoice) {
  const SmallBox s = MakeSmallBox();
  struct Case {
    const char* what;
    std::map<std::string, double> remembered;
    bool deselect;
    std::string chosen;
  };
  // The numbers are times, and the larger one is the more recent. In the tie, Conveyor is
  // remembered at 0 and Welder is only initially selected; the two count as equal, and Conveyor
  // wins because it was added to the box first.
  const Case cases[] = {
      {"nothing remembered: the initially selected entry", {}, false, "Welder"},
      {"the most recent choice", {{"Conveyor", 5}, {"Welder", 3}}, false, "Conveyor"},
      {"a disabled kind is skipped", {{"Sensor", 9}, {"Conveyor", 5}}, false, "Conveyor"},
      {"an entry not offered is skipped", {{"Optional", 9}}, false, "Welder"},
      {"a tie goes to the first entry", {{"Conveyor", 0}}, false, "Conveyor"},
      {"deselect: nothing, and the choices are forgotten", {{"Conveyor", 5}}, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ToolController& right = ToolSelectionUI::GetToolController(controller(1));
    // The choices belong to the hand and not to the box, so those of the case before would still
    // be there and could win this one.
    right.last_selections.clear();
    for (const auto& [name, time] : c.remembered) right.last_selections[name] = time;
    s.box->AutoSelectTools(c.deselect);
    // An empty string stands for no choice at all, which only the deselect case expects.
    EXPECT_EQ(right.selected_tool_name.value_or(""), c.chosen);
    if (c.deselect) {
      EXPECT_FALSE(right.last_selections.contains("Conveyor"));
    }
  }
}

TEST_F(ToolBoxTest, ReleasingOnAToolGivesItToThatHandAloneAndANewBoxGivesItBack) {
  SmallBox s = MakeSmallBox();
  Button(1, true);
  PointAt(1, *s.box, *s.conveyor);
  Frames();
  Button(1, false);
  EXPECT_EQ(HeldBy(1), "Conveyor");
  EXPECT_EQ(HeldBy(0), "Welder");
  EXPECT_EQ(sounds.back(), "Select Tool");
  // The full list fixes the order too: the tool is reported as selected before the box is reported
  // as closed.
  EXPECT_EQ(events, (std::vector<std::string>{R"(tool_box_opened {"hand":"right"})",
                                              R"(tool_selected {"hand":"right","tool":"Conveyor"})",
                                              R"(tool_box_closed {"hand":"right"})"}));

  s.box->node().Destroy();
  // Lets the old box finish going away before the new one is built, so that its teardown cannot
  // take the tools out of the hands again after the new box has given them.
  Frames();
  const SmallBox again = MakeSmallBox();
  EXPECT_EQ(HeldBy(1), "Conveyor") << "the hand's choice outlives its box";
  // Compares the object as well as the name: the hand must hold the new box's Conveyor tool, not
  // the one that went with the old box.
  EXPECT_EQ(ToolSelectionUI::GetToolController(controller(1)).tool.get(), again.conveyor_tool);
  EXPECT_EQ(HeldBy(0), "Welder");

  again.box->node().Destroy();
  Frames();
  // Set before the box's first frame, since that is when the box hands out the remembered choices.
  // Both hands end up empty, although each held a tool in the box before.
  MakeSmallBox([](SmallBox& b) { b.box->deselect_any_tool = true; });
  EXPECT_EQ(HeldBy(0), "");
  EXPECT_EQ(HeldBy(1), "");
}

TEST_F(ToolBoxTest, TwoEntriesOfOneNameLogAndTheLaterWins) {
  KindTool* second = nullptr;
  const SmallBox s = MakeSmallBox([&](SmallBox& b) {
    GrayTool* twin = nullptr;
    second = &AddTool(*b.box, twin, "Conveyor", {0.18f, 0}, ConveyorBlock::TAG);
  });
  Button(1, true);
  PointAt(1, *s.box, *s.conveyor);
  Frames();
  Button(1, false);
  // The hand pointed at the first Conveyor, yet the second one's tool arrives. The choice is kept
  // as a name, and with two entries of one name the later answers to it.
  EXPECT_EQ(ToolSelectionUI::GetToolController(controller(1)).tool.get(), second);
  EXPECT_EQ(TakeErrors(), std::vector<std::string>{"duplicate GrayTool.toolName: Conveyor"});
}

TEST_F(ToolBoxTest, PressingWhilePointingAtABlockPicksItsToolOrOpensTheMenu) {
  const SmallBox s = MakeSmallBox();
  // Asks the tools' own functions for the cell, so the block is put exactly where the press will
  // look. The hand does not move during the cases, so the cell holds for all of them.
  const Int3 cell = ToolBase::CellAt(ToolBase::GetPos(controller(1)));
  struct Case {
    const char* what;
    int block;         // tag of the block pointed at, -1 for none
    const char* held;  // the hand's tool before the press
    bool picked;
    const char* held_after;
  };
  const Case cases[] = {
      {"a conveyor: the conveyor tool", ConveyorBlock::TAG, "Welder", true, "Conveyor"},
      {"the kind the hand holds: the menu", ConveyorBlock::TAG, "Conveyor", false, "Conveyor"},
      {"a kind the level disables: the menu", SensorBlock::TAG, "Welder", false, "Welder"},
      {"a kind without an entry: the menu", ConduitBlock::TAG, "Welder", false, "Welder"},
      {"no block: the menu", -1, "Welder", false, "Welder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    World::model->RemoveAllBlocks();
    if (c.block >= 0) {
      Model::BlockPtr block = Model::DeserializeBlock(c.block);
      block->position = cell;
      World::model->AddBlock(std::move(block));
    }
    ToolController& right = ToolSelectionUI::GetToolController(controller(1));
    // Puts the tool in the hand directly, because the case before may have left another one there:
    // the first case ends with Conveyor, and the third needs Welder. Any name but Welder gives
    // Conveyor here, and the ASSERT below catches a case that names something else.
    right.SetSelectedTool(std::string(c.held) == "Welder" ? *s.welder : *s.conveyor, 1);
    right.ActivateTool(s.box->grayed_tools);
    ASSERT_EQ(HeldBy(1), c.held);
    sounds.clear();
    // Counted over both tools, since the one in the hand differs from case to case. It must be
    // read just before the press, which is to add exactly one.
    const int clicks = s.welder_tool->button_clicks + s.conveyor_tool->button_clicks;
    Button(1, true);
    EXPECT_EQ(s.box->menu_open, !c.picked);
    EXPECT_EQ(sounds.front(), c.picked ? "Select Tool" : "Open Tool Selection");
    EXPECT_EQ(s.welder_tool->button_clicks + s.conveyor_tool->button_clicks, clicks + 1)
        << "the held tool forgets what it pointed at";
    if (c.picked) {
      EXPECT_EQ(HeldBy(1), c.held_after) << "picked at the press";
    }
    // After a pick the release must change nothing. Where the menu opened instead, the hand is
    // still at the place it opened, over no entry that can be chosen, so the release gives back
    // the tool held before.
    Button(1, false);
    EXPECT_EQ(HeldBy(1), c.held_after);
  }
}

TEST_F(ToolBoxTest, PressingIntoTheHighlightedSelectionDeletesItInOneStep) {
  const SmallBox s = MakeSmallBox();
  const Int3 cell = ToolBase::CellAt(ToolBase::GetPos(controller(1)));
  // The hand points at the first block only. The second shows that the whole selection goes, not
  // just the block under the hand.
  for (const Int3 c : {cell, cell + Int3(1, 0, 0)}) {
    Model::BlockPtr block = Model::DeserializeBlock(ConveyorBlock::TAG);
    block->position = c;
    World::model->AddBlock(std::move(block));
  }
  World& shown = world();
  shown.selection = {cell, cell + Int3(1, 0, 0)};
  // The hand points into the selection: the selection tool draws it active.
  shown.selection_mat = World::services.game_templates->selectionActiveMaterial;
  Frames();
  // Set once more after the frame, so that the press finds the active material whatever that frame
  // left there.
  shown.selection_mat = World::services.game_templates->selectionActiveMaterial;
  sounds.clear();
  Button(1, true);
  EXPECT_FALSE(s.box->menu_open);
  EXPECT_TRUE(World::model->blocks().empty());
  // An ASSERT, because the undo below makes sense only with this one step on the stack.
  ASSERT_EQ(World::undo_redo->undos.size(), 1u) << "one undo step for the whole selection";
  EXPECT_TRUE(shown.selection.empty());
  // The list is complete, so it also shows that two blocks make one sound and that the menu's
  // opening sound is not played.
  EXPECT_EQ(sounds, std::vector<std::string>{"Remove Block"});
  EXPECT_TRUE(s.box->tools_activated());
  Button(1, false);
  // A single undo must bring both blocks back, which shows that the one step holds the whole
  // selection.
  ASSERT_TRUE(World::UndoOrRedo(false));
  EXPECT_EQ(World::model->blocks().size(), 2u);
}

TEST_F(ToolBoxTest, ReleasingOverNothingClosesTheMenuAndGivesTheToolsBack) {
  const SmallBox s = MakeSmallBox();
  Button(1, true);
  // An open menu takes the tools out of use in both hands, so the tools' overlays and the hint on
  // the button go too. The release has to bring them back even when nothing was chosen.
  EXPECT_FALSE(s.box->tools_activated());
  EXPECT_FALSE(ToolBase::overlays) << "no ghosts while the menu is open";
  EXPECT_EQ(controller(1).touchpadPressedHint.text, std::nullopt);
  Button(1, false);
  EXPECT_FALSE(s.box->menu_open);
  EXPECT_TRUE(s.box->tools_activated());
  EXPECT_TRUE(ToolBase::overlays);
  EXPECT_EQ(HeldBy(1), "Welder");
  EXPECT_EQ(s.play_cmd->executed, 0);
  EXPECT_EQ(events, (std::vector<std::string>{R"(tool_box_opened {"hand":"right"})",
                                              R"(tool_box_closed {"hand":"right"})"}));
  for (const auto& entry : s.box->grayed_tools) EXPECT_FALSE(entry->node().active_self()) << entry->toolName;
}

// While one hand holds the menu open, the other hand's button neither moves
// it nor highlights nor takes anything; the hand that opened it decides.
TEST_F(ToolBoxTest, TheMenuFollowsTheHandThatOpenedIt) {
  const SmallBox s = MakeSmallBox();
  hand(0).position = Vec3(-0.3f, 1, 0.3f);
  Frames();
  Button(0, true);
  // Taken once the left hand has opened the menu. The right hand's press below would shift the box
  // from here if it were allowed to place it.
  const Vec3 placed = s.box->node().position();
  manager().haptic_pulses.clear();
  PointAt(1, *s.box, *s.play);
  Button(1, true);
  PointAt(1, *s.box, *s.conveyor);
  Frames();
  EXPECT_THAT(s.box->node().position(), Near3(placed));
  EXPECT_EQ(Highlighted(s), "");
  Button(1, false);
  EXPECT_TRUE(s.box->menu_open);
  // Reads the choice by name and not the tool in the hand, as the tools are not active while the
  // menu is open.
  EXPECT_EQ(ToolSelectionUI::GetToolController(controller(1)).selected_tool_name, "Welder");
  EXPECT_TRUE(manager().haptic_pulses.empty());

  // The hand that opened the menu now points at the entry the right hand could not highlight, so
  // the failure above was due to the hand and not to the entry.
  PointAt(0, *s.box, *s.play);
  Frames();
  EXPECT_EQ(Highlighted(s), "Play");
  Button(0, false);
  EXPECT_EQ(s.play_cmd->executed, 1);
  EXPECT_EQ(sounds.back(), "Select Command");
  EXPECT_FALSE(s.box->menu_open);
  EXPECT_EQ(HeldBy(1), "Welder");
}

TEST_F(ToolBoxTest, ADestroyedBoxTakesItsToolsGhostsAndPointersWithIt) {
  const SmallBox s = MakeSmallBox();
  ASSERT_TRUE(ToolBase::overlays);
  int cancels = 0;
  // Counts into a variable of the test, because the tool goes with its box and its own `cancels`
  // must not be read after that.
  s.welder_tool->on_cancel = [&] { ++cancels; };
  s.box->node().Destroy();
  // Checked before the frame runs: the box stops being the one on display at once, while the hands
  // and overlays are checked only after the frame.
  EXPECT_EQ(ToolSelectionUI::OnDisplay(), nullptr) << "gone from the moment it is destroyed";
  Frames();
  EXPECT_FALSE(ToolBase::overlays);
  EXPECT_GT(cancels, 0) << "the tools in the hands were cancelled";
  for (ToolController* hand : ToolSelectionUI::GetToolControllers()) EXPECT_FALSE(hand->tool);
  EXPECT_EQ(controller(1).touchpadPressedHint.text, std::nullopt);
  EXPECT_EQ(ToolBase::IsCurrentlyTracking(controller(1)), ETouchpadHighlight::Plain);
}

TEST_F(ToolBoxTest, ACommandThatReplacesTheBoxLeavesTheHandsToTheNewOne) {
  SmallBox s = MakeSmallBox();
  int executed = 0;
  // Destroys the box from inside its own command, while the release that ran the command is still
  // being handled.
  s.play_cmd->action = [&] {
    ++executed;
    s.box->node().Destroy();
  };
  Button(1, true);
  PointAt(1, *s.box, *s.play);
  Frames();
  // Starts as true so that the test also fails if the listener below is never called.
  bool reactivated = true;
  // Right after the release, in the same frame.
  Controller::after_controllers_update().Add([&](std::span<Controller* const>) {
    // Either sign is enough: overlays present again, or the button's hint back to \"Tools\".
    // Looking only after the frame could miss tools that were given back and then taken away
    // within it.
    reactivated = ToolBase::overlays != nullptr || controller(1).touchpadPressedHint.text == "Tools";
  });
  Button(1, false);
  EXPECT_EQ(executed, 1);
  EXPECT_FALSE(reactivated);
  EXPECT_FALSE(ToolBase::overlays);
  for (ToolController* hand : ToolSelectionUI::GetToolControllers()) EXPECT_FALSE(hand->tool);
}

TEST_F(ToolBoxTest, AFailingCommandIsLoggedAndTheMenuStillCloses) {
  SmallBox s = MakeSmallBox();
  // The exception is thrown while the release is handled. It has to end in the log, and the rest
  // of the release, closing the menu and giving the tools back, has to run all the same.
  s.play_cmd->action = [] { throw std::runtime_error("the command failed"); };
  Button(1, true);
  PointAt(1, *s.box, *s.play);
  Frames();
  Button(1, false);
  const std::vector<std::string> errors = TakeErrors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("the command failed"), std::string::npos);
  EXPECT_FALSE(s.box->menu_open);
  EXPECT_TRUE(s.box->tools_activated());
  EXPECT_EQ(events.back(), R"(tool_box_closed {"hand":"right"})");
}

// The undo button shows only with a step to undo; taking it undoes, and for
// three seconds the next menu opens with the button under the hand.
TEST_F(ToolBoxTest, UndoAndRedoShowWithAStepAndAnchorTheMenuForThreeSeconds) {
  const SmallBox s = MakeSmallBox();
  Button(1, true);
  EXPECT_FALSE(s.undo->node().active_self());
  EXPECT_FALSE(s.redo->node().active_self());
  Button(1, false);

  // Applied as a forward step, the added block leaves one step to undo and none to redo, which is
  // what makes the first button appear and not the second.
  UndoStep step;
  Model::BlockPtr block = Model::DeserializeBlock(ConveyorBlock::TAG);
  block->position = Int3(2, 0, 2);
  step.AddBlock(std::move(block));
  World::ApplyForwardStep(std::move(step));
  Button(1, true);
  EXPECT_TRUE(s.undo->node().active_self());
  EXPECT_FALSE(s.redo->node().active_self());
  PointAt(1, *s.box, *s.undo);
  Frames();
  ASSERT_EQ(Highlighted(s), "Undo");
  events.clear();
  Button(1, false);
  EXPECT_TRUE(World::model->blocks().empty()) << "undone";
  // The command is reported first, then its effect, and the menu closes last.
  EXPECT_EQ(events, (std::vector<std::string>{R"(command {"name":"Undo"})", "undo", R"(tool_box_closed {"hand":"right"})"}));

  // Moves the hand so that a menu left at its old place would fail the check that the undo button
  // lies under the hand.
  hand(1).position += Vec3(0.2f, 0.1f, 0);
  Frames(60);  // 1.2 s
  Button(1, true);
  EXPECT_THAT(s.box->shift, Near3(s.undo->node().local_position())) << "the undo button under the hand";
  EXPECT_THAT(s.undo->node().position(), Near3(hand(1).position));
  // The hidden button still anchors the menu: its place is used even though it is no longer
  // offered.
  EXPECT_FALSE(s.undo->node().active_self()) << "nothing left to undo";
  EXPECT_TRUE(s.redo->node().active_self());
  PointAt(1, *s.box, *s.redo);
  Frames();
  Button(1, false);
  EXPECT_EQ(World::model->blocks().size(), 1u) << "redone";
  EXPECT_EQ(events.back(), R"(tool_box_closed {"hand":"right"})");
  // The list was last cleared before the undo, so older events are still in it, and only the last
  // two belong to the end of this release.
  EXPECT_EQ(events[events.size() - 2], "redo");

  // Four frames of one second each make 4 s, which is past the three seconds whether they are
  // counted from the undo or from the redo.
  Frames(4, 1.0);
  Button(1, true);
  EXPECT_THAT(s.box->shift, Near3(s.box->initialShift)) << "three seconds later the usual place";
}

// A box leaving the scene leaves a copy of what it showed, which flies off
// and shrinks to nothing in half a second.
TEST_F(ToolBoxTest, TheFadingCopyShowsTheShownEntriesAndShrinksAwayInHalfASecond) {
  const SmallBox s = MakeSmallBox();
  Button(1, true);
  s.box->AnimateFadeOutToolSelection(Vec3(1, 0, 0));
  SceneNode* anim = engine().FindNodeNamed("toolbox anim");
  ASSERT_NE(anim, nullptr);
  std::vector<std::string> copied;
  for (const auto& child : anim->children()) copied.push_back(child->name());
  // Optional, Undo and Redo are missing because they were not shown: the first is not offered, and
  // there is no step for the others. Play is therefore the fourth child, which the checks below
  // find by its index 3.
  EXPECT_EQ(copied, (std::vector<std::string>{"Conveyor", "Welder", "Sensor", "Play"})) << "the shown entries";
  EXPECT_THAT(anim->children()[3]->position(), Near3(s.play->node().position()));
  EXPECT_TRUE(anim->GetComponentsInChildren<ToolBase>().empty()) << "a look, not tools";
  const float size = anim->children()[3]->local_scale().y;
  // At 0.02 s a frame, 13 frames are 0.26 s. An even shrink over half a second leaves 0.48 of the
  // size, within the 5 percent allowed round one half. Another 13 frames make 0.52 s, just past
  // the end.
  Frames(13);  // a quarter of a second
  EXPECT_NEAR(anim->children()[3]->local_scale().y, size * 0.5f, size * 0.05f);
  Frames(13);
  EXPECT_EQ(engine().FindNodeNamed("toolbox anim"), nullptr);
}

// A command entry whose node has no command is refused as the template is
// read, naming the file and the entry, not when a player takes it.
TEST(ToolBoxData, ACommandEntryWithoutItsCommandIsADataErrorAtLoad) {
  const std::filesystem::path root = std::filesystem::path(::testing::TempDir()) / "tool_box_data";
  std::filesystem::create_directories(root / "templates");
  // The stream is a temporary, closed at the end of the statement, so the file is complete before
  // the engine reads it. The first child is a command entry with its command, which shows that the
  // error picks out the broken entry and not just any command entry.
  std::ofstream(root / "templates" / "Bad Box.json")
      << R"({"name": "Bad Box", "components": [{"type": "ToolSelectionUI"}],
            "children": [{"name": "Fine", "components": [{"type": "GrayTool", "toolName": "Undo", "isCommand": true},
                                                         {"type": "CmdUndo"}]},
                         {"name": "Broken", "components": [{"type": "GrayTool", "toolName": "Play", "isCommand": true}]}]})";
  Engine engine(EngineOptions{.data_root = root, .data_dir = {}, .audio = {.output = AudioOutput::Null}});
  // Has to come before the template is read, since the file names its components by type.
  RegisterToolComponents(engine.component_types());
  try {
    CreateToolSelectionUI(engine, "templates/Bad Box");
    FAIL() << "no error";
  } catch (const DataError& error) {
    EXPECT_NE(std::string(error.what()).find("Bad Box.json"), std::string::npos) << error.what();
    // Children are counted from 0, so this is the second one, \"Broken\". The message must also
    // carry the toolName \"Play\", which differs from the name of the node.
    EXPECT_EQ(error.where(), "/children/1");
    EXPECT_NE(std::string(error.what()).find("\"Play\""), std::string::npos) << error.what();
  }
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace quillmar
