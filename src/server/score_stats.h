#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quillmar::server {

// The limits of a result the game reports (it sends nothing beyond them).
inline constexpr int kMaxReportedCycles = 999999;
inline constexpr int kMaxReportedBlocks = 99999;

// The width of the ten buckets for a set of results: the smallest of 1, 2,
// 5, 10, 20, 50, ... (at most 9999, the widest that fits the field) whose ten
// buckets reach the 90th percentile. Nine results in ten are then on the
// bars, a few outliers do not squash the rest into the first bucket, and the
// chart's right end (ten widths) is a round number.
int BucketWidth(std::span<const int> results);

// The 24 characters of one histogram: the bucket width in 4 digits, then the
// ten bucket counts in 2 digits each (bucket i holds i*w+1 to (i+1)*w).
// Results beyond the last bucket are not drawn. When a bucket holds more
// than 99, all counts are scaled so the largest is 99 (the chart shows
// proportions; a non-empty bucket never scales to 0).
std::string HistogramText(std::span<const int> results);

// A level's statistics: the cycles histogram, then the block counts one;
// 48 digits, no blanks (the store update cuts its scores text at blanks).
std::string ScoreStatsText(std::span<const int> cycles, std::span<const int> blocks);

// The counts one histogram is made from, kept up to date one result at a
// time, so that a report costs the same at ten results or a million: for
// each bucket width the chart may take, the ten bucket counts at that
// width. The results within ten widths are the sum of its buckets, which
// is all BucketWidth needs to find the 90th percentile's width.
class ResultCounts {
 public:
  static constexpr std::array<int, 13> kWidths = {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 9999};
  static constexpr int kBuckets = 10;

  // One result (1 or more) more (delta 1) or less (delta -1).
  void Add(int result, int delta);
  // The same 24 characters as HistogramText of the results counted.
  std::string Text() const;

  // A compact text of the counts for storage, and back (none when damaged).
  std::string Serialize() const;
  static std::optional<ResultCounts> Parse(std::string_view text);

 private:
  long total_ = 0;
  std::array<std::array<long, kBuckets>, kWidths.size()> buckets_{};
};

}  // namespace quillmar::server
