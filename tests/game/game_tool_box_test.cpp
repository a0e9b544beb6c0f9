// The editing tool box of the game's data, with the game's components: a
// block tool per kind the player builds with, the selection tool, the undo
// and redo buttons, the play command and the empty hand.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/render/render_components.h"
#include "game/cmd_play.h"
#include "game/game_components.h"
#include "sim/blocks.h"
#include "tools/block_tool.h"
#include "tools/selection_tool.h"
#include "tools/tool_selection_ui.h"
#include "tools/editing_fixture.h"

namespace quillmar {
namespace {

class GameToolBox : public testing::EditingTest {
 protected:
  void SetUp() override {
    EditingTest::SetUp();
    RegisterGameComponents(engine().component_types());
  }
};

// The editing tool box of the game's data: a block tool per kind the player
// builds with, the selection tool, and the empty hand for a hand without a
// tool; each block tool's ghost made from its kind's look.
TEST_F(GameToolBox, TheGamesToolBoxHoldsTheBlockToolsTheSelectionToolAndTheEmptyHand) {
  ToolSelectionUI& game_box = CreateToolSelectionUI(engine(), "templates/game/Tool Box");
  Frames();
  std::vector<int> kinds;
  for (const T_Block* tool : game_box.GetToolsOfType<T_Block>()) {
    kinds.push_back(tool->blockTag);
    EXPECT_TRUE(tool->toolCanDisable);
    ASSERT_NE(tool->Entry()->toolTemplate, nullptr);
    EXPECT_EQ(tool->Entry()->toolTemplate->node().name(),
              "toolTemplate" + std::to_string(tool->blockTag));
  }
  EXPECT_EQ(kinds, (std::vector<int>{PlatformBlock::TAG, ConveyorBlock::TAG, WelderBlock::TAG,
                                     SensorBlock::TAG, ConduitBlock::TAG, PusherBlock::TAG,
                                     BlockerBlock::TAG, EvisceratorBlock::TAG, RotatorBlock::TAG}));
  EXPECT_EQ(game_box.GetToolsOfType<T_Select>().size(), 1u);
  EXPECT_EQ(game_box.GetToolsOfType<CmdPlay>().size(), 1u) << "the play command";
  const auto* empty_hand = dynamic_cast<const T_Block*>(game_box.emptyTool);
  ASSERT_NE(empty_hand, nullptr);
  EXPECT_EQ(empty_hand->blockTag, T_Block::EMPTY_BLOCK_TAG);
  EXPECT_TRUE(TakeErrors().empty());
}

// A kind the level hides: its tool is disabled and looks missing.
TEST_F(GameToolBox, AToolItsLevelHidesIsDisabledAndLooksMissing) {
  World::level_file->hidden_blocks = 1 << WelderBlock::TAG;
  ToolSelectionUI& game_box = CreateToolSelectionUI(engine(), "templates/game/Tool Box");
  Frames();
  for (T_Block* tool : game_box.GetToolsOfType<T_Block>()) {
    SCOPED_TRACE(tool->Entry()->toolName);
    const bool hidden = tool->blockTag == WelderBlock::TAG;
    EXPECT_EQ(tool->ToolDisabled(), hidden);
    EXPECT_EQ(tool->node().FindChild("missing tool") != nullptr, hidden);
    const auto* look = tool->node().FindChild("Look")->GetComponent<MeshRendererComponent>();
    EXPECT_EQ(look->enabled(), !hidden);
  }
}

}  // namespace
}  // namespace quillmar
