// The game session saves the player's solution on the way out, however
// the game ends (a headset's exit among the ways), and only when it changed.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "apps/child_process.h"
#include "apps/virtual_display.h"
#include "fake_runtime.h"
#include "stand_in_harness.h"
#include "game_fixture.h"
#include "game/play_session.h"
#include "levels/level.h"
#include "levels/settings.h"
#include "ombrellui/ombrell.h"
#include "ombrellui/openxr_manager.h"
#include "sim/blocks.h"

// The system's OpenXR loader keeps its record of each instance after
// xrDestroyInstance; the game is not to blame for that.
extern "C" const char* __lsan_default_suppressions() { return "leak:libopenxr_loader.so\n"; }

namespace quillmar {
namespace {

namespace fs = std::filesystem;

// While it lives, what is allocated is not counted as leaked.
struct WithoutLeakChecks {
#if defined(__SANITIZE_ADDRESS__)
  WithoutLeakChecks() { __lsan_disable(); }
  ~WithoutLeakChecks() { __lsan_enable(); }
#endif
};

class PlaySessionSave : public testing::SessionTest {
 protected:
  PlaySessionSave() : SessionTest("play_session") {}

  // Plays until the level the session opens after its logo is shown; the
  // frames played. In a window frames take the time they take, and the
  // logo is shown a quarter of a second of it: as many frames as that is.
  static int PlayUntilTheLevelIsShown(PlaySession& session, int at_most = 200) {
    int frames = 0;
    while (World::current.get() == nullptr || !World::current->display_prepared()) {
      if (!session.Frame() || ++frames > at_most) {
        ADD_FAILURE() << "the level is not shown after " << frames << " frames";
        break;
      }
    }
    return frames;
  }

  // Plays until the session ends (a stop requested after `stop_after`
  // frames when set); the frames played.
  static int PlayToTheEnd(PlaySession& session, std::optional<int> stop_after = std::nullopt) {
    int frames = 0;
    while (session.Frame()) {
      if (++frames == stop_after) PlaySession::RequestStop();
      if (frames > 200) {
        ADD_FAILURE() << "the game does not end";
        break;
      }
    }
    return frames;
  }

  static void AddConveyor(Int3 cell) {
    Model::BlockPtr block = Model::DeserializeBlock(ConveyorBlock::TAG);
    block->position = cell;
    World::model->AddBlock(std::move(block));
  }

  static std::optional<nlohmann::json> ReadJson(const fs::path& path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    return nlohmann::json::parse(in);
  }

};

// The solution starts as a copy of one solved in 43 cycles, so the saved
// cycles tell whether the edit kept or cleared them.
TEST_F(PlaySessionSave, AChangedSolutionIsSavedHoweverTheGameEnds) {
  enum class Edit { None, Blocks, KeepingSolutions };
  struct Case {
    const char* ending;
    std::string script;
    std::optional<int64_t> frames;
    std::optional<int> stop_after;
    Edit edit;
  };
  const Case cases[] = {
      {"the script ends", "hold 40\n", std::nullopt, std::nullopt, Edit::Blocks},
      {"the frame count is reached", "hold 1000\n", 40, std::nullopt, Edit::Blocks},
      {"a stop is requested (a signal)", "hold 1000\n", std::nullopt, 2, Edit::Blocks},
      {"an edit that keeps the solutions", "hold 40\n", std::nullopt, std::nullopt, Edit::KeepingSolutions},
      {"nothing changed", "hold 40\n", std::nullopt, std::nullopt, Edit::None},
  };
  const fs::path solved = fs::path(testing::FirstBeltsLevel()).replace_extension(".jsl");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ending);
    const fs::path solution = dir_ / "mine.jsl";
    fs::copy_file(solved, solution, fs::copy_options::overwrite_existing);
    const auto written_before = fs::last_write_time(solution);
    PlayOptions options = Options(Script(c.script));
    options.solution = solution;
    options.frames = c.frames;
    PlaySession session(options);
    ASSERT_EQ(session.Start(), std::nullopt);
    ASSERT_EQ(session.StartupErrorMessage(), std::nullopt);
    PlayUntilTheLevelIsShown(session);
    ASSERT_EQ(World::solution_file->solved_cycles, 43);
    if (c.edit == Edit::Blocks) AddConveyor(Int3(0, 0, 1));
    if (c.edit == Edit::KeepingSolutions) World::model->ChangeMinInputSteps(6, /*solutions_remain_valid=*/true);
    const int frames = PlayToTheEnd(session, c.stop_after);
    EXPECT_GE(frames, 1);
    std::string error;
    EXPECT_TRUE(session.Finish(&error)) << error;
    PlaySession::ClearStopForTests();

    const std::optional<nlohmann::json> saved = ReadJson(solution);
    ASSERT_TRUE(saved);
    switch (c.edit) {
      case Edit::None:
        EXPECT_EQ(fs::last_write_time(solution), written_before) << "an unchanged solution is not written";
        EXPECT_EQ((*saved)["solved_cycles"], 43);
        break;
      case Edit::Blocks:
        EXPECT_EQ((*saved)["blocks"].size(), 12u) << "the solution's two blocks and the conveyor";
        EXPECT_EQ((*saved)["solved_cycles"], 0) << "an edit that may break the solution clears its cycles";
        break;
      case Edit::KeepingSolutions:
        EXPECT_EQ((*saved)["min_input_steps"], 6);
        EXPECT_EQ((*saved)["solved_cycles"], 43) << "the solution still holds: its cycles stay";
        break;
    }
  }
}

