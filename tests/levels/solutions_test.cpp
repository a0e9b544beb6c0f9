/*
 * Drives the three solution slots of a level through their life on disk: absent, saved, erased
 * with a backup, restored, duplicated and damaged. The fixture supplies a data directory and a
 * captured log, and one level whose codename decides the slot file names. Later tests read the
 * slots back through the calls that summarise them, such as the solved state and the display name.
 * The last one shows that an unusable codename stops the chain at the file name, before any folder
 * is made.
 */
#include <gtest/gtest.h>

#include "levels/json_io.h"
#include "levels/levels_fixture.h"

namespace quillmar {
namespace {

using testing::LevelsTest;
using testing::MakeLevel;
using testing::MakeSolution;

class Solutions : public LevelsTest {
 protected:
  // Works on a copy, because SaveSolution finds its target in source_file and the content passed
  // in carries no slot of its own. The return type must stay void for ASSERT_TRUE to compile.
  void SaveSlot(int n, const SolutionFile& content) {
    SolutionFile solution = content;
    solution.source_file = Level::GetSolutionFileName(level_, n).string();
    ASSERT_TRUE(Level::SaveSolution(solution));
  }
  bool SlotExists(int n) { return Exists(Level::GetSolutionFileName(level_, n)); }

  // A copy held by value, made anew for each test, so tests may change its title, author or
  // codename freely.
  LevelFile level_ = *MakeLevel("C-ABCDEFGHIJK");
};

TEST_F(Solutions, SlotFilesAreNamedAfterTheCodenameAndMadeOnDemand) {
  // Must run before the first GetSolutionFileName call, since asking for a name already creates
  // the folder.
  EXPECT_FALSE(Exists(DataDir() / "Solutions"));
  EXPECT_EQ(Level::GetSolutionFileName(level_, 2), DataDir() / "Solutions" / "C-ABCDEFGHIJK.s2.jsl");
  EXPECT_TRUE(std::filesystem::is_directory(DataDir() / "Solutions"));
  EXPECT_EQ(Level::GetLevelsStoreFileName(), DataDir() / "Levels.jlv");
}

TEST_F(Solutions, ASlotGoesFromAbsentToSavedToErasedToRestored) {
  // Absent: an empty solution that knows its file.
  SolutionFile loaded = Level::LoadSolution(level_, 1);
  EXPECT_EQ(loaded.BlockCount(), 0);
  EXPECT_EQ(loaded.source_file, Level::GetSolutionFileName(level_, 1).string());
  EXPECT_FALSE(Level::SolutionHasBackupFile(level_, 1));

  // Saved.
  SaveSlot(1, MakeSolution(4, 0));
  EXPECT_EQ(Level::LoadSolution(level_, 1).BlockCount(), 4);
  EXPECT_FALSE(Level::SolutionHasBackupFile(level_, 1));

  // Erased by saving fewer than four integers: recoverable.
  SolutionFile short_blocks;
  short_blocks.blocks = {114, 0, 0};
  // SaveSlot asserts success, so a save that turns into an erase must still return true.
  SaveSlot(1, short_blocks);
  EXPECT_FALSE(SlotExists(1));
  EXPECT_TRUE(Level::SolutionHasBackupFile(level_, 1));

  // A second erase finds nothing and keeps the first backup.
  EXPECT_TRUE(Level::EraseSolution(level_, 1));
  EXPECT_TRUE(Level::SolutionHasBackupFile(level_, 1));

  // Restored: the backup is consumed.
  EXPECT_TRUE(Level::RestoreBackupSolution(level_, 1));
  EXPECT_EQ(Level::LoadSolution(level_, 1).BlockCount(), 4);
  EXPECT_FALSE(Level::SolutionHasBackupFile(level_, 1));
  // With no backup left the call reports false and must leave the restored slot as it is.
  EXPECT_FALSE(Level::RestoreBackupSolution(level_, 1));
  EXPECT_EQ(Level::LoadSolution(level_, 1).BlockCount(), 4);

  // Saving never touches the backup; the backup holds the last erased version.
  EXPECT_TRUE(Level::EraseSolution(level_, 1));
  SaveSlot(1, MakeSolution(9, 0));
  EXPECT_TRUE(Level::SolutionHasBackupFile(level_, 1));
  // The slot held 4 blocks when it was erased, so the backup keeps 4 although the slot now holds
  // 9.
  EXPECT_EQ(LoadJson<SolutionFile>(Level::GetSolutionFileName(level_, 1).string() + ".bak")->BlockCount(), 4);
}

TEST_F(Solutions, ACorruptSlotReadsAsEmptyAndTheNextSaveReplacesIt) {
  // The text breaks off inside the array, as after an interrupted write, so parsing fails. The
  // load must still return a usable empty solution and log the file name.
  WriteFile(Level::GetSolutionFileName(level_, 3), "{\"blocks\": [114, 0");
  const SolutionFile loaded = Level::LoadSolution(level_, 3);
  EXPECT_EQ(loaded.BlockCount(), 0);
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "C-ABCDEFGHIJK.s3.jsl: not valid JSON"));
  SaveSlot(3, MakeSolution(1, 0));
  EXPECT_EQ(Level::LoadSolution(level_, 3).BlockCount(), 1);
}

