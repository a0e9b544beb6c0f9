#include "server/score_stats.h"

#include <algorithm>
#include <array>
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
      if (step * decade * kBuckets >= reach) return step * decade;
    }
  }
  return kMaxWidth;
}

std::string HistogramText(std::span<const int> results) {
  const int width = BucketWidth(results);
  std::array<long, kBuckets> counts{};
  for (int result : results) {
    if (result < 1) continue;
    const int bucket = (result - 1) / width;
    if (bucket < kBuckets) ++counts[static_cast<size_t>(bucket)];
  }
  const long largest = *std::max_element(counts.begin(), counts.end());
  if (largest > kMaxCount) {
    for (long& count : counts) count = (count * kMaxCount + largest - 1) / largest;
  }
  char text[4 + 2 * kBuckets + 1];
  std::snprintf(text, 5, "%04d", width);
  for (int i = 0; i < kBuckets; ++i) {
    std::snprintf(text + 4 + 2 * i, 3, "%02ld", counts[static_cast<size_t>(i)]);
  }
  return std::string(text, sizeof text - 1);
}

std::string ScoreStatsText(std::span<const int> cycles, std::span<const int> blocks) {
  return HistogramText(cycles) + HistogramText(blocks);
}

}  // namespace quillmar::server