TEST_F(PlaySessionSave, ALevelNamedByCodenameSavesToItsSlotInTheDataDirectory) {
  PlayOptions options = Options(Script("hold 40\n"));
  options.level = "C-CKWECZAUBSL";  // "First belts", a built-in level
  options.slot = 2;
  PlaySession session(options);
  ASSERT_EQ(session.Start(), std::nullopt);
  PlayUntilTheLevelIsShown(session);
  EXPECT_EQ(World::level_file->title, "First belts");
  AddConveyor(Int3(0, 0, 1));
  PlayToTheEnd(session);
  std::string error;
  ASSERT_TRUE(session.Finish(&error)) << error;
  const fs::path slot = Level::GetSolutionFileName(*World::level_file, 2);
  ASSERT_FALSE(slot.empty());
  EXPECT_EQ(slot.parent_path().parent_path(), dir_ / "data") << slot;
  const std::optional<nlohmann::json> saved = ReadJson(slot);
  ASSERT_TRUE(saved) << slot;
  EXPECT_EQ((*saved)["blocks"].size(), 4u);
}

// The headset's runtime, a stand-in that the loader finds through the
// manifest XR_RUNTIME_JSON names, asks the game to exit: the session stops,
// the game ends and the player's change is kept. The game plays in a window
// on a virtual X display, its session on the window's GLX context, under the
// OpenXR validation layer (which refuses the headless game's EGL binding,
// its own gap).
TEST_F(PlaySessionSave, AChangedSolutionIsSavedWhenTheHeadsetAsksToExit) {
  if (!testing::Installed("Xvfb")) GTEST_SKIP() << "Xvfb is not installed (package xvfb)";
  if (!fake_openxr::ValidationLayerInstalled()) GTEST_SKIP() << fake_openxr::kValidationLayerMissing;
  const testing::VirtualDisplay display("320x240x24");
  ASSERT_TRUE(display.started());
  testing::SetEnvironment(display.Environment());
  // Under the sanitizers the windowed game is not checked for leaks: the GL
  // driver that SDL loads and unloads leaves allocations that cannot be
  // freed or even named (the headless game's tests check the game's own).
  [[maybe_unused]] const WithoutLeakChecks unchecked;
  const fs::path manifest = dir_ / "runtime.json";
  const fs::path validation = dir_ / "validation.txt";
  fake_openxr::WriteManifest(manifest);
  setenv("XR_RUNTIME_JSON", manifest.c_str(), 1);
  testing::SetEnvironment(fake_openxr::ValidationEnvironment(validation));
  fake_openxr::Reset();
  const fs::path solution = dir_ / "mine.jsl";
  PlayOptions options = Options(Script("hold 1\n"));
  options.vr = VrChoice{VrChoice::Kind::OpenXr, {}};
  options.headless = false;
  options.solution = solution;
  int shown_after = 0;
  {
    PlaySession session(options);
    ASSERT_EQ(session.Start(), std::nullopt);
    ASSERT_EQ(session.StartupErrorMessage(), std::nullopt);
    ASSERT_TRUE(dynamic_cast<Ombrell_OculusVRManager*>(&Ombrell::GetOmbrellVRManager())) << "the headset is used";
    shown_after = PlayUntilTheLevelIsShown(session, /*at_most=*/100000);
    AddConveyor(Int3(0, 0, 1));
    int frames = 0;
    while (session.Frame()) {
      if (++frames == 3) fake_openxr::RequestExit();
      if (frames > 200) {
        ADD_FAILURE() << "the game does not end";
        break;
      }
    }
    EXPECT_EQ(frames, 3) << "the game ends in the frame the runtime's exit arrives";
    std::string error;
    EXPECT_TRUE(session.Finish(&error)) << error;
  }
  unsetenv("XR_RUNTIME_JSON");
  fake_openxr::DisableValidation();
  EXPECT_EQ(fake_openxr::session_binding(), "GLX");
  EXPECT_EQ(fake_openxr::frames().size(), static_cast<size_t>(shown_after + 3));
  const std::vector<std::string>& calls = fake_openxr::calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "xrEndSession"), calls.end());
  EXPECT_NE(std::find(calls.begin(), calls.end(), "xrDestroyInstance"), calls.end());
  EXPECT_THAT(fake_openxr::ValidationMessages(validation), ::testing::IsEmpty());
  EXPECT_THAT(fake_openxr::errors(), ::testing::IsEmpty());
  const std::optional<nlohmann::json> saved = ReadJson(solution);
  ASSERT_TRUE(saved);
  EXPECT_EQ((*saved)["blocks"].size(), 4u) << "the one conveyor";
}

TEST_F(PlaySessionSave, AnUnknownLevelIsRefusedWithItsName) {
  PlayOptions options = Options(Script("hold 1\n"));
  options.level = "NO-SUCH-LEVEL";
  PlaySession session(options);
  const std::optional<std::string> problem = session.Start();
  ASSERT_TRUE(problem);
  EXPECT_NE(problem->find("NO-SUCH-LEVEL"), std::string::npos) << *problem;
}

}  // namespace
}  // namespace quillmar
