/*
 * Keeps the player's comfort choices in the local settings file and carries them into the running
 * game. A setter writes the value to the file in memory, saves and logs it, then hands it to the
 * matching Apply function, which changes the tools, the camera rig, the pose filter or the labels.
 * ApplyAll calls the same Apply functions with the stored values, so a new scene gets them without
 * another save or log entry.
 */
#include "game/comfort_settings.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "engine/event_log.h"
#include "engine/ui/label.h"
#include "game/scene_setup.h"
#include "levels/level.h"
#include "ombrellui/controller.h"
#include "ombrellui/dialog.h"
#include "ombrellui/ombrell.h"
#include "tools/tool_selection_ui.h"

namespace quillmar {
namespace {

// The filters in use; none while smoothing is off.
std::shared_ptr<PointerSmoothingFilters>& Filters() {
  static std::shared_ptr<PointerSmoothingFilters> filters;
  return filters;
}

// A NaN would pass through std::clamp unchanged, since its comparisons are false, so a value that
// isn't finite becomes 0 first. Others are held to the range: 2.0 gives 1.2 and -1.0 gives -0.8.
float ClampedOffset(float metres) {
  if (!std::isfinite(metres)) return 0;
  return std::clamp(metres, ComfortSettings::kMinSeatedHeightOffset, ComfortSettings::kMaxSeatedHeightOffset);
}

SceneNode* Rig() { return Ombrell::has_engine() ? Ombrell::GetCameraRigTransform() : nullptr; }

// Saves the local file with the change and tells the events log.
void Saved(const char* name, const Json& value) {
  Level::SaveLocalFile(Level::GetLocalFile());
  EventLog::Write("setting_changed", {{"name", name}, {"value", value}});
}

void ApplyLeftHanded(bool left_handed) { ToolSelectionUI::SetToolsMirrored(left_handed); }

void ApplySeatedHeightOffset(float metres) {
  if (SceneNode* rig = Rig()) {
    const Vec3 at = rig->position();
    // Set, not added, so applying twice moves nothing further: an offset of 0.4 puts the rig at y
    // = -0.4 whatever it was before.
    rig->set_position(Vec3(at.x, -ClampedOffset(metres), at.z));
  }
}

void ApplyPointerSmoothing(PointerSmoothing level) {
  std::shared_ptr<PointerSmoothingFilters>& filters = Filters();
  // The same level keeps the running filters instead of replacing them in mid-motion.
  if (filters && filters->level() == level) return;
  if (level == PointerSmoothing::Off) {
    filters.reset();
    Controller::pose_filter() = nullptr;
    return;
  }
  filters = std::make_shared<PointerSmoothingFilters>(level);
  // The hook holds its own share of the filters, so they live as long as it does, even once the
  // slot has been given new ones.
  Controller::pose_filter() = [in_use = filters](const Controller& controller, Vec3& position, Quat& rotation,
                                                 float seconds, bool restart) {
    in_use->Filter(controller.index(), position, rotation, seconds, restart);
  };
}

void ApplyLargeText(bool large) {
  const float scale = large ? ComfortSettings::kLargeTextScale : 1.0f;
  // An unchanged scale returns here, which spares the panels a redraw.
  if (ui::Label::TextScale() == scale) return;
  ui::Label::SetTextScale(scale);
  // Panels drawn into images on request are drawn again; the others are
  // drawn every frame anyway.
  if (!Ombrell::has_engine()) return;
  for (Dialog* dialog : Ombrell::engine().FindComponentsOfType<Dialog>()) dialog->ScheduleRendering();
}

}  // namespace

bool ComfortSettings::LeftHanded() { return Level::GetLocalFile().left_handed; }

void ComfortSettings::SetLeftHanded(bool left_handed) {
  Level::GetLocalFile().left_handed = left_handed;
  Saved("left_handed", left_handed);
  ApplyLeftHanded(left_handed);
}

float ComfortSettings::SeatedHeightOffset() { return ClampedOffset(Level::GetLocalFile().seated_height_offset); }

void ComfortSettings::SetSeatedHeightOffset(float metres) {
  const float offset = ClampedOffset(metres);
  Level::GetLocalFile().seated_height_offset = offset;
  Saved("seated_height_offset", offset);
  ApplySeatedHeightOffset(offset);
}

float ComfortSettings::SeatedHeightOffsetForHand(const Controller& controller) {
  const SceneNode* rig = Rig();
  // The rig's height is taken off first, or the offset now in force would be counted again. With
  // the rig at -0.2, a hand at 0.9 in the world is 1.1 high in the room.
  const float height_in_room = controller.position().y - (rig != nullptr ? rig->position().y : 0.0f);
  return ClampedOffset(height_in_room - SceneSetup::kCentreHeight);
}

PointerSmoothing ComfortSettings::GetPointerSmoothing() {
  return PointerSmoothingNamed(Level::GetLocalFile().pointer_smoothing);
}

void ComfortSettings::SetPointerSmoothing(PointerSmoothing level) {
  const std::string name(PointerSmoothingName(level));
  Level::GetLocalFile().pointer_smoothing = name;
  Saved("pointer_smoothing", name);
  ApplyPointerSmoothing(level);
}

bool ComfortSettings::LargeText() { return Level::GetLocalFile().large_text; }

void ComfortSettings::SetLargeText(bool large) {
  Level::GetLocalFile().large_text = large;
  Saved("large_text", large);
  ApplyLargeText(large);
}

int ComfortSettings::PointingHandIndex() { return LeftHanded() ? 0 : 1; }

void ComfortSettings::ApplyAll() {
  ApplyLeftHanded(LeftHanded());
  ApplySeatedHeightOffset(SeatedHeightOffset());
  ApplyPointerSmoothing(GetPointerSmoothing());
  ApplyLargeText(LargeText());
}

void ComfortSettings::ResetForTests() {
  ToolSelectionUI::SetToolsMirrored(false);
  Filters().reset();
  // The hook shares ownership, so emptying the slot alone would leave the old filters at work.
  Controller::pose_filter() = nullptr;
  ui::Label::SetTextScale(1.0f);
}

}  // namespace quillmar
