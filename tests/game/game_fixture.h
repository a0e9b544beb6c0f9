#pragma once

// What the game's tests start from.
//
// GameTest: the game on a headless VR program with the game's data: its
// component types, the scene loader's set-up and a scripted VR manager whose
// hands and head the tests move between frames. Frames are of a fixed
// length, and the World's Geometries are waited for, so each test meets them
// at the same frame every run. Nothing is drawn.
//
// SessionTest: the whole game session (PlaySession) on "First belts" from
// the end-to-end tests' data, and a folder of its own as the data directory,
// so each test finds no saved game but its own.

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/engine.h"
#include "engine/log.h"
#include "game/game_components.h"
#include "game/play_session.h"
#include "game/scene_loader.h"
#include "levels/level.h"
#include "levels/settings.h"
#include "ombrellui/ombrell.h"
#include "ombrellui/scripted_manager.h"
#include "ombrellui/vr_program.h"
#include "world/world.h"

namespace quillmar::testing {

class GameTest : public ::testing::Test {
 protected:
  static constexpr double kFrame = 1.0 / 60;

  void SetUp() override {
    dir_ = std::filesystem::path(::testing::TempDir()) /
           ("game_" + std::to_string(getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    LevelSettings settings;
    settings.data_dir = dir_ / "data";
    settings.resources_dir = DefaultResourcesDir();
    Level::ResetForTests(settings);
    Log::ResetForTests();
    VrProgramOptions options;
    options.headless = true;
    options.size = {64, 48};
    options.data_root = DefaultResourcesDir();
    program_ = std::make_unique<VrProgram>(options);
    ASSERT_EQ(program_->OpenDisplay(), std::nullopt);
    RegisterGameComponents(engine().component_types());
    SceneLoader::Configure({&program_->renderer(), DefaultResourcesDir(), nullptr});
    World::services.geometry_wait = std::chrono::seconds(60);
    program_->StartVr([this](Engine&) { return MakeManager(); });
    // No test here looks at pictures: frames go quicker undrawn.
    engine().set_renderer(nullptr);
  }

  void TearDown() override {
    if (program_) SceneLoader::EndGame(engine());
    program_.reset();
    Log::ResetForTests();
    std::filesystem::remove_all(dir_);
  }

  // The VR manager of the test; the scripted hands by default.
  virtual std::unique_ptr<OmbrellVRManager> MakeManager() {
    auto manager = std::make_unique<ScriptedVRManager>(engine());
    scripted_ = manager.get();
    return manager;
  }

  Engine& engine() { return program_->engine(); }
  Renderer& renderer() { return program_->renderer(); }
  ScriptedVRManager& scripted() { return *scripted_; }

  void Frame(double seconds = kFrame) { engine().RunFrame(SecondsToTicks(seconds)); }
  void Frames(int count, double seconds = kFrame) {
    for (int i = 0; i < count; ++i) Frame(seconds);
  }
  // Loads a scene: it replaces the current one at the end of this frame
  // and starts in the next.
  void LoadScene(const std::string& name) {
    engine().LoadScene(name);
    Frame();
  }

  std::filesystem::path dir_;
  std::unique_ptr<VrProgram> program_;
  ScriptedVRManager* scripted_ = nullptr;
};

inline std::string FirstBeltsLevel() {
  const char* root = std::getenv("QUILLMAR_TEST_DATA");
  return std::string(root != nullptr ? root : "tests/data") + "/../e2e/data/first_belts.jlv";
}

class SessionTest : public ::testing::Test {
 protected:
  explicit SessionTest(std::string name) : name_(std::move(name)) {}

  void SetUp() override {
    dir_ = std::filesystem::path(::testing::TempDir()) / (name_ + "_" + std::to_string(getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    LevelSettings settings;
    settings.data_dir = dir_ / "data";
    settings.resources_dir = DefaultResourcesDir();
    Level::ResetForTests(settings);
  }
  void TearDown() override {
    PlaySession::ClearStopForTests();
    std::filesystem::remove_all(dir_);
  }

  // A controller script in the test's folder.
  std::filesystem::path Script(const std::string& text) {
    const std::filesystem::path path = dir_ / "input.script";
    std::ofstream(path) << text;
    return path;
  }

  // "First belts" headless, its hands played by `script`.
  PlayOptions Options(const std::filesystem::path& script) {
    PlayOptions options;
    options.level = FirstBeltsLevel();
    options.vr.kind = VrChoice::Kind::Script;
    options.vr.script = script;
    options.headless = true;
    options.size = {64, 48};
    return options;
  }

  // Plays frames until the level is shown after the logo; false when it
  // is not within 200 frames. A script that ends meanwhile leaves the hands
  // where it put them.
  static bool ShowLevel(PlaySession& session) {
    for (int frames = 0; World::current.get() == nullptr || !World::current->display_prepared(); ++frames) {
      if (frames == 200) return false;
      session.Frame();
    }
    return true;
  }

  std::filesystem::path dir_;

 private:
  std::string name_;
};

}  // namespace quillmar::testing
