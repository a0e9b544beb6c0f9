#pragma once

// The player's comfort settings: kept in the local settings file
// ("Local.jsl"), applied at once when changed and at every scene's start.
// One function per setting, for the settings panel; each change is saved
// and written to the events log ("setting_changed").
//
// - Left-handed: the tools' entries of every tool box stand as a mirror
//   image, for the left hand (commands keep their reading order), and the
//   left hand is the pointing hand: the hand the game acts with for the
//   player (the play command of `--run`).
// - Seated height: metres the factory and every panel stand higher in the
//   room (negative: lower). The rig of the head and hands is moved down by
//   as much, so the whole scene rises around a seated player and nothing
//   placed in the world has to know. Also set by holding one grip still for
//   two seconds where a grip moves nothing (see SeatedHeightGesture): the
//   factory's centre will stand at that hand's height.
// - Pointer smoothing: off, low or high: the pose the laser and the tools
//   read goes through a speed-adaptive filter (game/pointer_smoothing.h).
// - Large text: every label of every panel drawn kLargeTextScale times its
//   size.

#include <span>
#include <string>

#include "game/pointer_smoothing.h"

namespace quillmar {

class Controller;

class ComfortSettings {
 public:
  static constexpr float kMinSeatedHeightOffset = -0.8f;  // metres
  static constexpr float kMaxSeatedHeightOffset = 1.2f;
  static constexpr float kLargeTextScale = 1.3f;

  static bool LeftHanded();
  static void SetLeftHanded(bool left_handed);

  // Clamped to [kMinSeatedHeightOffset, kMaxSeatedHeightOffset].
  static float SeatedHeightOffset();
  static void SetSeatedHeightOffset(float metres);
  // The offset that brings the factory's centre, as a level opens, to the
  // height of `controller` in the room.
  static float SeatedHeightOffsetForHand(const Controller& controller);

  static PointerSmoothing GetPointerSmoothing();
  static void SetPointerSmoothing(PointerSmoothing level);

  static bool LargeText();
  static void SetLargeText(bool large);

  // The index of the pointing hand's controller: 1 (right), 0 when
  // left-handed.
  static int PointingHandIndex();

  // Applies every setting of the local file (at each scene's start; the
  // head and hands must exist).
  static void ApplyAll();
  // Forgets what was applied: no filter, no mirror, no offset, normal text.
  static void ResetForTests();
};

}  // namespace quillmar
