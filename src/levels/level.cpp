/*
 * Maps levels, solution slots and local settings to files below data_dir, and reads them back. The
 * calls share one LevelState: the settings, two caches and a random generator. File names are
 * built from a codename, which is checked before it becomes part of a path; a refused codename
 * gives an empty path that callers test for. Solutions are read from disk at each use, while
 * custom levels and local settings stay cached after the first read. Start replaces the settings
 * and drops both caches, since cached records belong to the old directory.
 */
#include "levels/level.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <random>
#include <system_error>

#include "levels/codename.h"
#include "levels/json_io.h"
#include "levels/log.h"
#include "levels/plain_text.h"
#include "levels/safe_file.h"
#include "levels/secure_random.h"

namespace quillmar {
namespace {

namespace fs = std::filesystem;

struct LevelState {
  LevelSettings settings;
  // No value means the directory has not been read yet. An empty vector is a valid cached answer,
  // so a player without custom levels does not cause a new listing each time.
  std::optional<std::vector<std::shared_ptr<LevelFile>>> custom_levels_cache;
  std::optional<LocalSettings> local_file_cache;
  // Codenames only: nothing secret comes from this generator.
  std::mt19937_64 random{std::random_device{}()};
};

// The service's one instance, made on first use. Never destroyed, so that
// nothing depends on the order of static destruction at exit.
LevelState& State() {
  // The environment is read even when Start supplies the settings, because Start reaches this
  // initialiser first and then replaces what it made.
  static LevelState* state = [] {
    auto* made = new LevelState;
    made->settings = LevelSettings::FromEnvironment();
    return made;
  }();
  return *state;
}

std::string RandomLetters(size_t count, char first) {
  std::uniform_int_distribution<int> letter(0, 25);
  std::string text;
  for (size_t i = 0; i < count; ++i) text += static_cast<char>(first + letter(State().random));
  return text;
}

// Directories are made when a file inside them is first asked for, private
// to the user: DATA_DIR holds the device's identity.
fs::path MadeDirectory(const fs::path& dir) {
  if (auto problem = MakeDirectories(dir, FileAccess::OwnerOnly)) LogError(*problem);
  return dir;
}

fs::path DataDir() { return MadeDirectory(State().settings.data_dir); }
fs::path DataSubdir(const char* name) { return MadeDirectory(State().settings.data_dir / name); }

bool CheckCodename(std::string_view codename) {
  const std::string problem = CodenameProblem(codename);
  if (problem.empty()) return true;
  LogError("refused the level \"" + PrintableCodename(codename) + "\": " + problem);
  return false;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// 100-nanosecond ticks from 1 August 2019, 00:00, to now, both as local
// clock times.
double TicksSinceAugust2019() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  constexpr long long kAugust2019 = 1564617600;  // 2019-08-01 00:00 as a UTC clock reading
  // Adding the zone offset turns the UTC count into a local clock reading, comparable with the
  // constant. With an offset of 7200, the count 1564610401 becomes 1564617601, one second past the
  // start; half a second more gives 10,000,000 + 5,000,000 = 15,000,000 ticks.
  const long long local_seconds = static_cast<long long>(seconds) + local.tm_gmtoff;
  const auto fraction = now - std::chrono::system_clock::from_time_t(seconds);
  const long long fraction_ticks =
      std::chrono::duration_cast<std::chrono::nanoseconds>(fraction).count() / 100;
  return static_cast<double>((local_seconds - kAugust2019) * 10'000'000LL + fraction_ticks);
}

}  // namespace

void Level::Start(LevelSettings settings) { ResetForTests(std::move(settings)); }

void Level::ResetForTests(LevelSettings settings) {
  // The state is changed in place, so a reference from Settings stays valid and shows the new
  // values, while one from GetLocalFile dangles once its cache is dropped.
  LevelState& state = State();
  state.settings = std::move(settings);
  state.custom_levels_cache.reset();
  state.local_file_cache.reset();
}

const LevelSettings& Level::Settings() { return State().settings; }

bool IsBlank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
}

// --- Solutions -------------------------------------------------------------

fs::path Level::GetSolutionFileName(const LevelFile& level, int sol_num) {
  if (!CheckCodename(level.codename)) return {};
  return DataSubdir("Solutions") / (level.codename + ".s" + std::to_string(sol_num) + ".jsl");
}

SolutionFile Level::LoadSolution(const LevelFile& level, int sol_num) {
  const fs::path path = GetSolutionFileName(level, sol_num);
  SolutionFile solution;
  if (!path.empty()) {
    // A corrupt slot reads as an empty one, so the next save overwrites it.
    if (auto loaded = LoadJson<SolutionFile>(path)) solution = std::move(*loaded);
  }
  // Set after loading, so that the slot asked for wins over any path in the record and an empty
  // slot can still be saved. A refused codename leaves it empty, which SaveSolution rejects.
  solution.source_file = path.string();
  return solution;
}

