/*
 * These tests write a level store to a JSON file, seed a database from it and check both the
 * report and what clients then receive. A first seeding files the usable levels and lists the
 * others with a reason; a second one touches just the levels that differ. Each test runs once per
 * database engine, on the fresh database and handlers of its fixture.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "levels/json_io.h"
#include "server/seed.h"
#include "server/server_fixture.h"

namespace quillmar::server {
namespace {

using testing::HandlersTest;
using testing::kOwnerDevice;
using testing::ModCodenames;
using testing::ParseUpdate;
using testing::UploadableLevel;
using testing::UploadBody;

class Seeding : public HandlersTest {
 protected:
  // The path is the same at each call within a test, so a second store replaces the first on disk.
  // Seed from one file before writing the next.
  std::filesystem::path WriteStore(const std::vector<LevelFile>& levels) {
    LevelStore store{LevelFile::VERSION, 0, {}};
    for (const LevelFile& level : levels) store.levels.push_back(std::make_shared<LevelFile>(level));
    const std::filesystem::path file = TempDir() / "store.json";
    // The stream is a temporary, closed at the end of this statement, so the text is complete on
    // disk when the path is returned.
    std::ofstream(file) << ToJsonText(store);
    return file;
  }
  static LevelFile StoreLevel(const std::string& codename, const std::string& title = "Tutorial level") {
    LevelFile level = UploadableLevel(codename, "", title);
    level.category = "Tutorial";
    level.cat_sort = 1;
    return level;
  }
};

TEST_P(Seeding, FilesUsableLevelsAndNamesTheOthers) {
  // This level must be in the database before the seeding, because the file below holds the same
  // codename and a level that belongs to a device must not be replaced by the store's.
  ASSERT_EQ(handlers_->Upload(UploadBody(UploadableLevel("C-OWNEDBYADEV", kOwnerDevice))).refused, false);
  LevelFile no_blocks = StoreLevel("B-NOBLOCKS001");
  no_blocks.blocks.clear();
  LevelFile undecodable = StoreLevel("B-UNDECODABLE");
  // Four numbers make up one whole block, so the length is right and it is the content that has to
  // be refused.
  undecodable.blocks = {64, 0, 0, 0};
  const auto file = WriteStore({StoreLevel("B-FIRSTSTEPS1"), StoreLevel("B-SHORT"), StoreLevel("B-WITH BLANK"),
                                no_blocks, undecodable, StoreLevel("C-OWNEDBYADEV"), StoreLevel("B-LONGBELT001")});

  const SeedReport report = SeedFromStoreFile(*database_, file, limits_);
  EXPECT_EQ(report.levels_in_file, 7);
  EXPECT_EQ(report.added, 2);
  EXPECT_EQ(report.changed, 0);
  // The report keeps the order of the file: B-SHORT is 0, the codename with a blank 1, no_blocks
  // 2, undecodable 3 and the device's level 4. With the two levels added, that accounts for all 7.
  ASSERT_EQ(report.skipped.size(), 5u);
  EXPECT_NE(report.skipped[0].find("B-SHORT: "), std::string::npos);
  EXPECT_NE(report.skipped[2].find("no blocks"), std::string::npos);
  EXPECT_NE(report.skipped[4].find("C-OWNEDBYADEV: a device"), std::string::npos);
  // Revision 0 asks for everything. The uploaded level comes first because it was filed before the
  // seeding, then the seeded ones in file order.
  EXPECT_EQ(ModCodenames(ParseUpdate(handlers_->Update("0"))),
            (std::vector<std::string>{"C-OWNEDBYADEV", "B-FIRSTSTEPS1", "B-LONGBELT001"}));
}

TEST_P(Seeding, AgainChangesOnlyWhatChanged) {
  const auto first = WriteStore({StoreLevel("B-FIRSTSTEPS1"), StoreLevel("B-LONGBELT001")});
  SeedFromStoreFile(*database_, first, limits_);
  const std::string before = Dump();
  const SeedReport same = SeedFromStoreFile(*database_, first, limits_);
  EXPECT_EQ(same.added + same.changed, 0);
  // The counts come from the seeder itself; comparing the dumps shows independently that no row
  // was written.
  EXPECT_EQ(Dump(), before);

  const auto second = WriteStore({StoreLevel("B-LONGBELT001", "Longer belt"), StoreLevel("B-TWOLANES001")});
  const SeedReport changed = SeedFromStoreFile(*database_, second, limits_);
  EXPECT_EQ(changed.added, 1);
  EXPECT_EQ(changed.changed, 1);
  // The first seeding took one revision per level, so asking from 2 gives what the second seeding
  // did: the retitled level and the new one, without B-FIRSTSTEPS1.
  const StoreUpdate update = ParseUpdate(handlers_->Update("2"));
  EXPECT_EQ(ModCodenames(update), (std::vector<std::string>{"B-LONGBELT001", "B-TWOLANES001"}));
  EXPECT_EQ(update.mod_levels[0]->title, "Longer belt");
  // A level left out of the file stays.
  EXPECT_EQ(ParseUpdate(handlers_->Update("0")).mod_levels.size(), 3u);
}

TEST_P(Seeding, AFileThatIsNotAStoreIsAnError) {
  const std::filesystem::path file = TempDir() / "broken.json";
  // This is valid JSON whose "levels" has the wrong type, so the error must come from reading it
  // as a store. The missing file below has to fail in the same way and not count as an empty
  // store.
  std::ofstream(file) << "{\"levels\": 5}";
  EXPECT_THROW(SeedFromStoreFile(*database_, file, limits_), std::runtime_error);
  EXPECT_THROW(SeedFromStoreFile(*database_, TempDir() / "missing.json", limits_), std::runtime_error);
}

// TEST_P bodies run only through an instantiation such as this one, once per engine, with the
// engine's name at the end of the test name.
INSTANTIATE_TEST_SUITE_P(Databases, Seeding, testing::BothEngines(), testing::EngineName);

}  // namespace
}  // namespace quillmar::server
