// The game session saves the player's solution on the way out, however
// the game ends (a headset's exit among the ways), and only when it changed.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "fake_runtime.h"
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

std::string FixtureLevel() {
  const char* root = std::getenv("QUILLMAR_TEST_DATA");
  return std::string(root != nullptr ? root : "tests/data") + "/../e2e/data/first_belts.jlv";
}

class PlaySessionSave : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(::testing::TempDir()) / ("play_session_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    LevelSettings settings;
    settings.data_dir = dir_ / "data";
    settings.resources_dir = DefaultResourcesDir();
    Level::ResetForTests(settings);
  }
  void TearDown() override {
    PlaySession::ClearStopForTests();
    fs::remove_all(dir_);
  }

  fs::path Script(const std::string& text) {
    const fs::path path = dir_ / "input.script";
    std::ofstream(path) << text;
    return path;
  }

  PlayOptions Options(const fs::path& script) {
    PlayOptions options;
    options.level = FixtureLevel();
    options.vr.kind = VrChoice::Kind::Script;
    options.vr.script = script;
    options.headless = true;
    options.size = {64, 48};
    return options;
  }

  // Plays until the level the session opens after its logo is shown; the
  // frames played.
  static int PlayUntilTheLevelIsShown(PlaySession& session) {
    int frames = 0;
    while (World::current.get() == nullptr || !World::current->display_prepared()) {
      if (!session.Frame() || ++frames > 200) {
        ADD_FAILURE() << "the level is not shown";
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

  fs::path dir_;
};

TEST_F(PlaySessionSave, AChangedSolutionIsSavedHoweverTheGameEnds) {
  struct Case {
    const char* ending;
    std::string script;
    std::optional<int64_t> frames;
    std::optional<int> stop_after;
    bool edit;
  };
  const Case cases[] = {
      {"the script ends", "hold 40\n", std::nullopt, std::nullopt, true},
      {"the frame count is reached", "hold 1000\n", 40, std::nullopt, true},
      {"a stop is requested (a signal)", "hold 1000\n", std::nullopt, 2, true},
      {"nothing changed", "hold 40\n", std::nullopt, std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ending);
    const fs::path solution = dir_ / "mine.jsl";
    fs::remove(solution);
    PlayOptions options = Options(Script(c.script));
    options.solution = solution;
    options.frames = c.frames;
    PlaySession session(options);
    ASSERT_EQ(session.Start(), std::nullopt);
    ASSERT_EQ(session.StartupErrorMessage(), std::nullopt);
    PlayUntilTheLevelIsShown(session);
    if (c.edit) AddConveyor(Int3(0, 0, 1));
    const int frames = PlayToTheEnd(session, c.stop_after);
    EXPECT_GE(frames, 1);
    std::string error;
    EXPECT_TRUE(session.Finish(&error)) << error;
    PlaySession::ClearStopForTests();

    const std::optional<nlohmann::json> saved = ReadJson(solution);
    if (!c.edit) {
      EXPECT_FALSE(saved) << "an unchanged solution is not written";
      continue;
    }
    ASSERT_TRUE(saved);
    EXPECT_EQ((*saved)["blocks"].size(), 4u) << "the one conveyor";
    EXPECT_EQ((*saved)["solved_cycles"], 0) << "an edit that may break the solution clears its cycles";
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
// the game ends and the player's change is kept.
TEST_F(PlaySessionSave, AChangedSolutionIsSavedWhenTheHeadsetAsksToExit) {
  const fs::path manifest = dir_ / "runtime.json";
  std::ofstream(manifest) << R"({"file_format_version": "1.0.0", "runtime": {"name": "Quillmar test runtime", )"
                          << R"("library_path": ")" << FAKE_OPENXR_RUNTIME_PATH << R"("}})";
  setenv("XR_RUNTIME_JSON", manifest.c_str(), 1);
  fake_openxr::Reset();
  const fs::path solution = dir_ / "mine.jsl";
  PlayOptions options = Options(Script("hold 1\n"));
  options.vr = VrChoice{VrChoice::Kind::OpenXr, {}};
  options.solution = solution;
  int shown_after = 0;
  {
    PlaySession session(options);
    ASSERT_EQ(session.Start(), std::nullopt);
    ASSERT_EQ(session.StartupErrorMessage(), std::nullopt);
    ASSERT_TRUE(dynamic_cast<Ombrell_OculusVRManager*>(&Ombrell::GetOmbrellVRManager())) << "the headset is used";
    shown_after = PlayUntilTheLevelIsShown(session);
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
  EXPECT_EQ(fake_openxr::frames().size(), static_cast<size_t>(shown_after + 3));
  const std::vector<std::string>& calls = fake_openxr::calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "xrEndSession"), calls.end());
  EXPECT_NE(std::find(calls.begin(), calls.end(), "xrDestroyInstance"), calls.end());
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
