/*
 * Shows one group of a level's score statistics as ten bars, with a marker at the player's own
 * result. UpdateStats sets the bars and the marker's turn and sideways place, once per call.
 * Update runs each frame and writes only the marker's height, so the two never write the same
 * coordinate.
 */
#include "game/panel_stats.h"

#include <cmath>
#include <string>

#include "engine/engine.h"
#include "engine/ui/rect_transform.h"
#include "game/panel_nodes.h"
#include "levels/store.h"

namespace quillmar {
namespace {

SceneNode& Bar(SceneNode& stats, int i) {
  const auto& bars = stats.children();
  if (static_cast<size_t>(i) >= bars.size()) throw PanelDataError(stats.PathName() + " has fewer than ten bars");
  return *bars[static_cast<size_t>(i)];
}

}  // namespace

void PanelStats::UpdateStats(const LevelFile& level, int index, int local_result) {
  SceneNode& number_right = PanelNode(node(), "Number Right");
  SceneNode& stats = PanelNode(node(), "Stats");
  const std::optional<ScoreHistogram> histogram = ParseScoreStats(level.score_stats, index);
  if (!histogram) {
    SetLabelText(number_right, "(no data)");
    for (int i = 0; i < kBars; ++i) Bar(stats, i).SetActive(false);
    if (marker != nullptr) marker->SetActive(false);
    // Back to -1, so that marker_bucket() does not go on reporting a bucket from an earlier level.
    marker_bucket_ = -1;
    return;
  }
  // The number is the upper end of the scale: a bucket width of 20 gives 200.
  SetLabelText(number_right, std::to_string(histogram->bucket_width * kBars));
  for (int i = 0; i < kBars; ++i) {
    SceneNode& bar = Bar(stats, i);
    const int count = histogram->counts[static_cast<size_t>(i)];
    bar.SetActive(count > 0);
    if (auto* rect = bar.GetComponent<ui::RectTransform>(); rect != nullptr && count > 0) {
      // One unit more than the count, so a bucket with a single result is 2 units high. Empty
      // buckets are hidden above instead.
      rect->size_delta.y = static_cast<float>(count + 1);
    }
  }
  // Stored before the marker is checked, so marker_bucket() is right for a panel without one.
  marker_bucket_ = histogram->BucketOf(local_result);
  if (marker == nullptr) return;
  marker->SetActive(true);
  auto* marker_rect = marker->GetComponent<ui::RectTransform>();
  if (marker_bucket_ >= 0 && marker_bucket_ < kBars) {
    // Pointing down at the player's bar.
    marker->set_local_rotation(EulerDegrees(Vec3(0, 0, 180)));
    const auto* bar_rect = Bar(stats, marker_bucket_).GetComponent<ui::RectTransform>();
    if (marker_rect != nullptr && bar_rect != nullptr) marker_rect->anchored_position.x = bar_rect->anchored_position.x;
  } else {
    // Beyond the last bar: pointing sideways at the bars, from their right.
    marker->set_local_rotation(EulerDegrees(Vec3(0, 0, -90)));
    const auto* stats_rect = stats.GetComponent<ui::RectTransform>();
    if (marker_rect != nullptr && stats_rect != nullptr) marker_rect->anchored_position.x = stats_rect->size_delta.x * 0.5f;
  }
}

void PanelStats::Update() {
  if (marker == nullptr) return;
  if (auto* rect = marker->GetComponent<ui::RectTransform>()) {
    // With these constants the height swings between 26 and 34, once in about 1.26 seconds (2 pi /
    // 5).
    rect->anchored_position.y = kMarkerHeight + kBobHeight * static_cast<float>(std::sin(kBobSpeed * engine().clock().time()));
  }
}

}  // namespace quillmar
