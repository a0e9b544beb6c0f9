/*
 * Lights the chosen button in each comfort row and wires the buttons to ComfortSettings. Refresh
 * reads the settings, colours the buttons and replaces their handlers; a press stores its choice
 * and queues another Refresh, so the look follows the stored settings.
 */
#include "game/comfort_rows.h"

#include <cmath>
#include <cstdio>
#include <span>
#include <string>

#include "engine/ui/button.h"
#include "game/comfort_settings.h"
#include "game/panel_nodes.h"
#include "game/scene_loader.h"
#include "game/volume_settings.h"

namespace quillmar {
namespace {

// The step of the seated height that is lit: -1 when the offset stands
// between the steps.
int SeatedStep() {
  // The nearest step counts as chosen only within the tolerance, so an offset set elsewhere is not
  // shown as a step it does not equal.
  const float offset = ComfortSettings::SeatedHeightOffset();
  const int nearest = VolumeSettings::Nearest(ComfortRows::SEATED_HEIGHTS, offset);
  const float step = ComfortRows::SEATED_HEIGHTS[static_cast<size_t>(nearest)];
  return std::abs(step - offset) <= ComfortRows::kSeatedStepTolerance ? nearest : -1;
}

// The sign is printed for positive values too: 0.1 gives "+0.10 m".
std::string Metres(float offset) {
  char text[32];
  std::snprintf(text, sizeof text, "%+.2f m", static_cast<double>(offset));
  return text;
}

}  // namespace

Color ComfortRows::ChoiceColor(bool chosen) {
  return chosen ? Color(1, 0, 0, 0.5f) : Color(0.26f, 0.26f, 0.26f, 1);
}

void ComfortRows::Refresh() {
  // `chosen` is a button's position in its row, and -1 lights none. The buttons must stand in the
  // order of the values, and the height row may not have more of them than SEATED_HEIGHTS.
  struct Row {
    const char* name;
    int chosen;
    void (*choose)(size_t j);
  };
  const Row rows[] = {
      {"Left-handed", ComfortSettings::LeftHanded() ? 1 : 0, [](size_t j) { ComfortSettings::SetLeftHanded(j == 1); }},
      {"Seated height", SeatedStep(),
       [](size_t j) { ComfortSettings::SetSeatedHeightOffset(SEATED_HEIGHTS[j]); }},
      {"Pointer smoothing", static_cast<int>(ComfortSettings::GetPointerSmoothing()),
       [](size_t j) { ComfortSettings::SetPointerSmoothing(static_cast<PointerSmoothing>(j)); }},
      {"Large text", ComfortSettings::LargeText() ? 1 : 0, [](size_t j) { ComfortSettings::SetLargeText(j == 1); }},
  };
  for (const Row& row : rows) {
    size_t j = 0;
    for (ui::Button* button : PanelNode(node(), row.name).GetComponentsInChildren<ui::Button>(/*include_inactive=*/true)) {
      button->colors.normal_color = ChoiceColor(static_cast<int>(j) == row.chosen);
      button->RefreshLook(/*instant=*/true);
      // Without this each Refresh would add one more handler to every button.
      button->on_click.RemoveAll();
      button->on_click.Add([self = Ref<ComfortRows>(this), choose = row.choose, j] {
        choose(j);
        // Queued, because a direct Refresh would remove this handler while it is running. The
        // panel may be gone by then, hence the check of `self`.
        SceneLoader::OneShotEvent([self] {
          if (self) self->Refresh();
        });
      });
      ++j;
    }
  }
  SetLabelText(PanelNode(node(), "Seated height Value"), Metres(ComfortSettings::SeatedHeightOffset()));
}

}  // namespace quillmar
