/*
 * Checks that a save or an erase cut off between file operations leaves a complete solution on
 * disk. A hook called after each operation throws SimulatedCrash at a chosen step, which unwinds
 * out of SaveJson; the hook is then removed and the files are read as a restarted program would
 * find them. Further tests provoke ordinary failures, such as a missing directory or a directory
 * in the file's place, and look at the return value, the log and the files.
 */
#include <gtest/gtest.h>

#include "levels/json_io.h"
#include "levels/levels_fixture.h"
#include "levels/safe_file.h"

namespace quillmar {
namespace {

using testing::LevelsTest;
using testing::MakeSolution;

// Stops a save the way a power cut would: after the k-th file operation,
// with nothing after it running.
struct SimulatedCrash {};
// CrashAfterSteps keeps its count here between calls, and CrashAfter sets both numbers before it
// installs the hook. The hook compares for equality, so it throws once for each CrashAfter.
int crash_after_steps = 0;
int steps_done = 0;
void CrashAfterSteps(FileStep) {
  if (++steps_done == crash_after_steps) throw SimulatedCrash{};
}

class SafeSave : public LevelsTest {
 protected:
  void TearDown() override {
    // The hook is not tied to the fixture object, so it has to be taken out here or it would go on
    // counting in the next test.
    SetFileStepHookForTests(nullptr);
    LevelsTest::TearDown();
  }
  void CrashAfter(int steps) {
    crash_after_steps = steps;
    steps_done = 0;
    SetFileStepHookForTests(CrashAfterSteps);
  }
};

// This must match the steps a save reports. If a save had fewer, the turn with k = 6 would throw
// nothing and fail.
constexpr int kSaveSteps = 6;  // create, write, sync, close, rename, sync directory

TEST_F(SafeSave, ASaveStoppedAfterAnyStepLeavesTheOldOrTheNewFileWhole) {
  const auto path = DataDir() / "slot.jsl";
  std::filesystem::create_directories(DataDir());
  const SolutionFile old_solution = MakeSolution(2, 0);
  const SolutionFile new_solution = MakeSolution(5, 77);
  for (int k = 1; k <= kSaveSteps; ++k) {
    SCOPED_TRACE("crash after step " + std::to_string(k));
    // From k = 5 on the crash leaves the new solution in the slot, so each turn first puts the old
    // one back.
    ASSERT_TRUE(SaveJson(path, old_solution, false));
    CrashAfter(k);
    EXPECT_THROW(SaveJson(path, new_solution, false), SimulatedCrash);
    SetFileStepHookForTests(nullptr);

    const auto read = LoadJson<SolutionFile>(path);
    ASSERT_TRUE(read);
    // Once the rename (step 5) is done the new content is in place.
    const SolutionFile& expected = k >= 5 ? new_solution : old_solution;
    EXPECT_EQ(read->blocks, expected.blocks);
    EXPECT_EQ(read->solved_cycles, expected.solved_cycles);
  }
  // A leftover temporary file does not disturb the next save.
  CrashAfter(2);
  // Stopped after create and write, the save never reaches its rename, and the "~" file stays
  // behind.
  EXPECT_THROW(SaveJson(path, new_solution, false), SimulatedCrash);
  SetFileStepHookForTests(nullptr);
  EXPECT_TRUE(Exists(path.string() + "~"));
  ASSERT_TRUE(SaveJson(path, new_solution, false));
  EXPECT_FALSE(Exists(path.string() + "~"));
  EXPECT_EQ(LoadJson<SolutionFile>(path)->blocks, new_solution.blocks);
  EXPECT_TRUE(log_.Messages(LogLevel::Error).empty()) << log_.Joined(LogLevel::Error);
}

TEST_F(SafeSave, AnEraseStoppedAfterAnyStepKeepsTheSolutionInTheSlotOrItsBackup) {
  const auto path = DataDir() / "slot.jsl";
  std::filesystem::create_directories(DataDir());
  for (int k = 1; k <= 2; ++k) {
    ASSERT_TRUE(SaveJson(path, MakeSolution(1, 0), false));
    // Saving an empty solution with true as the last argument erases the slot and keeps its
    // content as ".bak". That plants a backup of 1 block, which the interrupted erase below must
    // replace with the one of 3 blocks.
    ASSERT_TRUE(SaveJson(path, SolutionFile(), true));  // an older backup
    ASSERT_TRUE(SaveJson(path, MakeSolution(3, 0), false));
    CrashAfter(k);
    EXPECT_THROW(SaveJson(path, SolutionFile(), true), SimulatedCrash);
    SetFileStepHookForTests(nullptr);
    const auto in_slot = LoadJson<SolutionFile>(path);
    const auto in_backup = LoadJson<SolutionFile>(path.string() + ".bak");
    EXPECT_FALSE(in_slot);
    ASSERT_TRUE(in_backup);
    EXPECT_EQ(in_backup->BlockCount(), 3);
    std::filesystem::remove(path.string() + ".bak");
  }
}

TEST_F(SafeSave, AFailedSaveIsLoggedAndLeavesTheFilesAlone) {
  // SaveJson does not create the parent directory, so the save cannot even start its temporary
  // file.
  const auto path = DataDir() / "missing-dir" / "slot.jsl";
  EXPECT_FALSE(SaveJson(path, MakeSolution(1, 0), false));
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "cannot save " + path.string()));
  EXPECT_FALSE(Exists(path));

