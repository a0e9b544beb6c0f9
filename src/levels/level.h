#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "levels/records.h"
#include "levels/settings.h"

namespace quillmar {

// Everything the game keeps on the device: solution slots with their
// backups, custom levels with their pictures, the local settings, and where
// the store file lives. Main thread only, except the store file, which the
// store refresh thread writes.
class Level {
 public:
  using LevelFile = quillmar::LevelFile;
  using SolutionFile = quillmar::SolutionFile;
  using Local = LocalSettings;
  using Store = LevelStore;
  using StoreUpdate = quillmar::StoreUpdate;
  using AddScore = quillmar::AddScore;

  static constexpr int CYCLES_INF = 1000000;
  static constexpr int BLOCKS_INF = 100000;
  static constexpr int kSolutionSlots = 3;

  enum class SolvedState { NotStarted = 0, InProgress = 1, Solved = 2 };

  // Bits of LevelFile::hidden_blocks: 1 shifted left by the block's tag.
  enum HiddenBlocks : int32_t {
    Platform = 1,
    Conveyor = 2,
    Welder = 4,
    Sensor = 8,
    Conduit = 16,
    Pusher = 32,
    Blocker = 64,
    Eviscerator = 512,
    Rotator = 33554432,
  };

  // Set up once at start-up, before any other call; without it the
  // settings come from the environment.
  static void Start(LevelSettings settings);
  // Tests: new settings (a temporary DATA_DIR), caches dropped.
  static void ResetForTests(LevelSettings settings);
  static const LevelSettings& Settings();

  // Solutions.
  // Empty (logged) when the codename cannot be a file name.
  static std::filesystem::path GetSolutionFileName(const LevelFile& level, int sol_num);
  static SolutionFile LoadSolution(const LevelFile& level, int sol_num);
  // A solution without blocks erases its slot, recoverably.
  static bool SaveSolution(const SolutionFile& solution);
  static void DuplicateSolution(const LevelFile& level, int sol_num);
  static bool EraseSolution(const LevelFile& level, int sol_num);
  static bool SolutionHasBackupFile(const LevelFile& level, int sol_num);
  static bool RestoreBackupSolution(const LevelFile& level, int sol_num);

  // Solved state: the best cycles and the best block count over the slots,
  // which may come from different slots.
  static SolvedState GetSolvedState(const LevelFile& level, int& out_ncycles, int& out_nblocks);
  static bool WasSolved(const LevelFile& level);
  static bool WasSolved(const LevelFile& level, int& out_ncycles, int& out_nblocks);
  static void RemoveAllSolvedMarks(const LevelFile& level);
  // "✓" when solved, then tab, title, tab.
  static std::string GetDisplayNameAndMark(const LevelFile& level, SolvedState& out_solved);
  static bool ValidTitle(const LevelFile& level);

  // Custom levels.
  static std::filesystem::path GetCustomLevelFileName(std::string_view codename,
                                                      std::filesystem::path& out_screenshot_name);
  // Cached until the editor saves a custom level.
  static std::vector<std::shared_ptr<LevelFile>> LoadCustomLevels();
  static bool SaveCustomLevelFromEditor(const LevelFile& level_file);
  static bool ScreenshotFileExists(const LevelFile& level_file);
  static bool SaveScreenshotFile(const LevelFile& level_file, std::string_view png_bytes);
  // A new custom level, not yet saved.
  static LevelFile NewLevel();

  // Local settings: the cached record; save it after changing it.
  static Local& GetLocalFile();
  static bool SaveLocalFile(const Local& local);
  static std::filesystem::path GetLevelsStoreFileName();

  // The built-in level set, a game resource.
  static std::filesystem::path GetBuiltInLevelsFileName();
};

// True for an empty text or one of only blanks.
bool IsBlank(std::string_view text);

}  // namespace quillmar
