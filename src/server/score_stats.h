#pragma once

#include <span>
#include <string>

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

}  // namespace quillmar::server
