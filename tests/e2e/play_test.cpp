// The real game program, played as a player meets it: headless with a
// controller script or on a headset's stand-in runtime, without a headset,
// and in a window on a virtual X display driven by real key presses. The
// pictures it draws are checked by their pixels.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <numeric>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "apps/child_process.h"
#include "apps/virtual_display.h"
#include "e2e/e2e_helpers.h"
#include "engine/render/camera.h"
#include "engine/render/gif_frames.h"
#include "engine/render/pixel_difference.h"
#include "engine/render/png.h"
#include "stand_in_harness.h"

namespace quillmar {
namespace {

using namespace std::chrono_literals;
using namespace e2e;
using testing::ChildProcess;
using testing::Installed;
using testing::RunProgram;
using testing::TestDataPath;

// Within 30 pixels of (px, py), leaving out the controllers: how many
// pixels are clearly lighter in `lit` than in `unlit`, and how many darker.
std::pair<int, int> LighterAndDarker(const Image& lit, const Image& unlit, int px, int py) {
  int lighter = 0, darker = 0;
  constexpr int kRadius = 30;
  for (int y = py - kRadius; y <= py + kRadius; ++y) {
    for (int x = px - kRadius; x <= px + kRadius; ++x) {
      const Pixel p = lit.At(x, y), q = unlit.At(x, y);
      if (ControllerColoured(p) || ControllerColoured(q)) continue;
      lighter += Brightness(p) > Brightness(q) + 30;
      darker += Brightness(p) + 30 < Brightness(q);
    }
  }
  return {lighter, darker};
}

// Plays "First belts" running at one cycle a second with a script, headless.
Image PlayScript(const std::string& script, std::string* output = nullptr) {
  const std::filesystem::path shot = TempFile(script + ".png");
  const auto [status, out] =
      Play({E2eData("first_belts.jlv"), E2eData("first_belts.jsl"), "--vr", "script", E2eData(script), "--headless",
            "--size", kSize, "--run", "--speed", "1", "--screenshot", shot.string()});
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("playing First belts headless"), std::string::npos) << out;
  if (output != nullptr) *output = out;
  Image picture = ReadPicture(shot);
  std::filesystem::remove(shot);
  return picture;
}

TEST(PlayWithAScript, TheGameEndsWithTheScriptAndShowsTheFactoryAndTheController) {
  std::string out;
  const Image picture = PlayScript("not_pointing.script", &out);
  ASSERT_EQ(picture.width(), kWidth);
  ASSERT_EQ(picture.height(), kHeight);
  // 58 frames of a sixtieth of a second; the run starts once the logo has
  // been shown and the level is open, its first cycle at once.
  EXPECT_NE(out.find("ended at cycle 1"), std::string::npos) << out;

  const ScriptView view;
  const Pixel sky = picture.At(2, 2);
  int factory = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) factory += !Near(picture.At(x, y), sky, 12);
  }
  EXPECT_GT(factory, kWidth * kHeight / 6) << "the factory fills a good part of the view";
  // The floor's top under the centre cell.
  const auto [fx, fy] = view.PixelOf(ScriptView::CellInWorld(Vec3(1, -0.5f, -1.5f)));
  EXPECT_FALSE(Near(picture.At(fx, fy), sky, 12)) << "the floor at " << fx << "," << fy;

  const auto [cx, cy] = view.PixelOf(Vec3(0.15f, 1.15f, -0.45f));
  EXPECT_TRUE(ControllerColoured(picture.At(cx, cy))) << "the right controller's tip at " << cx << "," << cy;
  int controller = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) controller += ControllerColoured(picture.At(x, y));
  }
  EXPECT_GT(controller, 400) << "a box, not a stray pixel";
}

TEST(PlayWithAScript, PointingAtACubeHighlightsIt) {
  const Image pointing = PlayScript("pointing.script");
  const Image away = PlayScript("not_pointing.script");
  // The first cube, on its way from the input, in the last frame.
  const ScriptView view;
  const auto [px, py] = view.PixelOf(ScriptView::CellInWorld(Vec3(-0.37f, 1, -1)));
  const Pixel cube = away.At(px, py);
  EXPECT_GT(cube.r, cube.g + 60) << "the red cube at " << px << "," << py;

  // Around the cube, leaving out the controllers, the highlight's white
  // veil lightens the picture.
  const auto [lighter, darker] = LighterAndDarker(pointing, away, px, py);
  EXPECT_GT(lighter, 300) << "the cube drawn highlighted";
  EXPECT_LT(darker, lighter / 10);
}

// The tool box's menu, held open by the face button, takes the hands' tools
// away: nothing is highlighted until it is let go.
TEST(PlayWithAScript, HoldingTheToolBoxButtonHidesTheHighlightUntilItIsLetGo) {
  // With --run the speed box is the tool box on display; its menu held open
  // also stops the run's clock, so the cube stands a sixth of a cell back.
  std::string held_out, released_out;
  const Image held = PlayScript("tool_box_held.script", &held_out);
  const Image released = PlayScript("tool_box_released.script", &released_out);
  for (const std::string* out : {&held_out, &released_out}) {
    for (const char* bad : {"[Error]", "[Exception]", "[Assertion]"}) {
      EXPECT_EQ(out->find(bad), std::string::npos) << *out;
    }
  }
  const ScriptView view;
  const auto [px, py] = view.PixelOf(ScriptView::CellInWorld(Vec3(-0.37f, 1, -1)));
  const Pixel cube = held.At(px, py);
  EXPECT_GT(cube.r, cube.g + 60) << "the red cube, not hidden by the menu, at " << px << "," << py;
  const auto [lighter, darker] = LighterAndDarker(released, held, px, py);
  EXPECT_GT(lighter, 300) << "let go, the cube is drawn highlighted; held, it is not";
  EXPECT_LT(darker, lighter / 10);
}

