/*
 * Condenses results into fixed-width digit texts by two routes that meet in FormatHistogram.
 * HistogramText works from the whole list of results, while ResultCounts keeps running counts at
 * each candidate width and picks a width when Text is called. Both pick it by the nearest-rank
 * 90th percentile, so a change to one route must be made in the other.
 */
#include "server/score_stats.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <vector>

namespace quillmar::server {
namespace {

constexpr int kBuckets = 10;
constexpr int kMaxWidth = 9999;
constexpr int kMaxCount = 99;

// The nearest-rank 90th percentile.
int Percentile90(std::span<const int> results) {
  std::vector<int> sorted(results.begin(), results.end());
  std::sort(sorted.begin(), sorted.end());
  const size_t rank = (sorted.size() * 9 + 9) / 10;  // ceil(0.9 n), at least 1
  return sorted[rank - 1];
}

}  // namespace

int BucketWidth(std::span<const int> results) {
  if (results.empty()) return 1;
  const int reach = Percentile90(results);
  for (int decade = 1; decade <= 1000; decade *= 10) {
    for (int step : {1, 2, 5}) {
      // A percentile of 37 passes over widths 1 and 2, which reach 10 and 20, and takes 5, which
      // reaches 50.
      if (step * decade * kBuckets >= reach) return step * decade;
    }
  }
  return kMaxWidth;
}

namespace {

// The 24 characters of a histogram of the given width and counts.
std::string FormatHistogram(int width, std::array<long, kBuckets> counts) {
  const long largest = *std::max_element(counts.begin(), counts.end());
  if (largest > kMaxCount) {
    // Rounds up: beside a largest of 1000, a count of 1 becomes (99 + 999) / 1000 = 1, and the
    // largest becomes exactly 99.
    for (long& count : counts) count = (count * kMaxCount + largest - 1) / largest;
  }
  char text[4 + 2 * kBuckets + 1];
  std::snprintf(text, 5, "%04d", width);
  for (int i = 0; i < kBuckets; ++i) {
    std::snprintf(text + 4 + 2 * i, 3, "%02ld", counts[static_cast<size_t>(i)]);
  }
  return std::string(text, sizeof text - 1);
}

}  // namespace

std::string HistogramText(std::span<const int> results) {
  const int width = BucketWidth(results);
  std::array<long, kBuckets> counts{};
  for (int result : results) {
    if (result < 1) continue;
    const int bucket = (result - 1) / width;
    if (bucket < kBuckets) ++counts[static_cast<size_t>(bucket)];
  }
  return FormatHistogram(width, counts);
}

void ResultCounts::Add(int result, int delta) {
  if (result < 1) return;
  // The total includes results beyond the last bucket, so they still weigh on the percentile in
  // Text.
  total_ += delta;
  for (size_t w = 0; w < kWidths.size(); ++w) {
    const int bucket = (result - 1) / kWidths[w];
    if (bucket < kBuckets) buckets_[w][static_cast<size_t>(bucket)] += delta;
  }
}

std::string ResultCounts::Text() const {
  // The width whose ten buckets hold the nearest-rank 90th percentile.
  const long rank = (total_ * 9 + 9) / 10;
  // The widest width is the fallback, taken when no narrower one holds enough results. With
  // nothing counted the rank is 0, so width 1 is chosen, as in BucketWidth.
  size_t chosen = kWidths.size() - 1;
  for (size_t w = 0; w + 1 < kWidths.size(); ++w) {
    long within = 0;
    for (long count : buckets_[w]) within += count;
    if (within >= rank) {
      chosen = w;
      break;
    }
  }
  return FormatHistogram(kWidths[chosen], buckets_[chosen]);
}

// Writes the total, then ten counts per width in the order of kWidths. Parse expects exactly that
// many numbers, so adding or removing a width makes it reject texts stored before.
std::string ResultCounts::Serialize() const {
  std::string text = std::to_string(total_);
  for (const auto& counts : buckets_) {
    for (long count : counts) text += " " + std::to_string(count);
  }
  return text;
}

std::optional<ResultCounts> ResultCounts::Parse(std::string_view text) {
  ResultCounts counts;
  const char* at = text.data();
  const char* end = text.data() + text.size();
  const auto next = [&](long& out) {
    while (at < end && *at == ' ') ++at;
    const auto [stopped, error] = std::from_chars(at, end, out);
    at = stopped;
    return error == std::errc() && out >= 0;
  };
  if (!next(counts.total_)) return std::nullopt;
  for (auto& row : counts.buckets_) {
    for (long& count : row) {
      if (!next(count)) return std::nullopt;
    }
  }
  if (at != end) return std::nullopt;
  return counts;
}

std::string ScoreStatsText(std::span<const int> cycles, std::span<const int> blocks) {
  return HistogramText(cycles) + HistogramText(blocks);
}

}  // namespace quillmar::server
