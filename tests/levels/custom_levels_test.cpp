/*
 * Exercises custom levels and the local settings file against a data folder on disk. Level caches
 * both the level list and the settings, and UseSettings drops these caches, so a test that changes
 * files directly calls it before reading again. Saving from the editor also drops the list. The
 * later tests cover where the machine identity gets its random bytes and which access rights the
 * file and its folder receive.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <span>

#include "levels/json_io.h"
#include "levels/levels_fixture.h"
#include "levels/secure_random.h"

namespace quillmar {
namespace {

using testing::LevelsTest;
using testing::MakeLevel;

class CustomLevels : public LevelsTest {
 protected:
  std::filesystem::path Dir() const { return DataDir() / "CustomLevels"; }
  // Sorted, because the order in which files are found is not something a test can rely on.
  std::vector<std::string> ListedCodenames() {
    std::vector<std::string> codenames;
    for (const auto& level : Level::LoadCustomLevels()) codenames.push_back(level->codename);
    std::sort(codenames.begin(), codenames.end());
    return codenames;
  }
};

TEST_F(CustomLevels, ListingTakesJlvFilesOfAnyCaseAsCustomLevels) {
  // This call also caches the empty list, which is why UseSettings has to follow once the files
  // are written.
  EXPECT_TRUE(Level::LoadCustomLevels().empty());  // no directory yet
  // The file name and the codename differ here, and the listing reports the codename from inside
  // the file.
  WriteFile(Dir() / "a.jlv", ToJsonText(*MakeLevel("C-AAAAAAAAAAA", "Workshop")));
  WriteFile(Dir() / "x.JLV", ToJsonText(*MakeLevel("C-XXXXXXXXXXX")));
  // Only the last extension counts: this one ends in .bak and the next in .jlv~, so neither is
  // listed.
  WriteFile(Dir() / "x.jlv.bak", ToJsonText(*MakeLevel("C-BAKBAKBAKBA")));
  WriteFile(Dir() / "y.jlv~", ToJsonText(*MakeLevel("C-TMPTMPTMPTM")));
  WriteFile(Dir() / "broken.jlv", "{\"title\": ");
  // A codename becomes part of file names, so one containing a path must be refused, or it would
  // lead out of the folder. Bad files are logged and the rest still load.
  WriteFile(Dir() / "evil.jlv", ToJsonText(*MakeLevel("../Solutions/C-AAAAAAAAAAA")));
  UseSettings(settings());  // drops the cached empty list

  EXPECT_EQ(ListedCodenames(), (std::vector<std::string>{"C-AAAAAAAAAAA", "C-XXXXXXXXXXX"}));
  for (const auto& level : Level::LoadCustomLevels()) EXPECT_TRUE(level->IsCustom());
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "broken.jlv: not valid JSON"));
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "refused the level \"../Solutions/C-AAAAAAAAAAA\""));
}

TEST_F(CustomLevels, TheListIsCachedUntilTheEditorSaves) {
  LevelFile level = Level::NewLevel();
  // The level needs some blocks, because saving one without them moves it to its backup instead.
  level.blocks = {-14, 0, 0, 0};
  ASSERT_TRUE(Level::SaveCustomLevelFromEditor(level));
  EXPECT_EQ(ListedCodenames(), std::vector<std::string>{level.codename});

  // A file that appears behind the cache's back is not seen...
  WriteFile(Dir() / "later.jlv", ToJsonText(*MakeLevel("C-LATERLATERL")));
  EXPECT_EQ(ListedCodenames().size(), 1u);
  // ...until the editor saves, which drops the cache.
  level.title = "Renamed";
  ASSERT_TRUE(Level::SaveCustomLevelFromEditor(level));
  EXPECT_EQ(ListedCodenames().size(), 2u);
}

TEST_F(CustomLevels, SavingDropsTheOutdatedPictureAndAnEmptiedLevelGoesToItsBackup) {
  LevelFile level = Level::NewLevel();
  level.blocks = {-14, 0, 0, 0};
  std::filesystem::path picture;
  const auto file = Level::GetCustomLevelFileName(level.codename, picture);
  EXPECT_EQ(file, Dir() / (level.codename + ".jlv"));
  EXPECT_EQ(picture, Dir() / (level.codename + ".png"));

  ASSERT_TRUE(Level::SaveCustomLevelFromEditor(level));
  EXPECT_FALSE(Level::ScreenshotFileExists(level));
  // The length is given explicitly; these are the 8 bytes of the PNG signature, enough to stand
  // for a picture.
  ASSERT_TRUE(Level::SaveScreenshotFile(level, std::string("\x89PNG\r\n\x1a\n", 8)));
  EXPECT_TRUE(Level::ScreenshotFileExists(level));
  EXPECT_EQ(ReadFile(picture).size(), 8u);

  // Saving an emptied level removes it and its picture, but the .bak file keeps the last blocks,
  // so the work can be recovered.
  level.blocks.clear();
  ASSERT_TRUE(Level::SaveCustomLevelFromEditor(level));
  EXPECT_FALSE(Exists(file));
  EXPECT_FALSE(Exists(picture));
  EXPECT_EQ(LoadJson<LevelFile>(file.string() + ".bak")->blocks, (std::vector<int32_t>{-14, 0, 0, 0}));
  EXPECT_TRUE(Level::LoadCustomLevels().empty());
}

TEST_F(CustomLevels, NewLevelsHaveARandomCodenameAndSortInOrderOfCreation) {
  Level::GetLocalFile().user_name = "Ann";
  const LevelFile first = Level::NewLevel();
  const LevelFile second = Level::NewLevel();
  // "C-" and 11 capital letters make 13 characters.
  ASSERT_EQ(first.codename.size(), 13u);
  EXPECT_EQ(first.codename.substr(0, 2), "C-");
  EXPECT_TRUE(std::all_of(first.codename.begin() + 2, first.codename.end(), [](char c) { return c >= 'A' && c <= 'Z'; }));
  EXPECT_NE(first.codename, second.codename);
  EXPECT_EQ(first.title, "Unnamed");
  EXPECT_EQ(first.author, "Ann");
  EXPECT_TRUE(first.IsCustom());
  EXPECT_EQ(first.background, "Red");
  EXPECT_EQ(first.min_input_steps, 4);
  EXPECT_TRUE(first.IsEmpty());
  // 100 ns ticks since August 2019: more than six years' worth by now.
  EXPECT_GT(first.title_sort, 6.0f * 365 * 24 * 3600 * 1e7f);
  // Not strictly less, since two levels made in quick succession may get the same value.
  EXPECT_LE(first.title_sort, second.title_sort);
  EXPECT_FALSE(Exists(Dir() / (first.codename + ".jlv")));  // not saved
}

TEST_F(CustomLevels, TheLocalFileGetsAnIdentityOnceAndANameInMemory) {
  const struct {
    const char* name;
    std::optional<std::string> file;
    bool new_identity;
  } cases[] = {
      {"no file", std::nullopt, true},
      {"15 letters", R"({"machine_ident": "abcdefghijklmno", "user_name": "Bo"})", true},
      {"17 letters", R"({"machine_ident": "abcdefghijklmnopq"})", true},
      {"16 letters", R"({"machine_ident": "abcdefghijklmnop", "music_volume": 0.25})", false},
      {"corrupt", R"({"machine_ident": )", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the settings cached by the previous case; otherwise GetLocalFile would never look at
    // the new file.
    UseSettings(settings());
    const auto path = DataDir() / "Local.jsl";
    std::filesystem::remove(path);
    if (c.file) WriteFile(path, *c.file);
    const LocalSettings& local = Level::GetLocalFile();
    ASSERT_EQ(local.machine_ident.size(), 16u);
    EXPECT_TRUE(std::all_of(local.machine_ident.begin(), local.machine_ident.end(),
                            [](char ch) { return ch >= 'a' && ch <= 'z'; }));
    // Both sides are bools: the known identity must survive exactly in the case that expects no
    // new one.
    EXPECT_EQ(local.machine_ident == "abcdefghijklmnop", !c.new_identity);
    // A new identity is saved at once; the name stays in memory only.
    const auto saved = LoadJson<LocalSettings>(path);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->machine_ident, local.machine_ident);
    EXPECT_EQ(&Level::GetLocalFile(), &local);  // cached
  }
  UseSettings(settings());
  // A name of blanks counts as missing. The replacement is seen in memory, while the file still
  // holds the two spaces because loading a valid identity does not rewrite the name.
  WriteFile(DataDir() / "Local.jsl", R"({"machine_ident": "abcdefghijklmnop", "user_name": "  "})");
  EXPECT_EQ(Level::GetLocalFile().user_name, "anonymous");
  EXPECT_EQ(LoadJson<LocalSettings>(DataDir() / "Local.jsl")->user_name, "  ");
  // The file does not mention this volume, so the value is the default.
  EXPECT_EQ(Level::GetLocalFile().effects_volume, 1.0f);

  // The reference leads to the cached object itself, so the edit changes the cache at once and the
  // disk only after SaveLocalFile.
  LocalSettings& local = Level::GetLocalFile();
  local.music_volume = 0.25f;
  ASSERT_TRUE(Level::SaveLocalFile(local));
  EXPECT_EQ(LoadJson<LocalSettings>(DataDir() / "Local.jsl")->music_volume, 0.25f);
}

// A stand-in for the cryptographic source: 0, 1, 2, ... and a count of
// the draws.
std::atomic<int> secure_draws{0};
std::atomic<unsigned char> next_secure_byte{0};
// secure_draws counts calls, not bytes, so filling a whole identity in one go adds 1. The byte
// counter wraps from 255 to 0, which the test of rejected bytes relies on.
void CountingSource(std::span<unsigned char> out) {
  ++secure_draws;
  for (unsigned char& byte : out) byte = next_secure_byte++;
}

TEST_F(CustomLevels, TheIdentityComesFromTheCryptographicSourceAloneAndStaysPrivate) {
  SetSecureRandomSourceForTests(CountingSource);
  // Codenames (which a device publishes) never draw from it...
  WriteFile(DataDir() / "Local.jsl", R"({"machine_ident": "qqqqqqqqqqqqqqqq"})");
  for (int i = 0; i < 5; ++i) Level::NewLevel();
  EXPECT_EQ(secure_draws, 0);
  // ...and the identity is those bytes, whatever codenames came before: a
  // codename gives nothing away about it.
  UseSettings(settings());
  std::filesystem::remove(DataDir() / "Local.jsl");
  next_secure_byte = 0;
  // A byte maps to the letter at its value modulo 26, so 0 to 15 give a to p.
  EXPECT_EQ(Level::GetLocalFile().machine_ident, "abcdefghijklmnop");
  EXPECT_EQ(secure_draws, 1);
  // Bytes that would favour some letters are drawn again.
  UseSettings(settings());
  std::filesystem::remove(DataDir() / "Local.jsl");
  // 234 is 9 * 26, the largest multiple of 26 that fits in a byte. 230 is 8 * 26 + 22, hence w;
  // after z the counter passes the rejected bytes, wraps to 0 and goes on with a and b.
  next_secure_byte = 230;  // 230..233 are letters, 234..255 are not
  EXPECT_EQ(Level::GetLocalFile().machine_ident.substr(0, 6), "wxyzab");
  // The source is global, so it must be reset here or later tests would get predictable
  // identities.
  SetSecureRandomSourceForTests(nullptr);

  // The file and its folder are the user's alone, also when an older
  // version left them readable.
  const auto mode = [](const std::filesystem::path& path) {
    return static_cast<int>(std::filesystem::status(path).permissions() & std::filesystem::perms::mask);
  };
  EXPECT_EQ(mode(DataDir() / "Local.jsl"), 0600);
  EXPECT_EQ(mode(DataDir()), 0700);
  std::filesystem::permissions(DataDir(), std::filesystem::perms(0755));
  std::filesystem::permissions(DataDir() / "Local.jsl", std::filesystem::perms(0644));
  // With the cache dropped, merely loading the settings has to tighten the loosened modes; no save
  // is needed. The identity must come through unchanged.
  UseSettings(settings());
  const std::string ident = Level::GetLocalFile().machine_ident;
  EXPECT_EQ(mode(DataDir() / "Local.jsl"), 0600);
  EXPECT_EQ(mode(DataDir()), 0700);
  ASSERT_TRUE(Level::SaveLocalFile(Level::GetLocalFile()));
  EXPECT_EQ(mode(DataDir() / "Local.jsl"), 0600);
  EXPECT_EQ(LoadJson<LocalSettings>(DataDir() / "Local.jsl")->machine_ident, ident);
}

// A private data folder made inside shared ones takes nothing from them:
// the folders it finds (the home folder, /tmp) keep their access.
TEST_F(CustomLevels, APrivateDataFolderLeavesTheFoldersAboveItAsTheyWere) {
  const auto mode = [](const std::filesystem::path& path) {
    return static_cast<int>(std::filesystem::status(path).permissions() & std::filesystem::perms::mask);
  };
  const std::filesystem::path shared = DataDir() / "shared";
  std::filesystem::create_directories(shared);
  // The leading 1 is the sticky bit, as on /tmp. The mask in mode keeps it, so losing it would
  // also fail the test.
  std::filesystem::permissions(shared, std::filesystem::perms(01777));
  LevelSettings nested = settings();
  // Neither "made" nor "quillmar" exists yet, so the first GetLocalFile has to create both before
  // it can save the new identity.
  nested.data_dir = shared / "made" / "quillmar";
  UseSettings(nested);
  Level::GetLocalFile();
  EXPECT_EQ(mode(shared), 01777);
  EXPECT_EQ(mode(nested.data_dir), 0700);
  EXPECT_EQ(mode(nested.data_dir / "Local.jsl"), 0600);
}

}  // namespace
}  // namespace quillmar