// The tools, end to end: the first built-in level in a fresh data
// directory, built by a controller script, and a copy of its solution
// edited again.
class EditWithAScript : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = FreshTempDir("edit"); }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Plays with `script` and a data directory of the test's own; the last
  // frame is read.
  Image PlayEditing(const std::string& script, std::vector<std::string> level = {}) {
    const std::filesystem::path shot = dir_ / "shot.png";
    std::vector<std::string> args = std::move(level);
    for (const std::string& arg : {std::string("--data-dir"), (dir_ / "data").string(), std::string("--vr"),
                                   std::string("script"), E2eData(script), std::string("--headless"),
                                   std::string("--size"), kSize, std::string("--screenshot"), shot.string()}) {
      args.push_back(arg);
    }
    const auto [status, out] = Play(args);
    EXPECT_EQ(status, 0) << out;
    for (const char* bad : {"[Error]", "[Exception]", "[Assertion]", "[Warning]"}) {
      EXPECT_EQ(out.find(bad), std::string::npos) << out;
    }
    return ReadPicture(shot);
  }

  // The blocks of a stored solution.
  static std::vector<int> Blocks(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<int> blocks;
    const std::string all = text.str();
    const size_t open = all.find('[', all.find("\"blocks\""));
    std::stringstream numbers(all.substr(open + 1, all.find(']', open) - open - 1));
    for (std::string n; std::getline(numbers, n, ',');) blocks.push_back(std::stoi(n));
    return blocks;
  }
  // The one solution the game saved in its data directory.
  std::filesystem::path Saved() const {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_ / "data" / "Solutions")) {
      if (entry.path().extension() == ".jsl") found.push_back(entry.path());
    }
    EXPECT_EQ(found.size(), 1u);
    return found.empty() ? std::filesystem::path() : found[0];
  }

  std::filesystem::path dir_;
};

const std::filesystem::path kFirstSolution = TestDataPath("../../data/levels/solutions/C-CKWECZAUBSL.s1.jsl");

// The belt's yellow arrow within 8 pixels of where the top of `cell`
// shows, the factory brought `nearer` metres towards the player.
int ArrowPixelsAt(const Image& picture, Vec3 cell, float nearer) {
  const ScriptView view;
  const auto [px, py] = view.PixelOf(ScriptView::CellInWorld(cell + Vec3(0, 0.03f, 0)) - Vec3(0, 0, nearer));
  int yellow = 0;
  for (int y = py - 8; y <= py + 8; ++y) {
    for (int x = px - 8; x <= px + 8; ++x) {
      const Pixel p = picture.At(x, y);
      yellow += p.r > 150 && p.g > 110 && p.b < 90;
    }
  }
  return yellow;
}

TEST_F(EditWithAScript, TheToolsBuildTheFirstLevelsSolution) {
  const Image picture = PlayEditing("edit_first_level.script", {"C-CKWECZAUBSL"});
  EXPECT_EQ(Blocks(Saved()), Blocks(kFirstSolution));
  for (const Vec3 belt : {Vec3(0, 0, -1), Vec3(0, 0, 2)}) {
    EXPECT_GT(ArrowPixelsAt(picture, belt, 0.2f), 10) << "a belt at " << belt.x << "," << belt.y << "," << belt.z;
  }
  for (const Vec3 empty : {Vec3(1, 0, 2), Vec3(2, 0, 0)}) {
    EXPECT_EQ(ArrowPixelsAt(picture, empty, 0.2f), 0) << "no belt at " << empty.x << "," << empty.y << "," << empty.z;
  }
}

TEST_F(EditWithAScript, ABoxSelectionCarriesBothBeltsOneCellRight) {
  const std::filesystem::path solution = dir_ / "solution.jsl";
  std::filesystem::copy_file(kFirstSolution, solution);
  PlayEditing("carry_selection.script", {"C-CKWECZAUBSL", solution.string()});
  std::vector<int> moved = Blocks(kFirstSolution);
  for (size_t i = 0; i + 3 < moved.size(); i += 4) moved[i + 1] += 1;
  EXPECT_EQ(Blocks(solution), moved);
}

// The cells of the blocks in a list of the block-list encoding: a code and
// x, y, z per block.
std::vector<std::vector<int>> CellsOf(const std::vector<int>& blocks) {
  std::vector<std::vector<int>> cells;
  for (size_t i = 0; i + 3 < blocks.size(); i += 4) cells.push_back({blocks[i + 1], blocks[i + 2], blocks[i + 3]});
  std::sort(cells.begin(), cells.end());
  return cells;
}

