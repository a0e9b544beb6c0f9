// The editing tools in the game, played in this process with the
// end-to-end tests' controller scripts: the first built-in level's
// solution built with the grip, the tool box and the block tool, and a
// block carried when the game ends.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "game_fixture.h"
#include "tools/tool_hooks.h"
#include "world/world.h"

namespace quillmar {
namespace {

namespace fs = std::filesystem;

std::string E2eScript(const std::string& name) {
  const char* root = std::getenv("QUILLMAR_TEST_DATA");
  return std::string(root != nullptr ? root : "tests/data") + "/../e2e/data/" + name;
}

// The solution's blocks as stored.
const std::vector<int> kSolutionBlocks = {114, 0, 0, -1, 87, 0, 0, 2};

class EditingInTheGame : public testing::SessionTest {
 protected:
  EditingInTheGame() : SessionTest("editing_game") {}

  // The blocks of the one solution file the game saved in its data directory.
  std::vector<int> SavedBlocks() {
    std::vector<fs::path> saved;
    for (const auto& entry : fs::recursive_directory_iterator(dir_ / "data" / "Solutions")) {
      if (entry.path().extension() == ".jsl") saved.push_back(entry.path());
    }
    if (saved.size() != 1) {
      ADD_FAILURE() << saved.size() << " solution files";
      return {};
    }
    std::ifstream in(saved[0]);
    return nlohmann::json::parse(in)["blocks"].get<std::vector<int>>();
  }
};

TEST_F(EditingInTheGame, TheFirstLevelsSolutionIsBuiltWithTheToolsInFiveSteps) {
  PlayOptions options = Options(E2eScript("edit_first_level.script"));
  options.level = "C-CKWECZAUBSL";  // the first built-in level, from the store
  PlaySession session(options);
  ASSERT_EQ(session.Start(), std::nullopt);
  ASSERT_TRUE(ShowLevel(session));
  std::vector<std::string> events;
  // What the tools tell (the tutorial's texts, which the empty slot shows
  // too, have tests of their own).
  ToolHooks::events = [&](std::string_view event, const Json& fields) {
    if (!event.starts_with("tutorial_")) events.push_back(std::string(event) + " " + fields.dump());
  };
  const Vec3 placed_at = World::current->node().position();
  while (session.Frame()) {
  }
  EXPECT_LT(glm::distance(World::current->node().position(), placed_at + Vec3(0, 0, -0.2f)), 1e-3f)
      << "the factory brought 0.2 m nearer";
  ASSERT_TRUE(World::undo_redo);
  EXPECT_EQ(World::undo_redo->undos.size(), 5u);
  EXPECT_TRUE(World::undo_redo->redos.empty());
  const std::vector<std::string> expected = {
      R"(grip {"scale":0.10000000149011612,"yaw":0.0})",
      R"(tool_box_opened {"hand":"right"})",
      R"(tool_selected {"hand":"right","tool":"Conveyor"})",
      R"(tool_box_closed {"hand":"right"})",
      R"(block_placed {"tag":1,"cell":[0,0,-1],"rotation":50})",
      R"(block_placed {"tag":1,"cell":[1,0,2],"rotation":50})",
      R"(block_moved {"from":[1,0,2],"to":[0,0,2],"rotation":23})",
      R"(block_placed {"tag":1,"cell":[2,0,0],"rotation":50})",
      R"(block_removed {"cell":[2,0,0]})",
  };
  EXPECT_EQ(events, expected);
  std::string error;
  ASSERT_TRUE(session.Finish(&error)) << error;
  EXPECT_EQ(SavedBlocks(), kSolutionBlocks);
}

TEST_F(EditingInTheGame, ABlockCarriedWhenTheGameEndsIsSavedInItsCell) {
  const fs::path solution = dir_ / "mine.jsl";
  std::ofstream(solution)
      << R"({"min_input_steps": 0, "solved_cycles": 43, "blocks": [114, 0, 0, -1, 87, 0, 0, 2]})";
  // The empty hand takes the belt at (0, 0, 2) to (1, 0, 2); the game ends
  // while it is carried.
  PlayOptions options =
      Options(Script("head place 0 1.35 -0.75\nhead orient 0.97630 0.21644 0 0\n"
                     "place left -0.8 0.3 -0.5\nplace right -0.1 1 0.2\nhold 30\n"
                     "press right trigger\nhold 3\nmove right to 0 1 0.2 over 10\nhold 3\n"));
  options.level = "C-CKWECZAUBSL";
  options.solution = solution;
  PlaySession session(options);
  ASSERT_EQ(session.Start(), std::nullopt);
  ASSERT_TRUE(ShowLevel(session));
  while (session.Frame()) {
  }
  ASSERT_TRUE(World::save_on_hold) << "the belt is carried as the game ends";
  ASSERT_EQ(World::model->BlockAt(Int3(0, 0, 2)), nullptr);
  std::string error;
  ASSERT_TRUE(session.Finish(&error)) << error;
  std::ifstream in(solution);
  EXPECT_EQ(nlohmann::json::parse(in)["blocks"].get<std::vector<int>>(), kSolutionBlocks);
  EXPECT_FALSE(World::save_on_hold);
}

}  // namespace
}  // namespace quillmar
