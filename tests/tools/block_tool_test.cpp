// The block tool in a hand: uses of it, from the press to the release, and
// what each leaves in the model, on the undo stack, in the ears and in the
// hand.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "editing_fixture.h"
#include "engine/render/render_components.h"
#include "tools/tool_components.h"

namespace quillmar {
namespace {

using testing::EditingTest;
using testing::Placed;

using testing::About;
using testing::kIdentityCode;
using testing::kQuarterRightCode;

// Adds to the editing fixture a fresh start with the conveyor tool and two views of the outcome
// that leave out what the tables do not list: the event payloads and the level's walls.
class BlockToolUses : public EditingTest {
 protected:
  void Reset() { Afresh("Conveyor"); }
  // An event is one string: its name, a space, then JSON. Cutting at the first space keeps the
  // name; without a space, find gives npos and the whole string stays.
  std::vector<std::string> EventNames() const {
    std::vector<std::string> names;
    for (const std::string& event : events) names.push_back(event.substr(0, event.find(' ')));
    return names;
  }
  // The model's machines, without the walls of a level being edited.
  static Placed Machines() {
    Placed placed = ModelBlocks();
    // An entry maps a cell to a tag and a rotation code, and the walls are the entries with a
    // negative tag. Removing them lets a test list just the blocks it expects, although the level
    // lies around them.
    std::erase_if(placed, [](const auto& entry) { return entry.second.first < 0; });
    return placed;
  }
};

// One row of the table: act drives the hand, and the other fields say what must be left once it
// returns.
struct BlockUse {
  const char* what;
  std::function<void()> act;
  Placed blocks;
  // Counts the steps of the use itself. Put adds none, so a row that puts three blocks down and
  // then removes two of them still expects 1.
  size_t undos;
  std::vector<std::string> sounds;
  std::vector<std::string> events;
  // The cell pressed gives no pulse, only those reached after it: a line of four cells gives 3,
  // and a carry two cells along gives 2.
  int pulses = -1;  // -1: not counted
};

// However many blocks a use touches, it leaves one undo step and plays one sound, while placing
// and removing report an event per block. A use that changes nothing in the end leaves none of the
// three.
TEST_F(BlockToolUses, EachUseLeavesItsBlocksOneUndoStepItsSoundAndItsPulses) {
  const int C = ConveyorBlock::TAG, W = WelderBlock::TAG;
  const std::vector<std::string> placed4(4, "block_placed"), placed3(3, "block_placed"),
      placed7(7, "block_placed");
  const BlockUse uses[] = {
      {"a click on an empty cell places one block, turned as the hand snaps",
       [this] {
         // 80 degrees is nearer to 90 than to 0, so the block gets the full quarter turn.
         Turn(kRight, About(Vec3(0, 1, 0), 80));
         Click(kRight, Vec3(2, 0, 1));
       },
       {{{2, 0, 1}, {C, kQuarterRightCode}}},
       1,
       {"Place Block"},
       {"block_placed"},
       0},
      {"a press let go before any drag frame places at the anchor",
       [this] {
         // The hand does not move between press and release, so the block's place has to come from
         // the press alone.
         Grab(Vec3(2, 0, 1));
         Release();
       },
       {{{2, 0, 1}, {C, kIdentityCode}}},
       1,
       {"Place Block"},
       {"block_placed"},
       0},
      {"a drag lays a line, with a pulse for each cell it reaches",
       [this] { Drag(Vec3(-2, 0, 0), Vec3(1, 0, 0)); },
       {{{-2, 0, 0}, {C, kIdentityCode}},
        {{-1, 0, 0}, {C, kIdentityCode}},
        {{0, 0, 0}, {C, kIdentityCode}},
        {{1, 0, 0}, {C, kIdentityCode}}},
       1,
       {"Place Block"},
       placed4,
       3},
      {"a diagonal drag follows its main axis and stops before a taken cell",
       [this] {
         // The drag spans 4 cells in x and 1 in z, so it runs along x and z stays 0. The welder at
         // x = 1 ends the line, which leaves x = -2, -1 and 0: three blocks.
         Put(WelderBlock::TAG, Int3(1, 0, 0));
         Drag(Vec3(-2, 0, 0), Vec3(2, 0, 1));
       },
       {{{-2, 0, 0}, {C, kIdentityCode}},
        {{-1, 0, 0}, {C, kIdentityCode}},
        {{0, 0, 0}, {C, kIdentityCode}},
        {{1, 0, 0}, {W, kIdentityCode}}},
       1,
       {"Place Block"},
       placed3},
      {"a cell of the level shows nothing and takes no press",
       [this] { Click(kRight, Vec3(0, -1, 0)); },
       {},
       0,
       {},
       {},
       0},
      {"a click on a block removes it, whatever the tool",
       [this] {
         Put(ConveyorBlock::TAG, Int3(0, 0, 0));
         // The tool is of another kind than the block, and the click still removes the block
         // instead of replacing it.
         Take(kRight, "Welder");
         Click(kRight, Vec3(0, 0, 0));
       },
       {},
       1,
       {"Remove Block"},
       {"block_removed"},
       0},
      {"a drag carries a block to a free cell, keeping its rotation",
       [this] {
         // The hand itself is not turned, so the quarter turn found at the end can only have come
         // from the block.
         Put(ConveyorBlock::TAG, Int3(0, 0, 0), RotationInt::FromByte(kQuarterRightCode));
         Drag(Vec3(0, 0, 0), Vec3(2, 0, 0));
       },
       {{{2, 0, 0}, {C, kQuarterRightCode}}},
       1,
       {"Set Selection"},
       {"block_moved"},
       2},
      {"a flick of the stick turns a block a quarter in its own cell",
       [this] {
         Put(ConveyorBlock::TAG, Int3(0, 0, 0));
         Grab(Vec3(0, 0, 0));
         Frames();
         // The sideways part outweighs the 0.3 forward, so this counts as a turn and not as a
         // tilt.
         Stick(kRight, Vec2(1, 0.3f));
         // The stick stays out for three frames, yet one quarter turn and one pulse are expected:
         // it turns once per flick and not once per frame.
         Frames(3);
         Stick(kRight, Vec2(0, 0));
         Frames();
         Release();
       },
       {{{0, 0, 0}, {C, kQuarterRightCode}}},
       1,
       {"Set Selection"},
       {"block_moved"},
       1},
      {"a drag onto another block with no free cell between removes both and all in the box",
       [this] {
         Put(ConveyorBlock::TAG, Int3(0, 0, 0));
         Put(WelderBlock::TAG, Int3(1, 0, 0));
         Put(ConveyorBlock::TAG, Int3(0, 0, 2));
         // The box reaches only from (0, 0, 0) to (1, 0, 0), so the conveyor at (0, 0, 2) stays.
         Drag(Vec3(0, 0, 0), Vec3(1, 0, 0), 1);
       },
       {{{0, 0, 2}, {C, kIdentityCode}}},
       1,
       {"Remove Block"},
       {"block_removed", "block_removed"},
       1},
      {"the empty hand shows nothing over an empty cell and never places",
       [this] {
         Take(kRight, "");
         Click(kRight, Vec3(1, 0, 1));
       },
       {},
       0,
       {},
       {},
       0},
      {"the empty hand carries a block with the tool of its kind",
       [this] {
         Take(kRight, "");
         Put(WelderBlock::TAG, Int3(0, 0, 0));
         Drag(Vec3(0, 0, 0), Vec3(0, 0, 2));
       },
       {{{0, 0, 2}, {W, kIdentityCode}}},
       1,
       {"Set Selection"},
       {"block_moved"}},
      {"a block of a kind without a tool is not carried: the drag removes it",
       [this] {
         Put(SensorBlock::TAG, Int3(0, 0, 0));
         Drag(Vec3(0, 0, 0), Vec3(2, 0, 0));
       },
       {},
       1,
       {"Remove Block"},
       {"block_removed"}},
      {"a carried block let go over a cell of the level goes back, leaving no step",
       [this] {
         Put(ConveyorBlock::TAG, Int3(0, 0, 0));
         PressAndMove(Vec3(0, 0, 0), Vec3(1, 0, 0));
         // The carry has already passed a free cell at (1, 0, 0), but only the place of the
         // release counts, and (1, -1, 0) belongs to the level.
         MoveTo(kRight, Vec3(1, -1, 0));
         Release();
       },
       {{{0, 0, 0}, {C, kIdentityCode}}},
       0,
       {},
       {}},
      {"a carry whose hand loses tracking is cancelled: the block is back and no step is left",
       [this] {
         Put(ConveyorBlock::TAG, Int3(0, 0, 0));
         PressAndMove(Vec3(0, 0, 0), Vec3(2, 0, 0));
         hand(kRight).tracked = false;
         Frames(2);
         // Tracking returns before the release, so the release comes from a hand that can act
         // again. It must find no carry left to finish at (2, 0, 0).
         hand(kRight).tracked = true;
         Release();
       },
       {{{0, 0, 0}, {C, kIdentityCode}}},
       0,
       {},
       {}},
      {"in the level editor a drag fills the whole box, skipping taken cells",
       [this] {
         // Making the base model the current one is what puts the tool into level editing, where a
         // drag spans a box instead of a line.
         World::model = World::model_base;
         Put(WelderBlock::TAG, Int3(0, 0, 0));
         // The corners span 2 by 2 by 2 cells. The welder holds one of the eight, so seven blocks
         // are placed.
         Drag(Vec3(-1, 0, 0), Vec3(0, 1, 1));
       },
       {{{-1, 0, 0}, {C, kIdentityCode}},
        {{-1, 0, 1}, {C, kIdentityCode}},
        {{-1, 1, 0}, {C, kIdentityCode}},
        {{-1, 1, 1}, {C, kIdentityCode}},
        {{0, 0, 0}, {W, kIdentityCode}},
        {{0, 0, 1}, {C, kIdentityCode}},
        {{0, 1, 0}, {C, kIdentityCode}},
        {{0, 1, 1}, {C, kIdentityCode}}},
       1,
       {"Place Block"},
       placed7},  // the level's own walls stay as they are: last, it edits the level
  };
  for (const BlockUse& use : uses) {
    SCOPED_TRACE(use.what);
    // Undo steps, sounds, events and pulses are compared as totals, so nothing may carry over from
    // the use before.
    Reset();
    use.act();
    EXPECT_EQ(Machines(), use.blocks);
    EXPECT_EQ(Undos(), use.undos);
    EXPECT_EQ(Redos(), 0u);
    EXPECT_EQ(sounds, use.sounds);
    EXPECT_EQ(EventNames(), use.events);
    if (use.pulses >= 0) {
      EXPECT_EQ(Pulses(), static_cast<size_t>(use.pulses));
    }
    // A carry raises this hold. Left up, it would keep the periodic save waiting after the hand is
    // done.
    EXPECT_FALSE(World::save_on_hold) << "nothing is left out of the model";
    EXPECT_EQ(ToolBase::clicking_status, ToolBase::kIdle);
  }
  EXPECT_TRUE(TakeErrors().empty());
}

// The segments of a guide mesh, from its quads.
std::vector<std::pair<Vec3, Vec3>> Segments(const std::optional<LineMesh>& mesh) {
  std::vector<std::pair<Vec3, Vec3>> segments;
  if (!mesh) return segments;
  // A quad has four vertices, and its first and third serve as the segment's ends. With eight
  // vertices k takes 0 and 4, giving the pairs (0, 2) and (4, 6); a rest of fewer than four is
  // skipped.
  for (size_t k = 0; k + 3 < mesh->l_vertices.size(); k += 4)
    segments.emplace_back(mesh->l_vertices[k], mesh->l_vertices[k + 2]);
  return segments;
}

// Overlays are read while the hand still points or presses, before a release can change them. The
// lists are compared in order, with the ghosts ahead of the box.
TEST_F(BlockToolUses, TheHandSeesTheGhostOrTheBoxOfWhatTheUseWouldDo) {
  const std::string ghost = "toolTemplate1", fill = "overlay of frame of cells to fill",
                    clear = "overlay of frame of cells to clear",
                    click_removes = "overlay of frame of a block a click removes";
  struct Sight {
    const char* what;
    std::function<void()> act;
    std::vector<std::string> overlays;
  };
  const Sight sights[] = {
      {"a tool over an empty cell: its ghost",
       [this] {
         Point(kRight, Vec3(1, 0, 1));
         Frames();
       },
       {ghost}},
      {"over a block: the box of what a click removes",
       [this] {
         Put(ConveyorBlock::TAG, Int3(1, 0, 1));
         Point(kRight, Vec3(1, 0, 1));
         Frames();
       },
       {click_removes}},
      {"the empty hand over an empty cell: nothing",
       [this] {
         Take(kRight, "");
         Point(kRight, Vec3(1, 0, 1));
         Frames();
       },
       {}},
      {"a line being laid: a ghost per cell and the box of the cells to fill",
       [this] { PressAndMove(Vec3(-1, 0, 0), Vec3(1, 0, 0), 4); },
       {ghost, ghost, ghost, fill}},
      {"a carried block: its ghost where it would go, no box",
       [this] {
         Put(ConveyorBlock::TAG, Int3(0, 0, 0));
         // One ghost only: neither the cell the block came from nor the one passed on the way
         // shows anything.
         PressAndMove(Vec3(0, 0, 0), Vec3(0, 0, 2), 4);
       },
       {ghost}},
      {"a block no tool can carry: the box its release clears",
       [this] {
         Put(SensorBlock::TAG, Int3(0, 0, 0));
         PressAndMove(Vec3(0, 0, 0), Vec3(2, 0, 0), 4);
       },
       {clear}},
  };
  for (const Sight& sight : sights) {
    SCOPED_TRACE(sight.what);
    Reset();
    sight.act();
    EXPECT_EQ(Overlays(), sight.overlays);
    // Rows that end in the middle of a press are let go here, so the next Reset starts from an
    // idle tool. The hovering rows have nothing to release.
    if (ToolBase::clicking_status != ToolBase::kIdle) Release();
  }
  // A carried block's ghost stands at its cell, at the ghosts' size.
  Reset();
  Put(ConveyorBlock::TAG, Int3(0, 0, 0));
  PressAndMove(Vec3(0, 0, 0), Vec3(0, 0, 2), 4);
  // The next line takes the first overlay, so the list must be known to hold one.
  ASSERT_EQ(ToolBase::overlays->list().size(), 1u);
  const SceneNode& carried = ToolBase::overlays->list()[0]->node();
  EXPECT_EQ(carried.local_position(), Vec3(0, 0, 2));
  EXPECT_EQ(carried.local_scale(), Vec3(OverlayList::kGhostScale));
  Release();
}

TEST_F(BlockToolUses, TheGuideShowsTheBeamsOfASingleBlockOnly) {
  Reset();
  // A conduit two cells back aims at the cell; the one placed there aims on
  // forward, where nothing stops its beam within the level.
  Put(ConduitBlock::TAG, Int3(0, 0, -2));
  Take(kRight, "Conduit");
  Grab(Vec3(0, 0, 0));
  Frames();
  const auto segments = Segments(conduit->current_guide_mesh);
  // One beam for each conduit: first that of the block about to be placed, then that of the one
  // already standing.
  ASSERT_EQ(segments.size(), 2u);
  EXPECT_EQ(segments[0].first, Vec3(0, 0, 0));
  EXPECT_GT(segments[0].second.z, 2.0f) << "out of the level";
  // The beam from z = -2 ends at -0.5, the near face of the cell centred on 0, so the block being
  // placed stops it before it is in the model.
  EXPECT_EQ(segments[1], std::make_pair(Vec3(0, 0, -2), Vec3(0, 0, -0.5f)));
  // Reaching x = 2 makes the use three cells long, which drops the guide; going back to the first
  // cell has to build it again within the same press.
  MoveTo(kRight, Vec3(2, 0, 0), 4);
  EXPECT_FALSE(conduit->current_guide_mesh) << "a line of conduits has no guide";
  MoveTo(kRight, Vec3(0, 0, 0), 4);
  EXPECT_TRUE(conduit->current_guide_mesh) << "back to one";
  Release();
  // The release has to clear both the tool's own mesh and what the world is showing, or beams
  // would stay for a use that is over.
  EXPECT_FALSE(conduit->current_guide_mesh);
  EXPECT_FALSE(World::current->GuideMeshIsActive());
}

// A carried block is out of the model: the save every 30 seconds waits
// until it is back, and then writes it where it went.
TEST_F(BlockToolUses, ThePeriodicSaveWaitsWhileABlockIsCarried) {
  Reset();
  std::vector<Placed> saved;
  // The stub notes the machines as they are at the moment of the call, so a save made too early
  // would show up as a model without the belt.
  World::services.save_single_model = [&](bool) {
    saved.push_back(Machines());
    return true;
  };
  Put(ConveyorBlock::TAG, Int3(0, 0, 0));
  PressAndMove(Vec3(0, 0, 0), Vec3(2, 0, 0));
  ASSERT_TRUE(World::save_on_hold);
  // Forty frames of one second each pass the 30-second mark, so a save falls due during the carry.
  Frames(40, 1.0);
  EXPECT_TRUE(saved.empty()) << "nothing saved while the belt is carried";
  Release();
  // Another 31 seconds cover a whole period, so a save must turn up whether it follows the release
  // at once or waits its full turn.
  Frames(31, 1.0);
  ASSERT_FALSE(saved.empty());
  for (const Placed& blocks : saved)
    EXPECT_EQ(blocks, (Placed{{{2, 0, 0}, {ConveyorBlock::TAG, kIdentityCode}}}));
}

// The table feeds two checks. Tags that name a kind are only put to NamesBlockKind; the others are
// written into a template whose loading has to fail with a DataError.
TEST(BlockToolData, ABlockToolOfNoBlockKindIsADataErrorNamingItsEntry) {
  const std::filesystem::path root =
      std::filesystem::path(::testing::TempDir()) / "block_tool_data";
  std::filesystem::create_directories(root / "templates");
  Engine engine(
      EngineOptions{.data_root = root, .data_dir = {}, .audio = {.output = AudioOutput::Null}});
  // The templates below refer to tool components by type name, so those types must be registered
  // before one is loaded.
  RegisterToolComponents(engine.component_types());
  struct TagCase {
    int tag;
    bool names_a_kind;
  };
  // 200 and -300 do not fit a signed byte, which would turn them into -56 and -44. A check made
  // after such narrowing would judge the wrong number.
  const TagCase cases[] = {{ConveyorBlock::TAG, true},
                           {T_Block::EMPTY_BLOCK_TAG, true},
                           {-3, true},
                           {127, true},
                           {SensorBlock::TAG_INACTIVE, false},
                           {PusherExtensionBlock::TAG, false},
                           {200, false},
                           {-300, false}};
  int file = 0;
  for (const TagCase& c : cases) {
    SCOPED_TRACE(c.tag);
    if (c.names_a_kind) {
      // The game's own box of such tools loads in the tests above.
      EXPECT_TRUE(T_Block::NamesBlockKind(c.tag));
      continue;
    }
    // The four rejected tags give Box 0 to Box 3, so the name found in an error shows which
    // template it came from.
    const std::string name = "Box " + std::to_string(file++);
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before it is loaded. The tag goes between the two halves of the JSON.
    std::ofstream(root / "templates" / (name + ".json"))
        << R"({"name": "Box", "components": [{"type": "ToolSelectionUI"}], "children": [{"name": "Fine",
             "components": [{"type": "T_Block", "blockTag": 1}]}, {"name": "Tried", "components": [
             {"type": "GrayTool", "toolName": "Tried"}, {"type": "T_Block", "blockTag": )"
        << c.tag << "}]}]}";
    try {
      CreateToolSelectionUI(engine, "templates/" + name);
      // Reached only when loading did not throw; without it, a tag accepted by mistake would pass
      // unnoticed.
      ADD_FAILURE() << "no error";
    } catch (const DataError& error) {
      EXPECT_NE(std::string(error.what()).find(name + ".json"), std::string::npos) << error.what();
      // Children count from 0. Entry 0 has a tag that loads, so the error has to point at entry 1
      // and not at the box or its first child.
      EXPECT_EQ(error.where(), "/children/1");
      EXPECT_NE(std::string(error.what()).find("\"Tried\""), std::string::npos) << error.what();
    }
  }
  std::filesystem::remove_all(root);
}

TEST_F(BlockToolUses, TheEventsNameTheCellsKindsAndRotations) {
  Reset();
  Turn(kRight, About(Vec3(0, 1, 0), 80));
  Click(kRight, Vec3(2, 0, 1));
  // The hand is turned back before the carry, so the quarter code in the move event must come from
  // the block and not from the hand.
  Turn(kRight, kIdentityQuat);
  Drag(Vec3(2, 0, 1), Vec3(2, 0, -1));
  Click(kRight, Vec3(2, 0, -1));
  ASSERT_EQ(events.size(), 3u);
  // The payload begins one past the first space. Placing reports tag, cell and rotation, moving
  // reports both cells and the rotation, and removing reports the cell alone. Whole objects are
  // compared, so an extra field fails as well.
  EXPECT_EQ(
      Json::parse(events[0].substr(events[0].find(' ') + 1)),
      (Json{{"tag", ConveyorBlock::TAG}, {"cell", {2, 0, 1}}, {"rotation", kQuarterRightCode}}));
  EXPECT_EQ(Json::parse(events[1].substr(events[1].find(' ') + 1)),
            (Json{{"from", {2, 0, 1}}, {"to", {2, 0, -1}}, {"rotation", kQuarterRightCode}}));
  EXPECT_EQ(Json::parse(events[2].substr(events[2].find(' ') + 1)), (Json{{"cell", {2, 0, -1}}}));
}

}  // namespace
}  // namespace quillmar
