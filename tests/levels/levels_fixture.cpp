/*
 * Gives the levels tests a private data directory, a recording of the log and builders for small
 * records. Before each test SetUp chooses a root path and hands its settings to UseSettings, which
 * resets the store client and then the level code. TearDown resets the client again before it
 * deletes the root. PollUntilIdle drives the client's exchanges to their end on the test's own
 * thread.
 */
#include "levels/levels_fixture.h"

#include <fstream>
#include <sstream>

#include <unistd.h>

namespace quillmar::testing {

namespace fs = std::filesystem;

LogCapture::LogCapture() {
  // The sink holds this, so the object must stay where it is until the destructor takes the sink
  // away.
  SetLevelsLogSink([this](LogLevel level, std::string_view message) {
    std::lock_guard lock(mutex_);
    messages_.emplace_back(level, std::string(message));
  });
}

LogCapture::~LogCapture() { SetLevelsLogSink(nullptr); }

std::vector<std::string> LogCapture::Messages(LogLevel level) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> result;
  for (const auto& [message_level, text] : messages_) {
    if (message_level == level) result.push_back(text);
  }
  return result;
}

std::string LogCapture::Joined(LogLevel level) const {
  std::string text;
  // Messages locks for itself and returns a copy. Holding mutex_ here as well would deadlock,
  // since it is not recursive.
  for (const std::string& message : Messages(level)) text += message + "\n";
  return text;
}

bool LogCapture::Contains(LogLevel level, const std::string& part) const {
  for (const std::string& message : Messages(level)) {
    if (message.find(part) != std::string::npos) return true;
  }
  return false;
}

void LevelsTest::SetUp() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // The process id, suite and test name keep parallel runs apart. The remove_all below clears what
  // an earlier process with the same id may have left.
  const fs::path root = fs::path(::testing::TempDir()) /
                        ("quillmar-levels-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" +
                         info->name());
  fs::remove_all(root);
  LevelSettings settings;
  settings.data_dir = root / "data";
  settings.resources_dir = QUILLMAR_TEST_RESOURCES;
  UseSettings(settings);
}

void LevelsTest::TearDown() {
  StoreClient::ResetForTests();
  std::error_code ignored;
  // data_dir is root / "data", so its parent is the whole root of this test; settings passed to
  // UseSettings must keep that shape. The error_code overload keeps a failed removal from
  // throwing.
  fs::remove_all(settings_.data_dir.parent_path(), ignored);
}

void LevelsTest::UseSettings(const LevelSettings& settings) {
  settings_ = settings;
  StoreClient::ResetForTests();
  Level::ResetForTests(settings);
}

void LevelsTest::WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream file(path, std::ios::binary);
  file << bytes;
  ASSERT_TRUE(file.good()) << path;
}

std::string LevelsTest::ReadFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

bool LevelsTest::PollUntilIdle(std::chrono::seconds limit) {
  // One deadline covers the whole loop, so progress that comes in small pieces cannot stretch the
  // limit.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    StoreClient::Poll();
    if (!StoreClient::HasPendingExchanges()) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    StoreClient::WaitForProgress(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now));
  }
}

std::shared_ptr<LevelFile> MakeLevel(const std::string& codename, const std::string& category, float title_sort,
                                     int block_count) {
  auto level = std::make_shared<LevelFile>();
  level->codename = codename;
  level->title = "Level " + codename;
  level->author = "Tester";
  level->category = category;
  level->title_sort = title_sort;
  level->min_input_steps = 4;
  // Each block is four integers. A count of 0 leaves blocks empty, which the server tests use to
  // have a level removed.
  for (int i = 0; i < block_count; ++i) level->blocks.insert(level->blocks.end(), {-14, i, 0, 0});
  return level;
}

SolutionFile MakeSolution(int block_count, int solved_cycles) {
  SolutionFile solution;
  solution.solved_cycles = solved_cycles;
  for (int i = 0; i < block_count; ++i) solution.blocks.insert(solution.blocks.end(), {114, i, 1, 0});
  return solution;
}

}  // namespace quillmar::testing