// kill -9 in the middle of building, past a save: the slot holds the blocks
// placed up to that save, and the next start opens the level with them.
TEST_F(EditWithAScript, AGameKilledWhileBuildingKeepsWhatItLastSavedAndOpensWithIt) {
  const std::filesystem::path data = dir_ / "data", events = dir_ / "events.jsonl";
  ChildProcess game({QUILLMAR_PROGRAM, "play", "C-CKWECZAUBSL", "--data-dir", data.string(), "--vr", "script",
                     E2eData("build_past_a_save.script"), "--headless", "--size", "160x100", "--events",
                     events.string()});
  // Killed once a block was placed after a save.
  std::vector<nlohmann::json> seen;
  const auto placed_after_a_save = [&] {
    seen = ReadEvents(events);
    bool saved = false;
    for (const nlohmann::json& event : seen) {
      saved = saved || event["event"] == "saved";
      if (saved && event["event"] == "block_placed") return true;
    }
    return false;
  };
  // Its output is read meanwhile (a full pipe would stop it).
  std::string output;
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  while (!placed_after_a_save() && !game.output_ended() && std::chrono::steady_clock::now() < deadline) {
    if (const std::optional<std::string> line = game.ReadLine(50ms)) output += *line + "\n";
  }
  game.Signal(SIGKILL);
  EXPECT_EQ(game.Wait(), 128 + SIGKILL) << output;
  seen = ReadEvents(events);
  ASSERT_TRUE(placed_after_a_save()) << "no block placed after a save in time\n" << output;

  // What was placed by the last save, and when that save came.
  std::vector<std::vector<int>> placed_by_the_save;
  nlohmann::json opened, last_save;
  for (const nlohmann::json& event : seen) {
    EXPECT_NE(event["event"], "error") << event.dump();
    if (event["event"] == "level_opened") opened = event;
    if (event["event"] == "saved") last_save = event;
  }
  for (const nlohmann::json& event : seen) {
    if (event["event"] == "block_placed" && event["frame"] < last_save["frame"]) {
      placed_by_the_save.push_back(event["cell"].get<std::vector<int>>());
    }
  }
  std::sort(placed_by_the_save.begin(), placed_by_the_save.end());
  EXPECT_EQ(placed_by_the_save, (std::vector<std::vector<int>>{{0, 0, -1}, {2, 0, -1}}));
  // 30 seconds of game time after the level's World came, at 60 frames a
  // second; the edits in between did not put it off.
  const int frames_to_the_save = last_save["frame"].get<int>() - opened["frame"].get<int>();
  EXPECT_GE(frames_to_the_save, 1800);
  EXPECT_LE(frames_to_the_save, 1830);

  const std::filesystem::path slot = data / "Solutions" / "C-CKWECZAUBSL.s1.jsl";
  EXPECT_EQ(last_save["file"], slot.string());
  EXPECT_EQ(last_save["blocks"], 2);
  std::ifstream in(slot);
  const nlohmann::json file = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
  ASSERT_FALSE(file.is_discarded()) << "the slot reads as JSON";
  EXPECT_EQ(CellsOf(file["blocks"].get<std::vector<int>>()), placed_by_the_save) << file.dump();

  // The next start opens the slot: both belts are shown, the third is not.
  const std::filesystem::path script = dir_ / "rest.script", shot = dir_ / "reopened.png";
  std::ofstream(script) << "head place 0 1.35 -0.75\nhead orient 0.97630 0.21644 0 0\n"
                        << "place left -0.8 0.3 -0.5\nplace right 0.8 0.3 -0.5\nhold 60\n";
  const auto [status, out] = Play({"C-CKWECZAUBSL", "--data-dir", data.string(), "--vr", "script", script.string(),
                                   "--headless", "--size", kSize, "--screenshot", shot.string(), "--events",
                                   events.string()});
  ASSERT_EQ(status, 0) << out;
  const std::vector<nlohmann::json> reopened = ReadEvents(events, "level_opened");
  ASSERT_EQ(reopened.size(), 1u);
  EXPECT_EQ(reopened[0]["slot"], 1);
  EXPECT_TRUE(ReadEvents(events, "error").empty()) << out;
  EXPECT_TRUE(ReadEvents(events, "saved").empty()) << "nothing changed, nothing written";
  const Image picture = ReadPicture(shot);
  for (const Vec3 belt : {Vec3(0, 0, -1), Vec3(2, 0, -1)}) {
    EXPECT_GT(ArrowPixelsAt(picture, belt, 0), 10) << "a belt at " << belt.x << "," << belt.y << "," << belt.z;
  }
  EXPECT_EQ(ArrowPixelsAt(picture, Vec3(2, 0, 0), 0), 0) << "placed after the save: lost with the kill";
}

// Yellow pixels (a belt's arrow) in a box of the picture.
int YellowPixelsIn(const Image& picture, int left, int top, int right, int bottom) {
  int yellow = 0;
  for (int y = std::max(top, 0); y < std::min(bottom, picture.height()); ++y) {
    for (int x = std::max(left, 0); x < std::min(right, picture.width()); ++x) {
      const Pixel p = picture.At(x, y);
      yellow += p.r > 150 && p.g > 110 && p.b < 90;
    }
  }
  return yellow;
}

// The comfort settings in the local file, as the settings panel or the
// seated-height grip saved them: left-handed mirrors the tool box's tools
// (the conveyor entry goes from the hand's left to its right), a seated
// height of 0.3 m raises the factory around the head. They hold after a
// restart, and a file without them plays as before.
TEST_F(EditWithAScript, LeftHandedAndSeatedSettingsMoveTheToolBoxAndTheFactoryAndHoldAfterARestart) {
  const std::filesystem::path solution = dir_ / "solution.jsl";
  std::filesystem::copy_file(kFirstSolution, solution);
  const auto play = [&](const std::string& name, const std::string& local_file) {
    const std::filesystem::path data = dir_ / name;
    std::filesystem::create_directories(data);
    if (!local_file.empty()) std::ofstream(data / "Local.jsl") << local_file;
    const std::filesystem::path shot = dir_ / (name + ".png");
    const auto [status, out] = Play({"C-CKWECZAUBSL", solution.string(), "--data-dir", data.string(), "--vr", "script",
                                     E2eData("tool_box_open_by_the_factory.script"), "--headless", "--size", kSize,
                                     "--screenshot", shot.string()});
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out.find("[Error]"), std::string::npos) << out;
    return ReadPicture(shot);
  };
  const Image standing = play("standing", "");
  const Image comfort = play("comfort", R"({"user_name": "Ann", "left_handed": true, "seated_height_offset": 0.3})");
  const Image restarted = play("comfort", "");
  const Image older = play("older", R"({"user_name": "Ann", "music_volume": 0.5})");

  // The belt at (0, 0, -1), seen by the head as it stands in the room, and
  // by the head 0.3 m below it in the world when the factory is raised.
  ScriptView lowered;
  lowered.camera.position.y -= 0.3f;
  const Vec3 belt = ScriptView::CellInWorld(Vec3(0, 0.03f, -1));
  const auto [sx, sy] = ScriptView().PixelOf(belt);
  const auto [rx, ry] = lowered.PixelOf(belt);
  ASSERT_LT(ry, sy - 30) << "the raised belt shows well above";
  EXPECT_GT(YellowPixelsIn(standing, sx - 8, sy - 8, sx + 9, sy + 9), 10);
  EXPECT_EQ(YellowPixelsIn(standing, rx - 8, ry - 8, rx + 9, ry + 9), 0);
  EXPECT_GT(YellowPixelsIn(comfort, rx - 8, ry - 8, rx + 9, ry + 9), 10);
  EXPECT_EQ(YellowPixelsIn(comfort, sx - 8, sy - 8, sx + 9, sy + 9), 0);

  // The conveyor entry beside the hand (which stays where it is in the
  // room, and so in the picture): left of it, or right for the left hand.
  const auto [hx, hy] = ScriptView().PixelOf(Vec3(0.3f, 1.1f, -0.35f));
  const auto left_of_hand = [&](const Image& p) { return YellowPixelsIn(p, hx - 90, hy - 80, hx - 5, hy + 10); };
  const auto right_of_hand = [&](const Image& p) { return YellowPixelsIn(p, hx + 5, hy - 80, hx + 90, hy + 10); };
  EXPECT_GT(left_of_hand(standing), 10);
  EXPECT_EQ(right_of_hand(standing), 0);
  EXPECT_GT(right_of_hand(comfort), 10);
  EXPECT_EQ(left_of_hand(comfort), 0);

  EXPECT_LT(testing::DifferentPixels(restarted, comfort), 20) << "the same after a restart";
  EXPECT_LT(testing::DifferentPixels(older, standing), 20) << "a file without them plays as before";
  std::ifstream in(dir_ / "comfort" / "Local.jsl");
  const nlohmann::json kept = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
  ASSERT_FALSE(kept.is_discarded());
  EXPECT_EQ(kept.value("left_handed", false), true) << kept.dump();
  EXPECT_FLOAT_EQ(kept.value("seated_height_offset", 0.0f), 0.3f) << kept.dump();
  EXPECT_EQ(kept.value("user_name", ""), "Ann");
  EXPECT_EQ(kept.value("machine_ident", "").size(), 16u) << "the identity made at the first start is saved with them";
}