  // An unreadable or corrupt file loads as none, logged; a missing one quietly.
  EXPECT_FALSE(LoadJson<SolutionFile>(DataDir() / "none.jsl"));
  // The single message comes from the failed save above; the missing file added none. The corrupt
  // file and the bad string add one each, which makes 3 at the end.
  EXPECT_EQ(log_.Messages(LogLevel::Error).size(), 1u);
  WriteFile(DataDir() / "corrupt.jsl", "{\"blocks\": [1, 2");
  EXPECT_FALSE(LoadJson<SolutionFile>(DataDir() / "corrupt.jsl"));
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "corrupt.jsl: not valid JSON"));
  EXPECT_FALSE(LoadJsonFromString<SolutionFile>("nope"));
  EXPECT_EQ(log_.Messages(LogLevel::Error).size(), 3u);
}

TEST_F(SafeSave, ASaveThatCannotReplaceTheFileTakesItsTemporaryAway) {
  // A directory where the slot file should be: the rename fails.
  const auto path = DataDir() / "slot.jsl";
  // WriteFile creates parent folders, so slot.jsl becomes a directory with something in it, and a
  // file cannot be renamed over that.
  WriteFile(path / "inside", "kept");
  EXPECT_FALSE(SaveJson(path, MakeSolution(1, 0), false));
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "cannot replace " + path.string()));
  EXPECT_FALSE(Exists(path.string() + "~"));
  EXPECT_EQ(ReadFile(path / "inside"), "kept");
}

TEST_F(SafeSave, ADataDirThatIsAFileGivesLoggedErrorsAndNoSave) {
  // The path of the data directory is itself taken by a file, so SaveSolution cannot create the
  // directory it needs.
  WriteFile(DataDir(), "not a folder");
  LevelFile level;
  level.codename = "C-ABCDEFGHIJK";
  SolutionFile solution = Level::LoadSolution(level, 1);
  solution.blocks = MakeSolution(2, 0).blocks;
  EXPECT_FALSE(Level::SaveSolution(solution));
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "cannot create the directory " + DataDir().string()))
      << log_.Joined(LogLevel::Error);
  EXPECT_EQ(ReadFile(DataDir()), "not a folder");
}

TEST_F(SafeSave, RestoringWithoutABackupChangesNothing) {
  const auto path = DataDir() / "slot.jsl";
  std::filesystem::create_directories(DataDir());
  ASSERT_TRUE(SaveJson(path, MakeSolution(2, 0), false));
  EXPECT_FALSE(RestoreBackupFile(path));
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "there is no backup"));
  EXPECT_EQ(LoadJson<SolutionFile>(path)->BlockCount(), 2);
}

}  // namespace
}  // namespace quillmar
