#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "levels/level.h"
#include "levels/log.h"
#include "levels/settings.h"
#include "levels/store_client.h"

namespace quillmar::testing {

// What the levels code logged, from any thread.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  std::vector<std::string> Messages(LogLevel level) const;
  // The messages of that level joined by newlines, for failure output.
  std::string Joined(LogLevel level) const;
  bool Contains(LogLevel level, const std::string& part) const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<LogLevel, std::string>> messages_;
};

// A fresh DATA_DIR under the test's temporary folder for every test, the
// Level and StoreClient services reset to it, and the log captured.
class LevelsTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Resets both services to settings (based on the fixture's DATA_DIR).
  void UseSettings(const LevelSettings& settings);
  std::filesystem::path DataDir() const { return settings_.data_dir; }
  const LevelSettings& settings() const { return settings_; }

  static void WriteFile(const std::filesystem::path& path, const std::string& bytes);
  static std::string ReadFile(const std::filesystem::path& path);
  static bool Exists(const std::filesystem::path& path) { return std::filesystem::exists(path); }

  // Polls the store client until no exchange is pending; false at the limit.
  static bool PollUntilIdle(std::chrono::seconds limit = std::chrono::seconds(20));

  LogCapture log_;

 private:
  LevelSettings settings_;
};

// A level record with a codename and some blocks.
std::shared_ptr<LevelFile> MakeLevel(const std::string& codename, const std::string& category = "Tutorial",
                                     float title_sort = 0, int block_count = 1);

// A solution with n blocks (four integers each) and solved_cycles.
SolutionFile MakeSolution(int block_count, int solved_cycles);

}  // namespace quillmar::testing