// The seated height set by hand in the picker, and the next start's
// factory lower for the player by as much.
TEST_F(EditWithAScript, AGripHeldStillInThePickerSetsTheSeatedHeightForTheNextStart) {
  const std::filesystem::path data = dir_ / "data", events = dir_ / "events.jsonl";
  const auto [status, out] = Play({"--data-dir", data.string(), "--vr", "script", E2eData("seated_height_grip.script"),
                                   "--headless", "--size", "160x100", "--events", events.string()});
  ASSERT_EQ(status, 0) << out;
  const std::vector<nlohmann::json> changed = ReadEvents(events, "setting_changed");
  ASSERT_EQ(changed.size(), 1u) << out;
  EXPECT_EQ(changed[0]["name"], "seated_height_offset");
  EXPECT_NEAR(changed[0]["value"].get<double>(), -0.25, 1e-3);
  EXPECT_EQ(ReadEvents(events, "scene_loaded").back()["name"], "Intro") << "held in the picker";

  const std::filesystem::path solution = dir_ / "solution.jsl", shot = dir_ / "lower.png";
  std::filesystem::copy_file(kFirstSolution, solution);
  const auto [next_status, next_out] =
      Play({"C-CKWECZAUBSL", solution.string(), "--data-dir", data.string(), "--vr", "script",
            E2eData("tool_box_open_by_the_factory.script"), "--headless", "--size", kSize, "--screenshot",
            shot.string()});
  ASSERT_EQ(next_status, 0) << next_out;
  // Seen by a head 0.25 m higher in the world.
  ScriptView raised;
  raised.camera.position.y += 0.25f;
  const auto [px, py] = raised.PixelOf(ScriptView::CellInWorld(Vec3(0, 0.03f, -1)));
  EXPECT_GT(YellowPixelsIn(ReadPicture(shot), px - 8, py - 8, px + 9, py + 9), 10) << "the belt lower for the player";
}

TEST(PlayWithoutAHeadset, TheMessageIsShownAndTheGameFails) {
  const std::string script = TempFile("empty.script").string();
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> env;
    const char* also;  // a line the program writes besides the message
  };
  const std::vector<Case> cases = {
      {"--vr none", {"--vr", "none", "--headless"}, {}, nullptr},
      {"no display, no headset runtime",
       {},
       {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=", "XR_RUNTIME_JSON=" + TempFile("absent_runtime.json").string()},
       "no display"},
      {"a script that cannot be read", {"--vr", "script", script, "--headless"}, {}, "cannot read the controller script"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto [status, out] = Play(c.args, c.env, 60s);
    EXPECT_EQ(status, 1) << out;
    EXPECT_NE(out.find(kNoHeadset), std::string::npos) << out;
    if (c.also != nullptr) {
      EXPECT_NE(out.find(c.also), std::string::npos) << out;
    }
  }
}

TEST(PlayWithAScript, AScriptWithABadLineIsItsOwnErrorAlone) {
  const std::filesystem::path script = TempFile("bad.script");
  std::ofstream(script) << "hold 3\nwave left hand\n";
  const auto [status, out] = Play({"--vr", "script", script.string(), "--headless"}, {}, 60s);
  EXPECT_EQ(status, 2) << out;
  EXPECT_NE(out.find(script.string() + ": script line 2: "), std::string::npos) << out;
  EXPECT_EQ(out.find(kNoHeadset), std::string::npos) << "no headset message for a bad script";
  std::filesystem::remove(script);
}

TEST(PlayWithEvents, AnEventsFileThatCannotBeWrittenEndsTheProgramWithStatus2) {
  const std::string nowhere = TempFile("no such folder/events.jsonl").string();
  const auto [status, out] = Play({"--vr", "none", "--headless", "--events", nowhere}, {}, 60s);
  EXPECT_EQ(status, 2) << out;
  EXPECT_NE(out.find("cannot write the events file " + nowhere), std::string::npos) << out;
  EXPECT_EQ(out.find(kNoHeadset), std::string::npos) << "nothing else is tried";
}

TEST(PlayWithoutAHeadset, TheHeadlessPictureShowsTheMessage) {
  const std::filesystem::path shot = TempFile("message.png");
  const auto [status, out] = Play({"--vr", "none", "--headless", "--size", kSize, "--screenshot", shot.string()});
  EXPECT_EQ(status, 1) << out;
  const Image picture = ReadPicture(shot);
  int text = 0;
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) text += Brightness(picture.At(x, y)) > 600;
  }
  EXPECT_GT(text, 500) << "white letters on the dark panel";
  std::filesystem::remove(shot);
}

