#pragma once

// What the game's tests start from: "First belts" from the end-to-end
// tests' data, and a folder of their own as the data directory, so each
// test finds no saved game but its own.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "game/play_session.h"
#include "levels/level.h"
#include "levels/settings.h"

namespace quillmar::testing {

inline std::string FirstBeltsLevel() {
  const char* root = std::getenv("QUILLMAR_TEST_DATA");
  return std::string(root != nullptr ? root : "tests/data") + "/../e2e/data/first_belts.jlv";
}

class GameTest : public ::testing::Test {
 protected:
  explicit GameTest(std::string name) : name_(std::move(name)) {}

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

  std::filesystem::path dir_;

 private:
  std::string name_;
};

}  // namespace quillmar::testing