bool Level::SaveSolution(const SolutionFile& solution) {
  if (solution.source_file.empty()) {
    LogError("cannot save a solution that has no slot file");
    return false;
  }
  // The flag marks an erasure, as in EraseSolution. Solutions with 0 to 3 elements in blocks are
  // erased, those with 4 or more are stored.
  return SaveJson(solution.source_file, solution, solution.blocks.size() < 4);
}

void Level::DuplicateSolution(const LevelFile& level, int sol_num) {
  for (int n = 1; n <= kSolutionSlots; ++n) {
    const fs::path target = GetSolutionFileName(level, n);
    // Takes the lowest slot without a file: with files in 1 and 3, the copy goes to 2. When all
    // slots have files, the loop ends and nothing is written.
    if (target.empty() || FileExists(target)) continue;
    SolutionFile copy = LoadSolution(level, sol_num);
    copy.source_file = target.string();
    // The copy loses its solved mark and has to be solved itself.
    copy.solved_cycles = 0;
    SaveSolution(copy);
    return;
  }
}

bool Level::EraseSolution(const LevelFile& level, int sol_num) {
  const fs::path path = GetSolutionFileName(level, sol_num);
  return !path.empty() && SaveJson(path, SolutionFile(), true);
}

bool Level::SolutionHasBackupFile(const LevelFile& level, int sol_num) {
  const fs::path path = GetSolutionFileName(level, sol_num);
  return !path.empty() && FileExists(WithSuffix(path, ".bak"));
}

bool Level::RestoreBackupSolution(const LevelFile& level, int sol_num) {
  const fs::path path = GetSolutionFileName(level, sol_num);
  return !path.empty() && RestoreBackupFile(path);
}

// --- Solved state ----------------------------------------------------------

Level::SolvedState Level::GetSolvedState(const LevelFile& level, int& out_ncycles, int& out_nblocks) {
  out_ncycles = CYCLES_INF;
  out_nblocks = BLOCKS_INF;
  SolvedState state = SolvedState::NotStarted;
  for (int n = 1; n <= kSolutionSlots; ++n) {
    const SolutionFile solution = LoadSolution(level, n);
    if (solution.solved_cycles > 0) {
      // Slots solved with 120 cycles and 30 blocks, and with 200 cycles and 18 blocks, give 120
      // and 18. With no solved slot, both outputs keep the limits set above.
      out_ncycles = std::min(out_ncycles, solution.solved_cycles);
      out_nblocks = std::min(out_nblocks, solution.BlockCount());
      state = SolvedState::Solved;
    } else if (solution.BlockCount() > 0 && state == SolvedState::NotStarted) {
      // Reached just from NotStarted, so a later unfinished slot cannot lower Solved, while a
      // later solved slot still raises InProgress.
      state = SolvedState::InProgress;
    }
  }
  return state;
}

bool Level::WasSolved(const LevelFile& level) {
  int ncycles, nblocks;
  return WasSolved(level, ncycles, nblocks);
}

bool Level::WasSolved(const LevelFile& level, int& out_ncycles, int& out_nblocks) {
  return GetSolvedState(level, out_ncycles, out_nblocks) == SolvedState::Solved;
}

void Level::RemoveAllSolvedMarks(const LevelFile& level) {
  for (int n = 1; n <= kSolutionSlots; ++n) {
    SolutionFile solution = LoadSolution(level, n);
    // Unmarked slots are not written, so their files stay untouched and empty ones do not go
    // through the erasure in SaveSolution.
    if (solution.solved_cycles <= 0) continue;
    solution.solved_cycles = 0;
    SaveSolution(solution);
  }
}

std::string Level::GetDisplayNameAndMark(const LevelFile& level, SolvedState& out_solved) {
  int ncycles, nblocks;
  out_solved = GetSolvedState(level, ncycles, nblocks);
  return std::string(out_solved == SolvedState::Solved ? "✓" : "") + "\t" + level.title + "\t";
}

bool Level::ValidTitle(const LevelFile& level) {
  // NewLevel gives this title, so a new level is not valid until it is renamed.
  if (IsBlank(level.title) || EqualsIgnoringCase(level.title, "Unnamed")) return false;
  return !IsBlank(level.author);
}

// --- Custom levels ---------------------------------------------------------

fs::path Level::GetCustomLevelFileName(std::string_view codename, fs::path& out_screenshot_name) {
  // Cleared first so that a refused codename leaves both paths empty; ScreenshotFileExists and
  // SaveScreenshotFile look at this one alone.
  out_screenshot_name.clear();
  if (!CheckCodename(codename)) return {};
  const fs::path dir = DataSubdir("CustomLevels");
  out_screenshot_name = dir / (std::string(codename) + ".png");
  return dir / (std::string(codename) + ".jlv");
}