// A script that holds the controllers still for as long as the game runs.
std::filesystem::path LongScript() {
  const std::filesystem::path script = TempFile("long.script");
  std::ofstream(script) << "hold 1000000\n";
  return script;
}

// The animation is written as the game ends, here on a signal, at half the
// frame's size unless told otherwise.
TEST(PlayAndStop, ATerminateSignalEndsTheGameCleanlyAndWritesItsGif) {
  const std::filesystem::path script = LongScript(), gif = TempFile("stopped.gif"), events = TempFile("stopped.jsonl");
  ChildProcess game({QUILLMAR_PROGRAM, "play", E2eData("first_belts.jlv"), E2eData("first_belts.jsl"), "--vr",
                     "script", script.string(), "--headless", "--size", "160x100", "--run", "--gif", gif.string(),
                     "--events", events.string()});
  const std::optional<std::string> line = game.ReadLine(120s);
  ASSERT_EQ(line.value_or("(nothing)"), "playing First belts headless");
  // Stopped once the run is under way, with frames to show.
  AwaitEvent(events, "run_started", "", {}, 0, 120s);
  game.Signal(SIGTERM);
  EXPECT_EQ(game.Wait(), 0);
  std::string error;
  const std::optional<testing::GifFrames> read = testing::ReadGifFrames(gif, &error);
  ASSERT_TRUE(read) << error;
  EXPECT_EQ(read->width, 80);
  EXPECT_EQ(read->height, 50);
  EXPECT_GE(read->frames.size(), 1u);
  std::filesystem::remove(script);
  std::filesystem::remove(gif);
  std::filesystem::remove(events);
}

// A clip of a run, recorded by the game as it plays: every 7th of 90
// frames, scaled down, each shown for the 7 frames it stands for, looping.
TEST(PlayWithAScript, AGifOfARunHoldsEveryNthFrameScaledDownAndLoops) {
  const std::filesystem::path script = LongScript(), gif = TempFile("run.gif"), late = TempFile("gif_frame85.png");
  const auto [status, out] = Play({E2eData("first_belts.jlv"), E2eData("first_belts.jsl"), "--vr", "script",
                                   script.string(), "--headless", "--size", kSize, "--run", "--frames", "90", "--gif",
                                   gif.string(), "--gif-every", "7", "--gif-size", "320x200", "--picture-at", "85",
                                   late.string()});
  ASSERT_EQ(status, 0) << out;
  std::string error;
  const std::optional<testing::GifFrames> read = testing::ReadGifFrames(gif, &error);
  ASSERT_TRUE(read) << error;
  EXPECT_EQ(read->version, "GIF89a");
  EXPECT_TRUE(read->loops);
  EXPECT_EQ(read->width, 320);
  EXPECT_EQ(read->height, 200);
  ASSERT_EQ(read->frames.size(), 13u) << "frames 1, 8, ..., 85";
  // 7/60 s is 11 2/3 centiseconds.
  for (const int delay : read->delays) EXPECT_TRUE(delay == 11 || delay == 12) << delay;
  EXPECT_NEAR(std::accumulate(read->delays.begin(), read->delays.end(), 0), 13 * 700.0 / 60, 1.0);
  // The last is frame 85 as the game drew it (the running factory), not
  // the logo of the first.
  const Image drawn = ReadPicture(late).Scaled(320, 200);
  EXPECT_LT(testing::MeanChannelDifference(read->frames.back(), drawn), 4.0);
  EXPECT_GT(testing::MeanChannelDifference(read->frames.front(), drawn), 20.0);
  std::filesystem::remove(script);
  std::filesystem::remove(gif);
  std::filesystem::remove(late);
}

TEST(PlayWithAScript, AGifThatCannotBeWrittenEndsTheGameWithAnError) {
  const std::string nowhere = TempFile("no such folder").string() + "/clip.gif";
  const auto [status, out] = Play({E2eData("first_belts.jlv"), E2eData("first_belts.jsl"), "--vr", "script",
                                   E2eData("not_pointing.script"), "--headless", "--size", "160x100", "--frames", "3",
                                   "--gif", nowhere});
  EXPECT_EQ(status, 1) << out;
  EXPECT_NE(out.find("quillmar play: " + nowhere + ": No such file or directory"), std::string::npos) << out;
}

// The game on a headset: a stand-in OpenXR runtime, which the loader of the
// game's own process finds through the manifest XR_RUNTIME_JSON names, and
// which writes what it was given into a directory: a line per frame, step of
// the session and error it answered, and each eye's last picture. Headless,
// the session shares the game's EGL context; in a window on a virtual X
// display, its GLX context, as a PC headset does. The OpenXR validation
// layer watches every call of the windowed game; it refuses the EGL binding
// (its own gap, see stand_in_harness.h), so the headless game runs without it.
enum class Surface { Headless, Window };

class PlayOnAHeadset : public ::testing::TestWithParam<Surface> {
 protected:
  void SetUp() override {
    if (GetParam() == Surface::Window) {
      if (!testing::Installed("Xvfb")) GTEST_SKIP() << "Xvfb is not installed (package xvfb)";
      if (!fake_openxr::ValidationLayerInstalled()) GTEST_SKIP() << fake_openxr::kValidationLayerMissing;
      display_.emplace();
      ASSERT_TRUE(display_->started()) << "Xvfb did not start";
    }
    report_ = FreshTempDir("headset");
    manifest_ = report_ / "runtime.json";
    validation_ = report_ / "validation.txt";
    fake_openxr::WriteManifest(manifest_);
    // The system's OpenXR loader keeps its record of each instance after
    // xrDestroyInstance; the game is not to blame for that.
    suppressions_ = TempFile("openxr.supp");
    std::ofstream(suppressions_) << "leak:libopenxr_loader.so\n";
  }
  void TearDown() override {
    std::filesystem::remove_all(report_);
    std::filesystem::remove(suppressions_);
  }