TEST_F(Solutions, DuplicateWritesTheFirstFreeSlotUnsolved) {
  SaveSlot(1, MakeSolution(3, 120));
  // Slots 1 and 3 are taken, which makes 2 the first free one. Filling 1 and 2 instead would not
  // show that gaps are found.
  SaveSlot(3, MakeSolution(1, 0));
  Level::DuplicateSolution(level_, 1);
  const SolutionFile copy = Level::LoadSolution(level_, 2);
  EXPECT_EQ(copy.BlockCount(), 3);
  // The source was solved in 120 cycles; the copy has to earn its own mark.
  EXPECT_EQ(copy.solved_cycles, 0);

  // All three in use: nothing is written.
  const std::string slot3 = ReadFile(Level::GetSolutionFileName(level_, 3));
  // Slot 2 was filled by the first call, so no slot is free now. Comparing the text of slot 3
  // shows that the last slot is not overwritten.
  Level::DuplicateSolution(level_, 1);
  EXPECT_EQ(ReadFile(Level::GetSolutionFileName(level_, 3)), slot3);
  EXPECT_EQ(Level::LoadSolution(level_, 2).solved_cycles, 0);
}

TEST_F(Solutions, SolvedStateTakesTheBestCyclesAndBlocksOfAnySlot) {
  // Cycles and blocks are minimised separately and over solved slots only. In the last case 95
  // cycles come from slot 3 and 40 blocks from slot 2, while the 5 blocks of the unsolved slot 1
  // do not count.
  const struct {
    const char* name;
    std::vector<std::optional<SolutionFile>> slots;
    Level::SolvedState state;
    int ncycles;
    int nblocks;
  } cases[] = {
      {"no slots", {}, Level::SolvedState::NotStarted, Level::CYCLES_INF, Level::BLOCKS_INF},
      {"empty and unsolved slots", {MakeSolution(0, 0), MakeSolution(7, 0), std::nullopt},
       Level::SolvedState::InProgress, Level::CYCLES_INF, Level::BLOCKS_INF},
      {"best of two solved slots", {MakeSolution(5, 0), MakeSolution(40, 120), MakeSolution(60, 95)},
       Level::SolvedState::Solved, 95, 40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int n = 1; n <= 3; ++n) {
      // Clears what the previous case left. Slots that are nullopt or beyond the end of the list
      // then stay absent.
      Level::EraseSolution(level_, n);
      const size_t index = static_cast<size_t>(n - 1);
      if (index < c.slots.size() && c.slots[index]) {
        std::vector<int32_t> blocks = c.slots[index]->blocks;
        // An empty slot file on disk, not an erased one.
        SolutionFile solution = *c.slots[index];
        solution.source_file = Level::GetSolutionFileName(level_, n).string();
        // SaveSolution treats fewer than four integers as an erase, so an empty slot file can only
        // be made by writing its JSON directly.
        if (blocks.empty()) {
          WriteFile(solution.source_file, ToJsonText(solution));
        } else {
          ASSERT_TRUE(Level::SaveSolution(solution));
        }
      }
    }
    int ncycles = 0, nblocks = 0;
    EXPECT_EQ(Level::GetSolvedState(level_, ncycles, nblocks), c.state);
    EXPECT_EQ(ncycles, c.ncycles);
    EXPECT_EQ(nblocks, c.nblocks);
    EXPECT_EQ(Level::WasSolved(level_), c.state == Level::SolvedState::Solved);
  }
}

