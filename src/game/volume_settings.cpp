/*
 * Ties three rows of panel buttons to the volume settings in the local settings file. A refresh
 * colours the buttons from the stored values and gives each a click handler for its own table
 * entry. A click stores that entry, applies it where the row has an apply function, saves, and
 * queues another refresh, so the colours follow the stored value.
 */
#include "game/volume_settings.h"

#include <cmath>
#include <string>

#include "engine/ui/button.h"
#include "game/panel_nodes.h"
#include "game/scene_loader.h"
#include "levels/level.h"

namespace quillmar {

// In VOLUMES, 0.3 gives index 1: 0.25 is 0.05 away, 0.5 is 0.2 away.
int VolumeSettings::Nearest(std::span<const float> table, float value) {
  int best = 0;
  for (int i = 1; i < static_cast<int>(table.size()); ++i) {
    if (std::abs(table[static_cast<size_t>(i)] - value) < std::abs(table[static_cast<size_t>(best)] - value)) best = i;
  }
  return best;
}

Color VolumeSettings::ButtonColor(int j, int s, int last) {
  if (j == 0 && s == 0) return {1, 0, 0, 0.06f};
  if (j == last && s == last) return {1, 0, 0, 0.5f};
  if (j > s) return {0.26f, 0.26f, 0.26f, 1};
  return {1, 0, 0, 0.33f};
}

void VolumeSettings::Refresh() {
  struct Row {
    const char* name;
    float LocalSettings::*setting;
    std::span<const float> table;
    void (*apply)();
  };
  const Row rows[] = {
      {"Effects", &LocalSettings::effects_volume, VOLUMES, nullptr},
      {"Music", &LocalSettings::music_volume, VOLUMES, &SceneLoader::ChangedMusicVolume},
      {"Passthrough", &LocalSettings::passthrough_volume, PASSTHROUGH_VOLUMES, &SceneLoader::ChangedPassthroughLevel},
  };
  for (const Row& row : rows) {
    SceneNode& buttons = PanelNode(node(), row.name);
    const int last = static_cast<int>(row.table.size()) - 1;
    const int s = Nearest(row.table, Level::GetLocalFile().*row.setting);
    int j = 0;
    for (ui::Button* button : buttons.GetComponentsInChildren<ui::Button>(/*include_inactive=*/true)) {
      if (j > last) break;
      button->colors.normal_color = ButtonColor(j, s, last);
      button->RefreshLook(/*instant=*/true);
      // Without this, handlers would pile up with each refresh and one click would save several
      // times.
      button->on_click.RemoveAll();
      const float value = row.table[static_cast<size_t>(j)];
      button->on_click.Add([self = Ref<VolumeSettings>(this), setting = row.setting, apply = row.apply, value] {
        LocalSettings& local = Level::GetLocalFile();
        local.*setting = value;
        if (apply != nullptr) apply();
        Level::SaveLocalFile(local);
        // Refresh clears the on_click that is running this handler, so it is queued; the component
        // may be gone by then.
        SceneLoader::OneShotEvent([self] {
          if (self) self->Refresh();
        });
      });
      ++j;
    }
  }
}

}  // namespace quillmar