  // The game's arguments for the surface, after the level's.
  std::vector<std::string> Args(std::vector<std::string> more) const {
    std::vector<std::string> args = {E2eData("first_belts.jlv"), E2eData("first_belts.jsl")};
    if (GetParam() == Surface::Headless) args.push_back("--headless");
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }

  // The headset where the scripts put the head: back from the factory and
  // looking 25 degrees down at it (the runtime's z is the engine's -z).
  std::vector<std::string> Env(std::vector<std::string> more = {}) const {
    more.insert(more.end(), {"XR_RUNTIME_JSON=" + manifest_.string(), "QUILLMAR_FAKE_OPENXR_REPORT=" + report_.string(),
                             "QUILLMAR_FAKE_OPENXR_HEAD=0 1.35 0.75 -0.21644 0 0 0.97630",
                             "LSAN_OPTIONS=suppressions=" + suppressions_.string()});
    if (display_) {
      for (const std::string& entry : display_->Environment()) more.push_back(entry);
      for (const std::string& entry : fake_openxr::ValidationEnvironment(validation_)) more.push_back(entry);
      // Under the sanitizers the windowed program is not checked for
      // leaks: the GL driver that SDL loads and unloads leaves allocations
      // that cannot be freed or even named.
      more.push_back("ASAN_OPTIONS=detect_leaks=0:abort_on_error=1");
    }
    return more;
  }

  std::string Playing() const {
    return GetParam() == Surface::Headless ? "playing First belts headless" : "playing First belts in a window";
  }
  std::string SessionCreated() const {
    return GetParam() == Surface::Headless ? "session created EGL" : "session created GLX";
  }

  std::vector<std::string> Report() const {
    std::vector<std::string> lines;
    std::ifstream in(report_ / "frames.log");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // What the runtime refused and the layer reported: nothing.
  void ExpectEveryCallValid(const std::string& out) const {
    const std::vector<std::string> report = Report();
    EXPECT_TRUE(std::none_of(report.begin(), report.end(), [](const std::string& l) { return l.starts_with("error"); }))
        << ::testing::PrintToString(report);
    EXPECT_THAT(fake_openxr::ValidationMessages(validation_), ::testing::IsEmpty()) << out;
  }

  // An eye's last picture (a binary PPM).
  Image Eye(int eye) const {
    std::ifstream in(report_ / ("eye" + std::to_string(eye) + ".ppm"), std::ios::binary);
    std::string magic;
    int width = 0, height = 0, max = 0;
    in >> magic >> width >> height >> max;
    in.get();
    if (magic != "P6" || width <= 0 || height <= 0 || max != 255) {
      ADD_FAILURE() << "no picture of eye " << eye;
      return Image(1, 1, PixelFormat::Rgba8);
    }
    Image picture(width, height, PixelFormat::Rgba8);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        char rgb[3];
        in.read(rgb, 3);
        picture.Set(x, y, {static_cast<uint8_t>(rgb[0]), static_cast<uint8_t>(rgb[1]), static_cast<uint8_t>(rgb[2])});
      }
    }
    EXPECT_TRUE(in) << "eye " << eye << " cut short";
    return picture;
  }

  // The eyes see the factory as the mirror does, the whole of it: the floor
  // under the blocks and the cubes on it.
  void ExpectEyesShowTheFactory(Pixel floor) const {
    for (int eye = 0; eye < 2; ++eye) {
      SCOPED_TRACE("eye " + std::to_string(eye));
      const Image picture = Eye(eye);
      EXPECT_GT(ShareOf(picture, floor), 0.04) << "the floor in the eye's picture";
      int red = 0;
      for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) red += picture.At(x, y).r > picture.At(x, y).g + 40;
      }
      EXPECT_GT(red, 10) << "the red cubes";
      EXPECT_TRUE(Near(picture.At(picture.width() / 2, 1), picture.At(1, 1), 12)) << "sky at the top";
    }
  }

  // Of the picture, the share of pixels near `colour`.
  static double ShareOf(const Image& picture, Pixel colour) {
    int count = 0;
    for (int y = 0; y < picture.height(); ++y) {
      for (int x = 0; x < picture.width(); ++x) count += Near(picture.At(x, y), colour, 8);
    }
    return static_cast<double>(count) / (picture.width() * picture.height());
  }

  std::optional<testing::VirtualDisplay> display_;
  std::filesystem::path report_, manifest_, validation_, suppressions_;
};

INSTANTIATE_TEST_SUITE_P(EglAndGlx, PlayOnAHeadset, ::testing::Values(Surface::Headless, Surface::Window),
                         [](const auto& test) { return test.param == Surface::Headless ? "Headless" : "Window"; });

TEST_P(PlayOnAHeadset, BothEyesAndTheMirrorShowTheFactory) {
  const std::filesystem::path shot = TempFile("headset.png");
  // The logo's quarter second and the level's loading, then the factory;
  // the headset paces the frames, window or not.
  constexpr int kFrames = 60;
  const auto [status, out] = Play(
      Args({"--vr", "openxr", "--size", kSize, "--frames", std::to_string(kFrames), "--screenshot", shot.string()}),
      Env());
  ASSERT_EQ(status, 0) << out;
  EXPECT_NE(out.find(Playing()), std::string::npos) << out;

  // Every frame of the game carries the two eyes' projection layer; on its
  // way out the game hands in only empty frames until the runtime, asked to
  // stop, lets the session end.
  const std::vector<std::string> report = Report();
  ASSERT_GE(report.size(), 2u) << out;
  EXPECT_EQ(report[0], SessionCreated());
  EXPECT_EQ(report[1], "session begun");
  EXPECT_EQ(std::count(report.begin(), report.end(), "frame projection views 2"), kFrames) << out;
  const auto last_drawn = std::find(report.rbegin(), report.rend(), "frame projection views 2");
  ASSERT_NE(last_drawn, report.rend());
  const auto game_frames_end = last_drawn.base();
  EXPECT_EQ(std::count_if(report.begin(), game_frames_end, [](const std::string& l) { return l.starts_with("frame"); }),
            kFrames)
      << "no frame of the game without the eyes";
  EXPECT_TRUE(std::all_of(game_frames_end, report.end(),
                          [](const std::string& l) { return !l.starts_with("frame") || l == "frame"; }))
      << "the frames of the way out are empty";
  const auto ended = std::find(game_frames_end, report.end(), "session ended");
  EXPECT_NE(ended, report.end()) << "the session is ended once the runtime stops it";
  EXPECT_EQ(report.back(), "session destroyed") << "the game ends the session on its way out";
  ExpectEveryCallValid(out);

  // The mirror looks as the scripts' head does: the floor's top lies left of
  // the first cube, its light stone colour unlike the sky's.
  const Image mirror = ReadPicture(shot);
  std::filesystem::remove(shot);
  ASSERT_EQ(mirror.width(), kWidth);
  const Pixel floor = mirror.At(180, 270);
  EXPECT_GT(floor.b, floor.r + 40) << "the floor's top, lit";
  EXPECT_FALSE(Near(floor, mirror.At(1, 270), 12)) << "the floor against the sky beside it";
  EXPECT_GT(ShareOf(mirror, floor), 0.05) << "the mirror shows the floor";
  ExpectEyesShowTheFactory(floor);
}

