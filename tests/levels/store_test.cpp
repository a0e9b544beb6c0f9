/*
 * Follows levels from a server update to the list a player sees. The merge tests apply changed
 * levels, removals and score texts to a small store in memory, and others parse score histograms
 * and sort categories and levels. The loading tests then use a data directory on disk: a store
 * file is preferred, the built-in levels stand in for it, and an empty store comes last.
 * StoreClient keeps its store and current category between calls, so its test depends on the order
 * of its steps.
 */
#include <gtest/gtest.h>

#include "levels/json_io.h"
#include "levels/levels_fixture.h"
#include "levels/store.h"

namespace quillmar {
namespace {

using testing::LevelsTest;
using testing::MakeLevel;

// Keeps the list order, so comparing the result checks positions as well as membership.
std::vector<std::string> Codenames(const LevelList& levels) {
  std::vector<std::string> codenames;
  for (const auto& level : levels) codenames.push_back(level->codename);
  return codenames;
}

// Revision 5 by default, lower than the revisions the updates below carry, so a merged revision
// can be told from the old one.
LevelStore StoreOf(std::vector<std::string> codenames, int revision = 5) {
  LevelStore store{LevelFile::VERSION, revision, {}};
  for (const auto& codename : codenames) store.levels.push_back(MakeLevel(codename));
  return store;
}

// An update has no separate list of removals. A level built with these two zeros stands for one,
// and merging it drops the stored level of the same codename.
std::shared_ptr<LevelFile> Removal(const std::string& codename) { return MakeLevel(codename, "Workshop", 0, 0); }

TEST(StoreMerge, ChangedLevelsMoveToTheEndAndRemovedOnesGo) {
  // Mods are applied in order: a changed level leaves its old place and is appended. For B, E, B
  // the store A, B, C becomes A, C, B, then A, C, B, E, and finally A, C, E, B.
  const struct {
    const char* name;
    std::vector<std::shared_ptr<LevelFile>> mods;
    std::vector<std::string> expected;
  } cases[] = {
      {"changed B, removal of unknown D", {MakeLevel("B"), Removal("D")}, {"A", "C", "B"}},
      {"changed B, removed C", {MakeLevel("B"), Removal("C")}, {"A", "B"}},
      {"new E, then removed again", {MakeLevel("E"), Removal("E")}, {"A", "B", "C"}},
      {"B changed twice", {MakeLevel("B"), MakeLevel("E"), MakeLevel("B")}, {"A", "C", "E", "B"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const LevelStore store = StoreOf({"A", "B", "C"});
    const LevelStore merged = MergeStoreUpdate(store, StoreUpdate{9, c.mods, ""});
    EXPECT_EQ(Codenames(merged.levels), c.expected);
    EXPECT_EQ(merged.latest_revision, 9);
    EXPECT_EQ(merged.version, "1.2.0q");
  }
  // The changed copy is the one kept.
  auto changed = MakeLevel("B");
  // A different title tells the new copy from the stored one, which has the same codename.
  changed->title = "B'";
  const LevelStore merged = MergeStoreUpdate(StoreOf({"A", "B", "C"}), StoreUpdate{9, {changed}, ""});
  EXPECT_EQ(merged.levels.back()->title, "B'");
}

TEST(StoreMerge, TextsFromTheServerArrivePlainAndCut) {
  auto hostile = MakeLevel("D");
  // The literal is split before "31m" because a hex escape takes in all hex digits that follow,
  // and 3 and 1 would become part of it.
  hostile->title = "\x1b[2J\x1b]0;x\x07Ring\xc2\x9b" "31m \xe2\x80\xae" "road" + std::string(100000, 'x');
  hostile->author = "Ada\r\nEve\xe2\x81\xa6";
  hostile->category = "Work\xe2\x80\xa8shop";
  const LevelStore merged = MergeStoreUpdate(StoreOf({"A"}), StoreUpdate{9, {hostile}, ""});
  const LevelFile& level = *merged.levels.back();
  // Control characters go, but the printable rest of each sequence stays. That leaves 19
  // characters before the run of x, so the cut at kMaxShownTextChars keeps that limit minus 19 of
  // them.
  EXPECT_EQ(level.title, "[2J]0;xRing31m road" + std::string(kMaxShownTextChars - 19, 'x'));
  // The line break is removed, not turned into a blank, so the two names join.
  EXPECT_EQ(level.author, "AdaEve");
  EXPECT_EQ(level.category, "Workshop");
  // A right-to-left script is text like any other.
  auto hebrew = MakeLevel("E");
  hebrew->title = "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d";
  EXPECT_EQ(MergeStoreUpdate(StoreOf({}), StoreUpdate{9, {hebrew}, ""}).levels[0]->title, hebrew->title);
}

TEST(StoreMerge, RevisionZeroKeepsTheLevelsAndTheRevision) {
  const LevelStore store = StoreOf({"A", "B"}, 17);
  // Revision 0 makes the merge ignore the whole list of mods: C is not added, A is not removed,
  // and 17 is not lowered to 0.
  const LevelStore merged = MergeStoreUpdate(store, StoreUpdate{0, {MakeLevel("C"), Removal("A")}, ""});
  EXPECT_EQ(Codenames(merged.levels), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(merged.latest_revision, 17);
}

TEST(StoreMerge, ScoresGoToTheLevelsTheyName) {
  const LevelStore store = StoreOf({"C-ABCDEFGHIJK", "C-QQQQQQQQQQQ", "C-UNTOUCHED00"});
  // The store is const, but it holds pointers to its levels, so a level can still be changed
  // through it.
  store.levels[2]->score_stats = "old";
  const LevelStore merged =
      MergeStoreUpdate(store, StoreUpdate{6, {}, "C-ABCDEFGHIJKxyz C-QQQQQQQQQQQ12 C-NOTINSTORE0abc"});
  // Each blank-separated segment is a 13-character codename followed directly by its scores, so
  // "C-QQQQQQQQQQQ12" gives "12". A codename not in the store is passed over, and a level that is
  // not named keeps its old text.
  EXPECT_EQ(merged.levels[0]->score_stats, "xyz");
  EXPECT_EQ(merged.levels[1]->score_stats, "12");
  EXPECT_EQ(merged.levels[2]->score_stats, "old");

  // A removed level gets no scores; a changed one gets them on its new copy.
  const LevelStore second = MergeStoreUpdate(
      StoreOf({"C-ABCDEFGHIJK", "C-QQQQQQQQQQQ"}),
      StoreUpdate{7, {Removal("C-ABCDEFGHIJK"), MakeLevel("C-QQQQQQQQQQQ")}, "C-ABCDEFGHIJKxyz C-QQQQQQQQQQQnew"});
  ASSERT_EQ(second.levels.size(), 1u);
  EXPECT_EQ(second.levels[0]->score_stats, "new");
}

TEST(StoreMerge, AScoresSegmentShorterThanACodenameIsMalformed) {
  // "short" has 5 characters and cannot hold a 13-character codename. The error does not depend on
  // the store, which contains neither name.
  EXPECT_THROW(MergeStoreUpdate(StoreOf({"A"}), StoreUpdate{6, {}, "C-ABCDEFGHIJKxyz short"}), ScoresError);
  // Doubled and trailing blanks cut nothing extra.
  EXPECT_NO_THROW(MergeStoreUpdate(StoreOf({"A"}), StoreUpdate{6, {}, "C-ABCDEFGHIJKxyz  C-QQQQQQQQQQQ1 "}));
}

TEST(StoreMerge, LevelsWithUnsafeCodenamesAreDropped) {
  // Has to exist before the merge in order to catch its messages.
  testing::LogCapture log;
  const LevelStore merged = MergeStoreUpdate(
      StoreOf({"A"}), StoreUpdate{6, {MakeLevel("../../x"), MakeLevel("B"), MakeLevel(std::string(300, 'z'))}, ""});
  // A bad codename costs only its own level: B, between the two refused ones, is still merged, and
  // each refusal logs one error.
  EXPECT_EQ(Codenames(merged.levels), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(log.Messages(LogLevel::Error).size(), 2u);
}

TEST(ScoreStats, FixedWidthFieldsGiveTwoHistograms) {
  //                 width  ten 2-digit counts
  const std::string cycles = "  10" "01020304050607080910";
  const std::string blocks = "   0" " 5xx 7000000000000 1";
  // One histogram takes 4 + 10 * 2 = 24 characters, so the second starts at offset 24 and
  // everything from 48 on is left unread.
  const std::string stats = cycles + blocks + "ignored";
  const auto first = ParseScoreStats(stats, 0);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->bucket_width, 10);
  EXPECT_EQ(first->counts, (std::array<int, 10>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  const auto second = ParseScoreStats(stats, 1);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->bucket_width, 1);  // 0 counts as 1
  EXPECT_EQ(second->counts, (std::array<int, 10>{5, 0, 7, 0, 0, 0, 0, 0, 0, 1}));  // "xx" counts as 0

  // A width that is no number, or is negative, falls back to 1 like the zero above, so the width
  // can be used as a divisor.
  EXPECT_EQ(ParseScoreStats("  ab" + cycles.substr(4), 0)->bucket_width, 1);
  EXPECT_EQ(ParseScoreStats("  -3" + cycles.substr(4), 0)->bucket_width, 1);
  // 23 characters are one short of a histogram, and cycles alone has no second one. Both give no
  // result instead of a partly filled one.
  EXPECT_FALSE(ParseScoreStats(cycles.substr(0, 23), 0));
  EXPECT_FALSE(ParseScoreStats(cycles, 1));

  ScoreHistogram width3;
  width3.bucket_width = 3;
  // A bucket includes its upper bound: with width 3 the tenth one ends at 30. 31 gives 10, one
  // past the end of counts, so the index needs a check before it is used there.
  EXPECT_EQ(width3.BucketOf(30), 9);
  EXPECT_EQ(width3.BucketOf(31), 10);
}

TEST(Categories, SortKeysComeFromTheLastNonZeroCatSort) {
  const LevelList levels = {MakeLevel("1", "A"), MakeLevel("2", "B"), MakeLevel("3", "A"), MakeLevel("4", "C")};
  levels[1]->cat_sort = 2.0f;
  levels[2]->cat_sort = 1.0f;
  // C has no sort key of its own and comes first, then A with 1.0 and B with 2.0. "Custom" is
  // appended after the sorted names, even when there are no levels.
  EXPECT_EQ(SortedCategories(levels), (std::vector<std::string>{"C", "A", "B", "Custom"}));
  EXPECT_EQ(SortedCategories({}), std::vector<std::string>{"Custom"});

  // If the first or the largest key counted, A would now sort by 3.0 and land behind B.
  levels[0]->cat_sort = 3.0f;  // overridden by the later 1.0
  EXPECT_EQ(SortedCategories(levels), (std::vector<std::string>{"C", "A", "B", "Custom"}));
}

TEST(Categories, LevelsSortByTitleSortThenCodename) {
  // X and Z tie on 2 and are listed in the wrong order, so only the codename comparison can put X
  // first.
  LevelList levels = {MakeLevel("Z", "A", 2), MakeLevel("Y", "A", 1), MakeLevel("X", "A", 2), MakeLevel("W", "A", 3)};
  SortLevels(levels);
  EXPECT_EQ(Codenames(levels), (std::vector<std::string>{"Y", "X", "Z", "W"}));
}

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class StoreLoading : public LevelsTest {};

TEST_F(StoreLoading, TheStoreFileElseTheBuiltInLevelsElseAnEmptyStore) {
  const auto store_file = Level::GetLevelsStoreFileName();
  const auto built_in = Level::GetBuiltInLevelsFileName();

  // No store file: the built-in levels shipped in data/.
  auto store = LoadStore(store_file, built_in);
  ASSERT_FALSE(store->levels.empty());
  EXPECT_TRUE(log_.Messages(LogLevel::Error).empty()) << log_.Joined(LogLevel::Error);

  // A store file with levels wins.
  WriteFile(store_file, ToJsonText(StoreOf({"S-STOREDLEVEL"}, 8)));
  store = LoadStore(store_file, built_in);
  EXPECT_EQ(Codenames(store->levels), std::vector<std::string>{"S-STOREDLEVEL"});
  EXPECT_EQ(store->latest_revision, 8);

  // A store file without levels, or a damaged one, falls back.
  for (const char* damaged : {R"({"version": "1.2.0q", "latest_revision": 3, "levels": []})", "{\"levels\": [",
                              R"({"levels": [{"codename": "../x", "blocks": [1, 2, 3, 4]}]})"}) {
    WriteFile(store_file, damaged);
    // The expected count comes from loading the built-in file itself, so the test holds when the
    // shipped levels change. The third text is valid JSON, but its only level is dropped for its
    // codename, which leaves no levels.
    EXPECT_EQ(LoadStore(store_file, built_in)->levels.size(), LoadStore("", built_in)->levels.size()) << damaged;
  }

  // Neither: an empty store and the error.
  store = LoadStore(store_file, DataDir() / "missing.json");
  EXPECT_TRUE(store->levels.empty());
  EXPECT_EQ(store->version, "1.2.0q");
  EXPECT_EQ(store->latest_revision, 0);
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "Resources/BuiltInLevels could not be loaded!"));
}

TEST_F(StoreLoading, EveryBuiltInLevelIsAPlayableModel) {
  const auto read = ReadJsonFile<LevelStore>(Level::GetBuiltInLevelsFileName());
  ASSERT_TRUE(read.value) << read.error;
  EXPECT_EQ(read.value->version, "1.2.0q");
  for (const auto& level : read.value->levels) {
    SCOPED_TRACE(level->codename);
    EXPECT_EQ(level->codename.size(), 13u);  // the score texts key levels by 13 characters
    EXPECT_FALSE(level->IsEmpty());
    EXPECT_FALSE(level->IsCustom());
    Model model;
    // Deserialize throws on blocks it cannot accept, so a broken shipped level fails here under
    // its codename.
    EXPECT_NO_THROW(model.Deserialize(*level));
    EXPECT_FALSE(model.blocks().empty());
  }
}

TEST_F(StoreLoading, CurrentLevelsAreTheSortedLevelsOfTheCurrentCategory) {
  // Must come before LoadStoreOnce, which fills the store that the later calls read.
  EXPECT_TRUE(StoreClient::GetCurrentLevels().empty());  // no store yet
  WriteFile(Level::GetLevelsStoreFileName(),
            ToJsonText(LevelStore{LevelFile::VERSION, 4,
                                  {MakeLevel("B2", "B", 2), MakeLevel("A1", "A", 1), MakeLevel("B1", "B", 1)}}));
  StoreClient::LoadStoreOnce();
  StoreClient::SetCurrentCategory("B");
  // The file lists B2 before B1 and has A1 between them, so the result shows both the filter and
  // the sort by title_sort.
  EXPECT_EQ(Codenames(StoreClient::GetCurrentLevels()), (std::vector<std::string>{"B1", "B2"}));
  EXPECT_TRUE(StoreClient::IsCodeOfNonCustomLevel("A1"));
  EXPECT_FALSE(StoreClient::IsCodeOfNonCustomLevel("C-MINE0000000"));

  StoreClient::SetCurrentCategory("Custom");
  EXPECT_TRUE(StoreClient::GetCurrentLevels().empty());
  LevelFile mine = Level::NewLevel();
  mine.blocks = {-14, 0, 0, 0};
  // Custom levels do not come from the store file: once saved, the level shows up in the list
  // without the store being loaded again.
  ASSERT_TRUE(Level::SaveCustomLevelFromEditor(mine));
  EXPECT_EQ(Codenames(StoreClient::GetCurrentLevels()), std::vector<std::string>{mine.codename});
}

}  // namespace
}  // namespace quillmar
