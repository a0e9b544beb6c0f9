// The editing tool box in the game, played with a scripted hand: the undo
// button appears by the hand after an edit, taking it undoes the edit, the
// redo button brings it back, and the saved solution holds it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/render/render_components.h"
#include "game_fixture.h"
#include "ombrellui/ombrell.h"
#include "ombrellui/scripted_manager.h"
#include "sim/blocks.h"
#include "tools/tool_hooks.h"
#include "tools/tool_selection_ui.h"

namespace quillmar {
namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 320, kHeight = 200;

class ToolBoxInTheGame : public testing::SessionTest {
 protected:
  ToolBoxInTheGame() : SessionTest("tool_box_game") {}

  // The player stands back from "First belts" and looks down at it.
  PlayOptions Options() {
    PlayOptions options = SessionTest::Options(Script("head place 0 1.35 -0.75\nhead orient 0.97630 0.21644 0 0\n"
                                                   "place left -0.8 0.3 -0.5\nplace right 0.1 1.15 -0.45\nhold 2\n"));
    options.solution = dir_ / "mine.jsl";
    options.size = {kWidth, kHeight};
    options.screenshot = dir_ / "last.png";  // keeps each frame's picture
    return options;
  }

  static ScriptedHand& RightHand() {
    return dynamic_cast<ScriptedVRManager&>(Ombrell::GetOmbrellVRManager()).live.hands[1];
  }
  static void Frames(PlaySession& session, int count) {
    for (int i = 0; i < count; ++i) session.Frame();  // the script is over: the hands stay as set
  }
  static void Button(PlaySession& session, bool held) {
    RightHand().state.touchpad_pressed = held;
    Frames(session, 2);
  }

  // Pixels of the undo button's blue within 12 pixels of where `world`
  // shows in the picture.
  static int BluePixelsNear(PlaySession& session, Vec3 world) {
    const auto cameras = session.engine().FindComponentsOfType<CameraComponent>();
    if (cameras.empty()) return -1;
    const Camera& camera = cameras.front()->camera;
    const Vec4 clip = camera.ProjectionMatrix(static_cast<float>(kWidth) / kHeight) * camera.ViewMatrix() * Vec4(world, 1);
    const Vec3 ndc = Vec3(clip) / clip.w;
    const int px = static_cast<int>((ndc.x * 0.5f + 0.5f) * kWidth);
    const int py = static_cast<int>((1 - (ndc.y * 0.5f + 0.5f)) * kHeight);
    const Image& picture = session.last_picture();
    int blue = 0;
    for (int y = std::max(0, py - 12); y < std::min(kHeight, py + 12); ++y) {
      for (int x = std::max(0, px - 12); x < std::min(kWidth, px + 12); ++x) {
        const Pixel p = picture.At(x, y);
        blue += p.b > p.r + 100 && p.b > p.g + 40;
      }
    }
    return blue;
  }
};

TEST_F(ToolBoxInTheGame, TheUndoButtonByTheHandTakesTheEditBackAndRedoRestoresIt) {
  std::vector<std::string> events;
  PlaySession session(Options());
  ASSERT_EQ(session.Start(), std::nullopt);
  ASSERT_TRUE(ShowLevel(session));
  // The tools' events; the tutorial's texts have tests of their own.
  ToolHooks::events = [&](std::string_view event, const Json&) {
    if (!event.starts_with("tutorial_")) events.emplace_back(event);
  };
  Frames(session, 3);
  ToolSelectionUI* box = ToolSelectionUI::OnDisplay();
  ASSERT_NE(box, nullptr) << "the editing tool box opens with the level";
  ASSERT_TRUE(box->tools_activated());
  GrayTool* undo = nullptr;
  GrayTool* redo = nullptr;
  for (const auto& entry : box->grayed_tools) {
    if (entry->toolName == "Undo") undo = entry.get();
    if (entry->toolName == "Redo") redo = entry.get();
  }
  ASSERT_TRUE(undo && redo);

  const Int3 cell(3, 0, 3);
  UndoStep step;
  Model::BlockPtr conveyor = Model::DeserializeBlock(ConveyorBlock::TAG);
  conveyor->position = cell;
  step.AddBlock(std::move(conveyor));
  World::ApplyForwardStep(std::move(step));
  Frames(session, 2);

  Button(session, true);
  ASSERT_TRUE(box->menu_open);
  ASSERT_TRUE(undo->node().active_in_hierarchy()) << "an edit to undo";
  EXPECT_FALSE(redo->node().active_in_hierarchy());
  // The hand beside the button, near enough to highlight it, clear of it.
  RightHand().position = box->node().TransformPoint(undo->tool_xyz + Vec3(0.045f, 0, 0));
  Frames(session, 3);
  ASSERT_EQ(box->grayed_tools[static_cast<size_t>(box->selected_menu_option.value_or(-1))].get(), undo);
  EXPECT_GT(BluePixelsNear(session, undo->node().position()), 40) << "the undo button drawn by the hand";

  Button(session, false);
  EXPECT_EQ(World::model->BlockAt(cell), nullptr) << "the edit taken back";
  EXPECT_EQ(BluePixelsNear(session, undo->node().position()), 0) << "the menu is gone";

  // Within three seconds the menu opens with the undo button under the
  // hand; the redo button stands beside it.
  Button(session, true);
  EXPECT_FALSE(undo->node().active_in_hierarchy());
  ASSERT_TRUE(redo->node().active_in_hierarchy());
  RightHand().position = redo->node().position();
  Frames(session, 2);
  Button(session, false);
  ASSERT_NE(World::model->BlockAt(cell), nullptr) << "the edit restored";
  EXPECT_EQ(events, (std::vector<std::string>{"tool_box_opened", "command", "undo", "tool_box_closed",
                                              "tool_box_opened", "command", "redo", "tool_box_closed"}));

  std::string error;
  ASSERT_TRUE(session.Finish(&error)) << error;
  std::ifstream in(dir_ / "mine.jsl");
  ASSERT_TRUE(in);
  const nlohmann::json saved = nlohmann::json::parse(in);
  const std::vector<int> blocks = saved["blocks"].get<std::vector<int>>();
  bool holds = false;
  for (size_t i = 0; i + 3 < blocks.size(); i += 4) {
    holds |= blocks[i + 1] == cell.x && blocks[i + 2] == cell.y && blocks[i + 3] == cell.z;
  }
  EXPECT_TRUE(holds) << saved.dump();
}

}  // namespace
}  // namespace quillmar