TEST_P(PlayOnAHeadset, WhenTheRuntimeAsksToExitTheGameEndsCleanly) {
  // The frame count is only the net under a game that would not end.
  const auto [status, out] = Play(Args({"--vr", "openxr", "--size", "160x100", "--frames", "600"}),
                                  Env({"QUILLMAR_FAKE_OPENXR_EXIT_AFTER=5"}));
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("the headset asked the program to exit"), std::string::npos) << out;
  const std::vector<std::string> report = Report();
  EXPECT_EQ(std::count(report.begin(), report.end(), "frame projection views 2"), 5);
  ASSERT_GE(report.size(), 2u);
  EXPECT_EQ(report[0], SessionCreated());
  EXPECT_EQ(report[report.size() - 2], "session ended");
  EXPECT_EQ(report.back(), "session destroyed");
  ExpectEveryCallValid(out);
}

// A runtime that offers no OpenGL binding, or refuses the session: the game
// says why in one line and falls back as the choice says: the missing
// headset's message when the headset was asked for, the desktop simulator
// in a window when the game picks.
TEST_P(PlayOnAHeadset, WithoutOpenGlOrASessionTheGameSaysWhyAndFallsBack) {
  struct Case {
    Surface surface;
    std::string env;
    std::vector<std::string> choice;
    std::string line;
    int status;
    std::string also;
  };
  const Case cases[] = {
      {Surface::Headless, "QUILLMAR_FAKE_OPENXR_NO_OPENGL=1", {"--vr", "openxr"},
       "OpenXR headset not available: the runtime offers no OpenGL", 1, kNoHeadset},
      {Surface::Window, "QUILLMAR_FAKE_OPENXR_REFUSE_SESSION=1", {},
       "OpenXR headset not available: xrCreateSession failed: XR_ERROR_LIMIT_REACHED", 0,
       "playing First belts in a window"},
  };
  for (const Case& c : cases) {
    if (c.surface != GetParam()) continue;
    std::vector<std::string> args = c.choice;
    args.insert(args.end(), {"--size", "160x100", "--frames", "3"});
    // No session is tried headless here: the layer can watch it too.
    std::vector<std::string> env = fake_openxr::ValidationEnvironment(validation_);
    env.push_back(c.env);
    const auto [status, out] = Play(Args(args), Env(env));
    EXPECT_EQ(status, c.status) << out;
    EXPECT_NE(out.find(c.also), std::string::npos) << out;
    std::size_t lines_naming_openxr = 0;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
      if (line.find("OpenXR") != std::string::npos) {
        ++lines_naming_openxr;
        EXPECT_TRUE(line.ends_with(c.line)) << line;
      }
    }
    EXPECT_EQ(lines_naming_openxr, 1u) << out;
    EXPECT_TRUE(Report().empty() || Report() == std::vector<std::string>{"error xrCreateSession XR_ERROR_LIMIT_REACHED"})
        << ::testing::PrintToString(Report());
    EXPECT_THAT(fake_openxr::ValidationMessages(validation_), ::testing::IsEmpty()) << out;
  }
}

