// The selection tool in a hand: boxes that select, grabs that carry the
// selected blocks, and what each use leaves in the model, the selection,
// the undo stacks, the ears and the hand.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "editing_fixture.h"

namespace quillmar {
namespace {

using testing::EditingTest;
using testing::Placed;

using testing::About;
using testing::kIdentityCode;
using testing::kQuarterRightCode;

constexpr int kConveyor = ConveyorBlock::TAG, kWelder = WelderBlock::TAG;

// Two conveyors side by side and a welder behind the first.
const Placed kStart = {{{0, 0, 0}, {kConveyor, kIdentityCode}},
                       {{1, 0, 0}, {kConveyor, kIdentityCode}},
                       {{0, 0, 1}, {kWelder, kIdentityCode}}};

// Every row of the table starts from the three blocks that Reset puts down. They must stay the
// same as kStart, because a use that leaves the model alone is checked by comparing the model with
// kStart.
class SelectionToolUses : public EditingTest {
 protected:
  void Reset() {
    Afresh("Select");
    Put(ConveyorBlock::TAG, Int3(0, 0, 0));
    Put(ConveyorBlock::TAG, Int3(1, 0, 0));
    Put(WelderBlock::TAG, Int3(0, 0, 1));
  }
  // The hand turns to `rotation` over `frames` frames.
  void TurnTo(Quat rotation, int frames = 6) {
    // The start is copied once, so the steps are even: 90 degrees over 6 frames is 15 degrees a
    // frame, and the last frame, at 6/6, lands on `rotation` itself. Reading the hand's rotation
    // afresh inside the loop would compound the steps.
    const Quat from = hand(kRight).rotation;
    for (int i = 1; i <= frames; ++i) {
      Turn(kRight, glm::slerp(from, rotation, static_cast<float>(i) / static_cast<float>(frames)));
      Frames();
    }
  }
};

// One row: a use and the whole state expected after it. A row that leaves out the last two fields
// skips the count of pulses but still demands an empty redo stack.
struct SelectionUse {
  const char* what;
  std::function<void()> act;
  Placed blocks;
  std::vector<Int3> selection;
  size_t undos;
  std::vector<std::string> sounds;
  int pulses = -1;  // -1: not counted
  size_t redos = 0;
};

TEST_F(SelectionToolUses, EachUseLeavesItsSelectionItsBlocksAndAtMostOneStep) {
  const std::vector<std::string> set = {"Set Selection"}, set2 = {"Set Selection", "Set Selection"};
  const SelectionUse uses[] = {
      {"a box selects every block of the model inside it",
       [this] { Drag(Vec3(0, 0, 0), Vec3(1, 0, 1)); },
       kStart,
       {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}},
       0,
       set,
       1},
      {"a click on a cell with a block selects that block",
       [this] { Click(kRight, Vec3(1, 0, 0)); },
       kStart,
       {{1, 0, 0}},
       0,
       set,
       0},
      {"a press let go before any drag frame is a click, not the box of the last drag",
       [this] {
         // The first drag leaves a box round all three blocks. If the press and release over the
         // empty cell fell back on that box, the selection would hold three cells instead of none.
         // The one sound expected is the first drag's.
         Drag(Vec3(1, 0, 1), Vec3(0, 0, 0));
         Point(kRight, Vec3(2, 0, 2));
         Frames();
         Press();
         Release();
       },
       kStart,
       {},
       0,
       set},
      {"a click outside on an empty cell clears the selection without a sound",
       [this] {
         // The first click gives the second something to clear, and it alone accounts for the one
         // expected sound.
         Click(kRight, Vec3(1, 0, 0));
         Click(kRight, Vec3(2, 0, 2));
       },
       kStart,
       {},
       0,
       set,
       0},
      {"a click on a selected block keeps it all and adds no step",
       [this] {
         Click(kRight, Vec3(1, 0, 0));
         Click(kRight, Vec3(1, 0, 0));
       },
       kStart,
       {{1, 0, 0}},
       0,
       set2,
       0},
      {"carrying onto another block is refused, without a pulse",
       [this] {
         // The cell (1, 0, 0) holds the other conveyor, which is not selected, so the carried
         // block has nowhere to go. The selection stays where it was, and the model gets no step.
         Click(kRight, Vec3(0, 0, 0));
         Drag(Vec3(0, 0, 0), Vec3(1, 0, 0));
       },
       kStart,
       {{0, 0, 0}},
       0,
       set2,
       0},
      {"carrying onto the level's walls is refused",
       [this] {
         // No block of kStart stands at (0, -1, 0), so this refusal cannot come from an occupied
         // cell as in the row before.
         Click(kRight, Vec3(0, 0, 0));
         Drag(Vec3(0, 0, 0), Vec3(0, -1, 0));
       },
       kStart,
       {{0, 0, 0}},
       0,
       set2,
       0},
      {"carrying partly onto the selection's own cells is allowed",
       [this] {
         // Both conveyors move by one: the first goes to (1, 0, 0), which the second is leaving,
         // and the second to the free (2, 0, 0). A check against the model that did not leave out
         // the selected blocks would refuse this.
         Drag(Vec3(0, 0, 0), Vec3(1, 0, 0));
         Drag(Vec3(0, 0, 0), Vec3(1, 0, 0));
       },
       {{{1, 0, 0}, {kConveyor, kIdentityCode}},
        {{2, 0, 0}, {kConveyor, kIdentityCode}},
        {{0, 0, 1}, {kWelder, kIdentityCode}}},
       {{1, 0, 0}, {2, 0, 0}},
       1,
       set2,
       2},
      {"brought back to where it started, unturned: the blocks stay and the selection empties",
       [this] {
         // Unlike a click on a selected block, which keeps the selection, this carry left its cell
         // before coming back. The click gives no pulse, so the two expected come from the move
         // out and the move back.
         Click(kRight, Vec3(0, 0, 0));
         Grab(Vec3(0, 0, 0));
         MoveTo(kRight, Vec3(0, 0, -1));
         MoveTo(kRight, Vec3(0, 0, 0));
         Release();
       },
       kStart,
       {},
       0,
       set2,
       2},
      {"turning the hand turns the selection about the grabbed cell",
       [this] {
         // A quarter turn about +Y takes the offset (1, 0, 0) to (0, 0, -1), while the grabbed
         // cell (0, 0, 0) is the centre and stays. Both blocks also take on the turned rotation
         // code.
         Drag(Vec3(0, 0, 0), Vec3(1, 0, 0));
         Grab(Vec3(0, 0, 0));
         TurnTo(glm::angleAxis(glm::radians(90.0f), Vec3(0, 1, 0)));
         Release();
       },
       {{{0, 0, 0}, {kConveyor, kQuarterRightCode}},
        {{0, 0, -1}, {kConveyor, kQuarterRightCode}},
        {{0, 0, 1}, {kWelder, kIdentityCode}}},
       {{0, 0, 0}, {0, 0, -1}},
       1,
       set2,
       2},
      {"one undo takes a finished move back at once",
       [this] {
         // The undo restores the blocks but not the selection, which still names the cells the
         // move ended on, now empty. The pulses are given as -1 only to reach the field for the
         // redo.
         Drag(Vec3(0, 0, 0), Vec3(1, 0, 0));
         Drag(Vec3(0, 0, 0), Vec3(0, 0, -2), 8);
         World::UndoOrRedo(/*is_redo=*/false);
       },
       kStart,
       {{0, 0, -2}, {1, 0, -2}},
       0,
       set2,
       -1,
       1},
      {"a move whose hand loses tracking is cancelled: the blocks are back, no step is left",
       [this] {
         // Tracking is back before the release, so the release comes from a tracked hand and still
         // must not finish the move. Only the click's sound is expected: neither the grab nor the
         // cancel adds one.
         Click(kRight, Vec3(0, 0, 0));
         Grab(Vec3(0, 0, 0));
         MoveTo(kRight, Vec3(0, 0, -1));
         hand(kRight).tracked = false;
         Frames(2);
         hand(kRight).tracked = true;
         Release();
       },
       kStart,
       {},
       0,
       set},
      {"removing the whole selection is one step",
       [this] {
         Drag(Vec3(0, 0, 0), Vec3(1, 0, 0));
         T_Select::RemoveWholeSelection();
       },
       {{{0, 0, 1}, {kWelder, kIdentityCode}}},
       {},
       1,
       set},
      {"removing an empty selection still applies an empty step",
       [] { T_Select::RemoveWholeSelection(); },
       kStart,
       {},
       1,
       {}},
  };
  for (const SelectionUse& use : uses) {
    SCOPED_TRACE(use.what);
    Reset();
    use.act();
    EXPECT_EQ(ModelBlocks(), use.blocks);
    EXPECT_EQ(Selection(), use.selection);
    EXPECT_EQ(Undos(), use.undos);
    EXPECT_EQ(Redos(), use.redos);
    EXPECT_EQ(sounds, use.sounds);
    if (use.pulses >= 0) {
      EXPECT_EQ(Pulses(), static_cast<size_t>(use.pulses));
    }
    // Checked after each row, the cancelled move included, since a use left open here would run on
    // into the next row.
    EXPECT_EQ(ToolBase::clicking_status, ToolBase::kIdle);
  }
  EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(SelectionToolUses, TheSelectionLightsUpAsTheHandPointsIntoItAndCarriesIt) {
  Reset();
  GameTemplates& t = *World::services.game_templates;
  // Looks up World::current at every call, because the carry below rebuilds the World and a
  // reference kept from before it could be out of date.
  const auto drawn = [] { return World::current->selection_currently_displayed_mat(); };
  Click(kRight, Vec3(0, 0, 0));
  EXPECT_EQ(events, std::vector<std::string>{R"(selection_changed {"cells":[[0,0,0]]})"});
  Point(kRight, Vec3(2, 0, 2));
  Frames();
  EXPECT_EQ(drawn(), t.selectionNormalMaterial);
  EXPECT_EQ(Overlays(), std::vector<std::string>{"overlay of frame of the cell pointed at"});
  Point(kRight, Vec3(0, 0, 0));
  Frames();
  EXPECT_EQ(drawn(), t.selectionActiveMaterial);
  EXPECT_TRUE(Overlays().empty());
  // Either hand pointing into it lights it up.
  hand(kLeft).position = At(Vec3(0, 0, 0));
  // With the right hand pointed away again, only the left one can be what keeps the active
  // material.
  Point(kRight, Vec3(2, 0, 2));
  Take(kLeft, "Select");
  Frames();
  EXPECT_EQ(drawn(), t.selectionActiveMaterial);
  // Carried, it moves: every frame of the carry draws it, also while the
  // World rebuilt for each place is still computing.
  hand(kLeft).position = At(Vec3(-2, 3, -2));
  Grab(Vec3(0, 0, 0));
  for (int step = 1; step <= 3; ++step) {
    MoveTo(kRight, Vec3(0, 0, -static_cast<float>(step)), 2);
    EXPECT_EQ(drawn(), t.selectionMovingMaterial) << step;
    EXPECT_EQ(Selection(), std::vector<Int3>{Int3(0, 0, -step)});
  }
  Release();
  // A recorded event is its name, a space and its JSON, so the first space splits it. The JSON is
  // compared parsed, not as text, and its offset covers the whole carry, (0, 0, -3), not the last
  // step of one cell.
  const auto moved = events.back();
  EXPECT_EQ(moved.substr(0, moved.find(' ')), "selection_moved");
  EXPECT_EQ(Json::parse(moved.substr(moved.find(' ') + 1)),
            (Json{{"offset", {0, 0, -3}}, {"rotation", kIdentityCode}}));
}

}  // namespace
}  // namespace quillmar
