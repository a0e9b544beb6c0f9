#pragma once

// The small vocabulary shared by controllers, trackers and VR managers.

#include <cstdint>
#include <string_view>

#include "grid/math.h"

namespace quillmar {

// The value is also the bit number in a controller's button masks.
enum class EControllerButton : int {
  Trigger = 0,
  Touchpad = 1,  // on a thumbstick controller: the primary face button
  Grip = 2,
  Menu = 3,      // on a thumbstick controller: the secondary face button
  TouchpadTouched = 4,  // also set whenever Touchpad is pressed
  Stylus = 5,
};

constexpr uint32_t ButtonBit(EControllerButton button) { return 1u << static_cast<int>(button); }

// What a tracker is and which event groups it has handlers for: bits of a
// tracker's `event_sets`.
struct EEventSet {
  static constexpr uint32_t Hover = 1;
  static constexpr uint32_t Trigger = 2;
  static constexpr uint32_t Grip = 4;
  static constexpr uint32_t Menu = 8;
  static constexpr uint32_t TouchpadAction1 = 32;  // press
  static constexpr uint32_t TouchpadAction2 = 64;  // scroll
  static constexpr uint32_t TouchpadAction3 = 128;  // touch and move the controller
  static constexpr uint32_t IsConcurrent = 256;
  static constexpr uint32_t TouchScrollSilent = 512;
};

enum class ControllerModel : int {
  NotReady = 0,
  HTCVive = 1,
  OculusTouch = 2,
  VRInk = 3,
  Knuckles = 4,
  PicoNeo3 = 8,
  NoVRFound = 98,
  Other = 99,
};

std::string_view ControllerModelName(ControllerModel model);

// The raw state of one controller, filled by the VR manager each frame.
struct ControllerState {
  float trigger_variable_pressure = 0;
  bool touchpad_touched = false;
  Vec2 touchpad_or_joystick_position{0, 0};
  bool trigger_pressed = false;
  bool grip_pressed = false;
  bool touchpad_pressed = false;
  bool menu_pressed = false;
  bool stylus_pressed = false;
};

}  // namespace quillmar
