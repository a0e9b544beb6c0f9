/*
 * These tests pin the 24-digit histogram text by which results are reported: four digits of bucket
 * width, then ten counts of two digits each. They work upwards from the width chosen for a set of
 * results, through the text of one histogram, to the 48-digit pair for cycles and blocks. The last
 * test keeps counts report by report and demands the same text as a histogram made from the whole
 * list. Read() turns a text back into numbers for the tests that check single buckets.
 */
#include <gtest/gtest.h>

#include <random>

#include <vector>

#include "server/score_stats.h"

namespace quillmar::server {
namespace {

// Reads one 24-character histogram back the way the game reads it.
struct ReadHistogram {
  int width = 0;
  std::vector<int> counts;
};
// std::stoi reads base ten here, so leading zeros do no harm: "0005" gives 5 and "08" gives 8. A
// text that ends too early makes substr or stoi throw, which fails the test.
ReadHistogram Read(const std::string& text) {
  ReadHistogram read{std::stoi(text.substr(0, 4)), {}};
  // Count i starts at character 4 + 2i, so the last one, for i = 9, takes characters 22 and 23.
  for (int i = 0; i < 10; ++i) read.counts.push_back(std::stoi(text.substr(4 + 2 * static_cast<size_t>(i), 2)));
  return read;
}

TEST(BucketWidth, TenBucketsReachTheNinetiethPercentileWithARoundWidth) {
  struct Case {
    std::vector<int> results;
    int width;
  };
  // The widths step through round numbers, and ten buckets must reach the percentile: for {11}
  // width 1 ends at 10, so 2 is taken; for {101} width 10 ends at 100, so 20 is taken. The width
  // has four digits in the text, hence the ceiling of 9999 even where ten such buckets end at
  // 99990, far short of 999999.
  const std::vector<Case> cases = {
      {{}, 1},
      {{1}, 1},
      {{10}, 1},
      {{11}, 2},
      {{12, 15, 20}, 2},
      {{21}, 5},
      {{95}, 10},
      {{101}, 20},
      // One outlier in ten does not widen the buckets of the other nine.
      {{3, 4, 5, 6, 7, 8, 8, 9, 9, 5000}, 1},
      {{40, 45, 50, 52, 60, 61, 70, 75, 80, 90000}, 10},
      {{999999}, 9999},
      {{50000, 60000}, 9999},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BucketWidth(c.results), c.width) << ::testing::PrintToString(c.results);
  }
}

TEST(HistogramText, CountsEachResultInItsBucket) {
  // Width 5: bucket i holds 5i+1 to 5i+5.
  const std::vector<int> results = {1, 5, 6, 10, 11, 30, 46, 50};
  const ReadHistogram read = Read(HistogramText(results));
  EXPECT_EQ(read.width, 5);
  // Result 5 is still in bucket 0 and 6 opens bucket 1, so (result - 1) / 5 gives the index: 30
  // lands in bucket 5, and 46 and 50 both land in bucket 9.
  EXPECT_EQ(read.counts, (std::vector<int>{2, 2, 1, 0, 0, 1, 0, 0, 0, 2}));
  EXPECT_EQ(HistogramText(results), "000502020100000100000002");
}

TEST(HistogramText, ResultsBeyondTheLastBucketAreLeftOut) {
  const std::vector<int> results = {1, 2, 3, 4, 5, 6, 7, 8, 9, 1000};
  const ReadHistogram read = Read(HistogramText(results));
  EXPECT_EQ(read.width, 1);
  // The nine small results set width 1, so the buckets end at 10. The 1000 is dropped and not
  // added to the last bucket, which stays 0.
  EXPECT_EQ(read.counts, (std::vector<int>{1, 1, 1, 1, 1, 1, 1, 1, 1, 0}));
}

TEST(HistogramText, LargeCountsAreScaledToTwoDigitsKeepingSmallBucketsVisible) {
  std::vector<int> results(1000, 3);
  results.push_back(7);
  const ReadHistogram read = Read(HistogramText(results));
  // The fullest bucket, with 1000 results, becomes 99, the largest count two digits can hold. In
  // proportion the single 7 would be about 0.1 and vanish, so a bucket with results shows at least
  // 1, while an empty one stays 0.
  EXPECT_EQ(read.counts[2], 99);
  EXPECT_EQ(read.counts[6], 1);
  EXPECT_EQ(read.counts[0], 0);
}

TEST(ScoreStatsText, IsTwoHistogramsOfDigitsOnly) {
  const std::vector<int> cycles = {120, 95, 300};
  const std::vector<int> blocks = {40, 60, 12};
  const std::string text = ScoreStatsText(cycles, blocks);
  ASSERT_EQ(text.size(), 48u);
  EXPECT_EQ(text.find_first_not_of("0123456789"), std::string::npos);
  EXPECT_EQ(text.substr(0, 24), HistogramText(cycles));
  EXPECT_EQ(text.substr(24), HistogramText(blocks));
  // With no results a histogram still has its full length: width 0001 and ten zero counts, so the
  // second half starts at character 24 here too.
  EXPECT_EQ(ScoreStatsText({}, {}), "000100000000000000000000000100000000000000000000");
}

TEST(ResultCounts, KeptReportByReportTheyGiveTheHistogramOfTheResults) {
  // Results added, and improved (one out, a smaller one in), as reports do,
  // over sets whose 90th percentile lands on every width.
  std::mt19937 random(7);
  for (const int spread : {5, 40, 300, 2500, 30000, 200000, 999999}) {
    for (const int size : {1, 9, 10, 11, 250}) {
      std::vector<int> results;
      ResultCounts counts;
      for (int i = 0; i < size; ++i) {
        const int result = std::uniform_int_distribution<int>(1, spread)(random);
        results.push_back(result);
        counts.Add(result, 1);
      }
      for (int i = 0; i < size / 2; ++i) {
        int& improved = results[static_cast<size_t>(i)];
        // The old value must be taken out before the next line overwrites it, since improved is a
        // reference into results.
        counts.Add(improved, -1);
        // Results start at 1, so the division is held there: 2 / 3 would give 0, which belongs to
        // no bucket.
        improved = std::max(1, improved / 3);
        counts.Add(improved, 1);
      }
      EXPECT_EQ(counts.Text(), HistogramText(results)) << spread << " " << size;
      const std::optional<ResultCounts> stored = ResultCounts::Parse(counts.Serialize());
      ASSERT_TRUE(stored);
      EXPECT_EQ(stored->Text(), counts.Text());
    }
  }
  EXPECT_EQ(ResultCounts().Text(), HistogramText({}));
  // Parse must refuse a text that is too short and one that is not numeric, and also a whole one
  // with a number left over at its end.
  const std::vector<std::string> damaged_texts = {"", "1 2", "x", ResultCounts().Serialize() + " 5"};
  for (const std::string& damaged : damaged_texts) {
    EXPECT_FALSE(ResultCounts::Parse(damaged)) << damaged;
  }
}

}  // namespace
}  // namespace quillmar::server
