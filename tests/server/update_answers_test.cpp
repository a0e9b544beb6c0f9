/*
 * UpdateAnswers hands out the store update since a given revision as gzipped JSON and keeps
 * finished answers for the next caller. The tests compare its content with what the database
 * itself gives, and tell a kept answer from a rebuilt one by comparing the returned handles. They
 * cover reuse, renewal after a change, and which answer leaves when the room runs out. Gzip and
 * Gunzip, on which these checks rest, have a test of their own at the end.
 */
#include "server/update_answers.h"

#include <gtest/gtest.h>

#include "levels/json_io.h"
#include "server/gzip.h"
#include "server/server_fixture.h"

namespace quillmar::server {
namespace {

using testing::kOwnerDevice;
using testing::TempDirTest;
using testing::UploadableLevel;

// A database of store levels, a Workshop level and a result.
class UpdateAnswersTest : public TempDirTest {
 protected:
  // The database goes through four changes here: two seeded levels, one published level and one
  // score. The tests below ask for updates from points along that history, so adding or reordering
  // steps shifts what their numbers mean.
  void SetUp() override {
    TempDirTest::SetUp();
    database_ = std::make_unique<LevelDatabase>(TempDir() / "levels.sqlite3");
    LevelStore store;
    for (const char* codename : {"B-FIRSTSTEPS1", "B-LONGBELT001"}) {
      store.levels.push_back(std::make_shared<LevelFile>(UploadableLevel(codename, "")));
      store.levels.back()->category = "Tutorial";
    }
    database_->Seed(store);
    // Quotes and a character outside ASCII make the JSON need escaping and UTF-8, and 40 extra
    // blocks bring the level to 42 blocks, or 168 numbers, which gives the compressor something to
    // work on.
    LevelFile level = UploadableLevel("C-ABCDEFGHIJK", kOwnerDevice, "Ring \"quoted\" ✓", 40);
    level.category = LevelFile::CATEGORY_WORKSHOP;
    ASSERT_EQ(database_->Publish(level, "owner"), LevelDatabase::Outcome::Published);
    database_->AddScore("B-FIRSTSTEPS1", "device", 30, 8);
  }
  void TearDown() override {
    // The database is closed before the directory with its file is removed.
    database_.reset();
    TempDirTest::TearDown();
  }

  std::unique_ptr<LevelDatabase> database_;
};

TEST_F(UpdateAnswersTest, AnAnswerIsTheUpdatesJsonCompressed) {
  // The room is 1 << 20 = 1048576 bytes, ample for these small answers, so eviction plays no part
  // here.
  UpdateAnswers answers(*database_, size_t{1} << 20);
  for (int64_t since : {0, 1, 2, 3, 4}) {
    const auto answer = answers.Since(since);
    const std::string plain = Gunzip(answer->gzip);
    EXPECT_EQ(plain, ToJsonText(database_->UpdateSince(since))) << since;
    // plain_size is the length before compression, not that of the gzip bytes.
    EXPECT_EQ(answer->plain_size, plain.size());
  }
}

TEST_F(UpdateAnswersTest, EachRevisionsAnswerIsBuiltOnceWhileTheDatabaseStands) {
  UpdateAnswers answers(*database_, size_t{1} << 20);
  const auto first = answers.Since(0);
  // Equal handles mean the very same answer object, which is stronger than equal content: it shows
  // that nothing was built a second time.
  EXPECT_EQ(answers.Since(0), first);
  // Revisions the server never reached are all answered as from 0.
  EXPECT_EQ(answers.Since(1000), first);
  EXPECT_NE(answers.Since(2), first);

  // Any change is a new revision, and every answer is made anew.
  database_->AddScore("B-LONGBELT001", "device", 12, 3);
  const auto changed = answers.Since(0);
  EXPECT_NE(changed, first);
  EXPECT_EQ(Gunzip(changed->gzip), ToJsonText(database_->UpdateSince(0)));
  EXPECT_NE(Gunzip(changed->gzip), Gunzip(first->gzip));
}

TEST_F(UpdateAnswersTest, AnswersKeptFitTheirBoundAndTheLeastRecentlyUsedGoFirst) {
  UpdateAnswers measure(*database_, size_t{1} << 20);
  size_t all_three = 0;
  // An answer counts with its compressed size plus a fixed overhead, so the sum must include both
  // to match the bound used below.
  for (int64_t since : {0, 2, 3}) all_three += measure.Since(since)->gzip.size() + UpdateAnswers::kKeptOverhead;
  // Room for two of them.
  UpdateAnswers answers(*database_, all_three - 1);
  const auto from_zero = answers.Since(0);
  const auto from_three = answers.Since(3);
  EXPECT_EQ(answers.Since(0), from_zero);  // used last: kept
  const auto from_two = answers.Since(2);  // the answer from 3 makes room
  EXPECT_EQ(answers.Since(0), from_zero);
  // The answer from 3 had gone unused the longest when the one from 2 came in, because the answer
  // from 0 was asked for again in between. It is therefore built anew here, which in turn pushes
  // out another one, so this check has to come last.
  EXPECT_NE(answers.Since(3), from_three);
  // With no room an answer is still given, and built anew each time.
  UpdateAnswers none(*database_, 0);
  // Nothing changes in the database between the two calls, so the handles differ only because
  // neither answer was kept.
  EXPECT_NE(none.Since(0), none.Since(0));
  EXPECT_EQ(Gunzip(none.Since(0)->gzip), Gunzip(from_zero->gzip));
}

TEST(Gzip, ATextComesBackWholeAndDamageIsAnError) {
  std::string text;
  // The numbers repeat every 977 entries, about 3800 bytes, well inside the 32 KiB that deflate
  // looks back, so the text must shrink to less than a quarter.
  for (int i = 0; i < 100000; ++i) text += std::to_string(i % 977) + ",";
  const std::string compressed = Gzip(text);
  EXPECT_LT(compressed.size() * 4, text.size());
  EXPECT_EQ(Gunzip(compressed), text);
  EXPECT_EQ(Gunzip(Gzip("")), "");
  // Half a stream still starts with a valid header and unpacks for a while; it must end in an
  // error and not in a shortened text.
  EXPECT_THROW(Gunzip(compressed.substr(0, compressed.size() / 2)), std::runtime_error);
  EXPECT_THROW(Gunzip("not gzip at all"), std::runtime_error);
}

}  // namespace
}  // namespace quillmar::server
