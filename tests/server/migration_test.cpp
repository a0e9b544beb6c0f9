/*
 * Checks that a community's SQLite data can be copied into a fresh database of each engine and
 * carry on there. SetUp fills the source through the same request handlers a server uses, and the
 * test copies it, compares both dumps, sends further uploads to the copy and tries to copy again.
 */
#include <gtest/gtest.h>

#include "server/server_fixture.h"

namespace quillmar::server {
namespace {

using testing::Engine;
using testing::HandlersTest;
using testing::kOtherDevice;
using testing::kOwnerDevice;
using testing::RemovalBody;
using testing::ScoreBody;
using testing::UploadableLevel;
using testing::UploadBody;

// A community's SQLite database copied into a new database of each engine.
class Migration : public HandlersTest {
 protected:
  void SetUp() override {
    HandlersTest::SetUp();
    // A skip in the base SetUp only leaves that function, so this one has to stop by itself.
    if (IsSkipped()) return;
    source_ = std::make_unique<LevelDatabase>(TempDir() / "community.sqlite3");
    RequestHandlers community(*source_, limits_, digester_);
    LevelStore store;
    auto seeded = std::make_shared<LevelFile>(UploadableLevel("B-FIRSTSTEPS1", ""));
    seeded->category = "Tutorial";
    seeded->cat_sort = 2.25f;
    store.levels.push_back(seeded);
    source_->Seed(store);
    ASSERT_FALSE(community.Upload(UploadBody(UploadableLevel("C-ABCDEFGHIJK", kOwnerDevice))).refused);
    ASSERT_FALSE(community.Upload(UploadBody(UploadableLevel("C-REMOVEDLEVL", kOtherDevice))).refused);
    ASSERT_FALSE(community.Upload(RemovalBody("C-REMOVEDLEVL", kOtherDevice)).refused);
    ASSERT_FALSE(community.AddScore(ScoreBody("B-FIRSTSTEPS1", kOwnerDevice, 30, 8)).refused);
    ASSERT_FALSE(community.AddScore(ScoreBody("C-ABCDEFGHIJK", kOtherDevice, 12, 3)).refused);
  }

  std::unique_ptr<LevelDatabase> source_;
};

TEST_P(Migration, CopiesEveryRowAndTheRevisionIntoAnEmptyDatabaseOnly) {
  const auto copied = database_->CopyFrom(*source_);
  // The three levels include C-REMOVEDLEVL, whose row outlives its removal.
  EXPECT_EQ(copied, (std::vector<std::pair<std::string, int64_t>>{
                        {"server_state", 1}, {"levels", 3}, {"results", 2}, {"statistics", 2}, {"result_counts", 2}}));
  EXPECT_EQ(database_->Dump(), source_->Dump());
  // One revision for each change in SetUp: the seed, two uploads, a removal and two results.
  EXPECT_EQ(database_->CurrentRevision(), 6);
  EXPECT_EQ(database_->WorkshopCatSort(), source_->WorkshopCatSort());

  // The copy goes on as the community did: the owner is still the owner.
  EXPECT_TRUE(handlers_->Upload(UploadBody(UploadableLevel("C-ABCDEFGHIJK", kOtherDevice))).refused);
  EXPECT_FALSE(handlers_->Upload(UploadBody(UploadableLevel("C-ABCDEFGHIJK", kOwnerDevice, "Ring 2"))).refused);
  // Only the owner's upload moved the revision from 6 to 7; the refused one left it alone.
  EXPECT_EQ(database_->CurrentRevision(), 7);

  // A second copy would mix two communities.
  const std::string before = database_->Dump();
  EXPECT_THROW(database_->CopyFrom(*source_), DatabaseError);
  // The refused copy must leave no partial rows behind.
  EXPECT_EQ(database_->Dump(), before);
}

INSTANTIATE_TEST_SUITE_P(Databases, Migration, testing::BothEngines(), testing::EngineName);

}  // namespace
}  // namespace quillmar::server