std::vector<std::shared_ptr<LevelFile>> Level::LoadCustomLevels() {
  LevelState& state = State();
  if (state.custom_levels_cache) return *state.custom_levels_cache;
  std::vector<fs::path> files;
  // Built without DataSubdir, so listing levels does not create the directory. Its absence then
  // simply means no custom levels and is not logged below.
  const fs::path dir = state.settings.data_dir / "CustomLevels";
  std::error_code error;
  for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
    std::string extension = it->path().extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    if (extension == ".jlv") files.push_back(it->path());
  }
  if (error && error != std::errc::no_such_file_or_directory) {
    LogError("cannot list " + dir.string() + ": " + error.message());
  }
  std::sort(files.begin(), files.end());
  std::vector<std::shared_ptr<LevelFile>> levels;
  for (const fs::path& file : files) {
    std::optional<LevelFile> level = LoadJson<LevelFile>(file);
    // The codename inside the file is checked, not the file's own name, because later paths are
    // built from it. A bad file is skipped without losing the rest.
    if (!level || !CheckCodename(level->codename)) continue;
    level->category = LevelFile::CATEGORY_CUSTOM;
    levels.push_back(std::make_shared<LevelFile>(std::move(*level)));
  }
  // Copies the pointers, not the levels: a change made through a returned level is seen by later
  // callers until the cache is dropped.
  state.custom_levels_cache = levels;
  return levels;
}

bool Level::SaveCustomLevelFromEditor(const LevelFile& level_file) {
  fs::path screenshot;
  const fs::path path = GetCustomLevelFileName(level_file.codename, screenshot);
  if (path.empty()) return false;
  const bool saved = SaveJson(path, level_file, level_file.blocks.empty());
  // The picture shows the level as it was.
  std::error_code error;
  // Removing a missing file is not an error, so a level without a picture logs nothing. A new
  // picture has to be saved after this call, or it is deleted.
  fs::remove(screenshot, error);
  if (error) LogError("cannot delete " + screenshot.string() + ": " + error.message());
  // Dropped even after a failed save, so the next LoadCustomLevels shows what is on disk.
  State().custom_levels_cache.reset();
  return saved;
}

bool Level::ScreenshotFileExists(const LevelFile& level_file) {
  fs::path screenshot;
  GetCustomLevelFileName(level_file.codename, screenshot);
  return !screenshot.empty() && FileExists(screenshot);
}

bool Level::SaveScreenshotFile(const LevelFile& level_file, std::string_view png_bytes) {
  fs::path screenshot;
  GetCustomLevelFileName(level_file.codename, screenshot);
  if (screenshot.empty()) return false;
  if (auto problem = WriteFileSafely(screenshot, png_bytes)) {
    LogError("cannot save " + screenshot.string() + ": " + *problem);
    return false;
  }
  return true;
}

LevelFile Level::NewLevel() {
  LevelFile level;
  // There is no check against existing files; 26 to the power of 11, about 3.7 million billion
  // names, makes a clash unlikely.
  level.codename = "C-" + RandomLetters(11, 'A');
  level.title = "Unnamed";
  level.author = GetLocalFile().user_name;
  level.category = LevelFile::CATEGORY_CUSTOM;
  level.title_sort = static_cast<float>(TicksSinceAugust2019());
  level.background = "Red";
  level.min_input_steps = 4;
  return level;
}

// --- Local settings --------------------------------------------------------

LocalSettings& Level::GetLocalFile() {
  LevelState& state = State();
  // The reference points into the cache, so changes made through it are seen by later callers at
  // once but reach the disk through SaveLocalFile.
  if (state.local_file_cache) return *state.local_file_cache;
  const fs::path path = state.settings.data_dir / "Local.jsl";
  LocalSettings local = LoadJson<LocalSettings>(path).value_or(LocalSettings());
  if (CountCodePoints(local.machine_ident) != 16) {
    // The identity proves ownership of the device's Workshop levels: it
    // comes from the cryptographic source, independent of the codenames
    // that the device publishes.
    local.machine_ident = SecureRandomLetters(16, 'a');
    SaveLocalFile(local);
  } else {
    // Saved by a version that left it readable.
    RestrictToOwner(state.settings.data_dir);
    RestrictToOwner(path);
  }
  // Applied after the save above, so the default name lives in memory and is written when a caller
  // next saves this record.
  if (IsBlank(local.user_name)) local.user_name = "anonymous";
  return state.local_file_cache.emplace(std::move(local));
}

bool Level::SaveLocalFile(const Local& local) {
  return SaveJson(DataDir() / "Local.jsl", local, false, FileAccess::OwnerOnly);
}

fs::path Level::GetLevelsStoreFileName() { return DataDir() / "Levels.jlv"; }

fs::path Level::GetBuiltInLevelsFileName() {
  return State().settings.resources_dir / "levels" / "BuiltInLevels.json";
}

}  // namespace quillmar