TEST_F(Solutions, RemovingSolvedMarksKeepsTheBlocks) {
  SaveSlot(1, MakeSolution(3, 120));
  SaveSlot(2, MakeSolution(2, 0));
  Level::RemoveAllSolvedMarks(level_);
  // Solved marks live in the slot files, so removing them must rewrite slot 1 without losing its 3
  // blocks.
  EXPECT_FALSE(Level::WasSolved(level_));
  EXPECT_EQ(Level::LoadSolution(level_, 1).BlockCount(), 3);
  EXPECT_EQ(Level::LoadSolution(level_, 2).BlockCount(), 2);
}

TEST_F(Solutions, DisplayNameMarksSolvedLevels) {
  level_.title = "Ring";
  Level::SolvedState state;
  // The text is split by tabs: the mark comes before the first one and stays empty for an unsolved
  // level. The same call fills in the state.
  EXPECT_EQ(Level::GetDisplayNameAndMark(level_, state), "\tRing\t");
  EXPECT_EQ(state, Level::SolvedState::NotStarted);
  SaveSlot(2, MakeSolution(3, 50));
  EXPECT_EQ(Level::GetDisplayNameAndMark(level_, state), "✓\tRing\t");
  EXPECT_EQ(state, Level::SolvedState::Solved);
}

TEST_F(Solutions, ValidTitleNeedsANamedTitleAndAnAuthor) {
  // "unnamed" is refused in any letter case, but only as the whole title, so "Unnamed 2" passes.
  // Text made of blanks counts as missing.
  const struct {
    const char* title;
    const char* author;
    bool valid;
  } cases[] = {
      {"Ring", "Ann", true}, {"unnamed", "Ann", false}, {"UNNAMED", "Ann", false}, {"Unnamed 2", "Ann", true},
      {"  ", "Ann", false},  {"", "Ann", false},        {"Ring", "", false},       {"Ring", " \t", false},
  };
  for (const auto& c : cases) {
    level_.title = c.title;
    level_.author = c.author;
    EXPECT_EQ(Level::ValidTitle(level_), c.valid) << '"' << c.title << "\" by \"" << c.author << '"';
  }
}

TEST_F(Solutions, ACodenameThatIsNotAPlainNameNeverBecomesAPath) {
  // The explicit length 5 keeps the embedded zero character, which would otherwise end the string
  // after "nul".
  const std::string hostile[] = {"../../escape", "a/b", "a\\b", "..", "", "tab\there", std::string("nul\0x", 5)};
  for (const std::string& codename : hostile) {
    level_.codename = codename;
    // An empty path is the refusal. It carries over: the loaded solution has no source_file, and
    // so the save below returns false even though it has blocks.
    EXPECT_TRUE(Level::GetSolutionFileName(level_, 1).empty()) << codename;
    SolutionFile solution = Level::LoadSolution(level_, 1);
    EXPECT_TRUE(solution.source_file.empty());
    solution.blocks = MakeSolution(2, 10).blocks;
    EXPECT_FALSE(Level::SaveSolution(solution));
    EXPECT_FALSE(Level::WasSolved(level_));
  }
  // Every character here is fine; 65 of them are too many.
  level_.codename = std::string(65, 'A');
  EXPECT_TRUE(Level::GetSolutionFileName(level_, 1).empty());
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "refused the level \"../../escape\": the codename holds a path separator"));
  // The tab is logged as an escape, so a codename cannot disturb the layout of the log.
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "refused the level \"tab\\x09here\""));
  // Nothing was written anywhere.
  EXPECT_FALSE(Exists(DataDir().parent_path() / "escape.s1.jsl"));
  // The codename is checked before the folder is created. This check has to precede the valid name
  // below, which does create it.
  EXPECT_FALSE(Exists(DataDir() / "Solutions"));
  // Ordinary names with dots, blanks and non-ASCII letters are fine.
  level_.codename = "B-Ünïcode v1.2";
  EXPECT_FALSE(Level::GetSolutionFileName(level_, 1).empty());
}

}  // namespace
}  // namespace quillmar