// The desktop simulator in a real window: F1 shows its keys on screen, F1
// again hides them.
class PlayInAWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* program : {"Xvfb", "xdotool", "import"}) {
      if (!Installed(program)) GTEST_SKIP() << program << " is not installed";
    }
  }

  // A screenshot of the window, taken by the X server.
  Image Shot(const std::string& window, const std::string& display) {
    const std::filesystem::path shot = TempFile("window.png");
    const auto [status, output] = RunProgram({"import", "-window", window, shot.string()}, {display}, 30s);
    EXPECT_EQ(status, 0) << output;
    Image picture = ReadPicture(shot);
    std::filesystem::remove(shot);
    return picture;
  }

  // A virtual display with "First belts" played in a window on it, the
  // desktop simulator's keys going to it; its first picture of the factory.
  Image StartGame() {
    xvfb_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"Xvfb", "-displayfd", "1", "-screen", "0", "800x600x24", "-nolisten", "tcp"});
    const std::optional<std::string> display_number = xvfb_->ReadLine(30s);
    if (!display_number) {
      ADD_FAILURE() << "Xvfb did not start";
      return {};
    }
    display_ = "DISPLAY=:" + *display_number;
    game_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{QUILLMAR_PROGRAM, "play", E2eData("first_belts.jlv"), E2eData("first_belts.jsl"),
                                 "--vr", "desktop", "--size", kSize, "--events", events_.string()},
        // Under the sanitizers the windowed program is not checked for
        // leaks: the GL driver that SDL loads and unloads leaves
        // allocations that cannot be freed or even named.
        std::vector<std::string>{display_, "SDL_VIDEODRIVER=x11", "DBUS_SESSION_BUS_ADDRESS=disabled:",
                                 "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"});
    EXPECT_EQ(game_->ReadLine(120s).value_or("(nothing)"), "playing First belts in a window");
    const auto [search_status, window_ids] =
        RunProgram({"xdotool", "search", "--sync", "--name", "^Quillmar$"}, {display_}, 30s);
    EXPECT_EQ(search_status, 0);
    window_ = window_ids.substr(0, window_ids.find('\n'));
    EXPECT_EQ(RunProgram({"xdotool", "windowfocus", "--sync", window_}, {display_}, 30s).first, 0);
    // The logo comes first; then the level's sky scene and its factory.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (ReadEvents(events_, "scene_loaded").size() < 2 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(ReadEvents(events_, "scene_loaded").size(), 2u) << "the logo, then the level's sky";
    // The factory comes once its first Geometry is computed: the picture
    // is the factory's once two shots in a row agree.
    Image shown = Shot(window_, display_);
    const bool drawn = ShotUntil(window_, display_, [&](const Image& p) {
      int differing = 0, lit = 0;
      for (int y = 0; y < p.height(); ++y) {
        for (int x = 0; x < p.width(); ++x) {
          differing += !Near(p.At(x, y), shown.At(x, y), 8);
          lit += Brightness(p.At(x, y)) > 60;
        }
      }
      shown = p;
      return differing < p.width() * p.height() / 100 && lit > p.width() * p.height() / 2;
    });
    EXPECT_TRUE(drawn) << "the factory is shown";
    if (!drawn) game_.reset();
    return shown;
  }

  void TearDown() override { std::filesystem::remove(events_); }

  std::unique_ptr<ChildProcess> xvfb_, game_;
  std::string display_, window_;
  const std::filesystem::path events_ = TempFile("window_events.jsonl");

  // Screenshots until `done` or 60 s.
  bool ShotUntil(const std::string& window, const std::string& display, const std::function<bool(const Image&)>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (done(Shot(window, display))) return true;
    }
    return false;
  }
};

// Pixels of the panel's dark background inside the middle of the view.
int PanelPixels(const Image& picture) {
  int count = 0;
  for (int y = picture.height() / 4; y < picture.height() * 3 / 4; ++y) {
    for (int x = picture.width() / 4; x < picture.width() * 3 / 4; ++x) {
      const Pixel p = picture.At(x, y);
      count += Brightness(p) < 120 && p.b >= p.r;
    }
  }
  return count;
}

int LightPixels(const Image& picture) {
  int count = 0;
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) count += Brightness(picture.At(x, y)) > 650;
  }
  return count;
}

TEST_F(PlayInAWindow, F1ShowsTheKeyMapOnScreenAndF1AgainHidesIt) {
  const Image before = StartGame();
  ASSERT_TRUE(game_);
  ASSERT_EQ(before.width(), kWidth);
  const int panel_before = PanelPixels(before);
  const int light_before = LightPixels(before);
  const auto shown = [&](const Image& p) {
    return PanelPixels(p) > panel_before + kWidth * kHeight / 8 && LightPixels(p) > light_before + 1000;
  };
  const auto hidden = [&](const Image& p) {
    int differing = 0;
    for (int y = 0; y < p.height(); ++y) {
      for (int x = 0; x < p.width(); ++x) differing += !Near(p.At(x, y), before.At(x, y), 8);
    }
    return differing < kWidth * kHeight / 100;
  };

  // Held until seen, so the key is down in at least one frame.
  ASSERT_EQ(RunProgram({"xdotool", "keydown", "F1"}, {display_}, 30s).first, 0);
  EXPECT_TRUE(ShotUntil(window_, display_, shown)) << "F1 shows the key map";
  RunProgram({"xdotool", "keyup", "F1"}, {display_}, 30s);
  EXPECT_TRUE(shown(Shot(window_, display_))) << "the key map stays once F1 is up";

  ASSERT_EQ(RunProgram({"xdotool", "keydown", "F1"}, {display_}, 30s).first, 0);
  EXPECT_TRUE(ShotUntil(window_, display_, hidden)) << "F1 again hides it";
  RunProgram({"xdotool", "keyup", "F1"}, {display_}, 30s);

  game_->Signal(SIGTERM);
  EXPECT_EQ(game_->Wait(), 0);
}

// Pixels of the factory: unlike the sky of their row (its leftmost pixel,
// which the factory never reaches), leaving out the controllers.
int FactoryPixels(const Image& picture) {
  int count = 0;
  for (int y = 0; y < picture.height(); ++y) {
    const Pixel sky = picture.At(1, y);
    for (int x = 0; x < picture.width(); ++x) {
      const Pixel p = picture.At(x, y);
      count += !ControllerColoured(p) && !Near(p, sky, 24);
    }
  }
  return count;
}

// Without a headset the grip latch holds the left controller's grip while
// the right one is driven: a two-hand grip, whose hands brought together
// shrink the factory.
TEST_F(PlayInAWindow, TheGripLatchGivesATwoHandGripThatScalesTheFactory) {
  const Image before = StartGame();
  ASSERT_TRUE(game_);
  const int factory_before = FactoryPixels(before);
  ASSERT_GT(factory_before, kWidth * kHeight / 20);
  const auto keys = [&](std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    ASSERT_EQ(RunProgram(args, {display_}, 30s).first, 0);
  };
  keys({"key", "1"});  // the left controller, latched
  keys({"key", "b"});
  keys({"key", "2"});  // the right one grips too and moves left
  keys({"keydown", "g"});
  keys({"keydown", "j", "sleep", "0.35", "keyup", "j"});
  keys({"keyup", "g"});
  keys({"key", "1"});  // the latch let go
  keys({"key", "b"});
  EXPECT_TRUE(ShotUntil(window_, display_, [&](const Image& p) { return FactoryPixels(p) < factory_before / 2; }))
      << "the factory shrunk to less than half its picture";
  game_->Signal(SIGTERM);
  EXPECT_EQ(game_->Wait(), 0);
}

}  // namespace
}  // namespace quillmar
