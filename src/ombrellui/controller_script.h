#pragma once

// A script of frames for the scripted VR manager: the head pose and, for
// each hand, whether it is tracked, the pose of its tip and its raw state.
// Written with the builder below or as text, one command a line:
//
//   # comment
//   hold N                          N frames of the current state
//   press left|right BUTTON         trigger, grip, touchpad, menu, stylus
//   release left|right BUTTON
//   trigger left|right VALUE [pressed|released]
//                                   analog trigger; pressed above 0.6 unless said
//   touch left|right X Y            finger on the touchpad at (X, Y)
//   stick left|right X Y            thumbstick at (X, Y), no touch
//   untouch left|right
//   move left|right to X Y Z [over N]    tip position, N frames (default 1)
//   place left|right X Y Z          tip position, no frame
//   head place X Y Z
//   turn left|right to X Y Z        Euler angles in degrees
//   orient left|right W X Y Z       the rotation as a quaternion
//   head to X Y Z [over N]
//   head orient W X Y Z
//   track left|right on|off
//   model left|right NAME           a Controller model name
//
// Commands that change a state emit no frame; `hold` and `move` do.

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "grid/math.h"
#include "ombrellui/controller_types.h"

namespace quillmar {

struct ScriptedHand {
  bool tracked = true;
  ControllerModel model = ControllerModel::OculusTouch;
  Vec3 position{0, 1, 0.3f};  // of the controller's tip (hotspot)
  Quat rotation = kIdentityQuat;
  ControllerState state;
};

struct ScriptFrame {
  Vec3 head_position{0, 1.6f, 0};
  Quat head_rotation = kIdentityQuat;
  std::array<ScriptedHand, 2> hands;  // 0 left, 1 right
};

class ScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ControllerScript {
 public:
  ControllerScript() = default;
  explicit ControllerScript(ScriptFrame start) : current(start) {}

  // Reads the text form; ScriptError names the line.
  static ControllerScript Parse(std::string_view text, ScriptFrame start = {});
  // The frames as text that Parse reads back (from the default start): what
  // changed before each frame, then "hold 1". A recorded session is saved so.
  std::string ToText() const;

  std::vector<ScriptFrame> frames;
  ScriptFrame current;  // the state the next emitted frame starts from

  ControllerScript& Hold(int count = 1);
  ControllerScript& Press(int hand, EControllerButton button);
  ControllerScript& Release(int hand, EControllerButton button);
  ControllerScript& Trigger(int hand, float value);
  ControllerScript& Touch(int hand, Vec2 position);
  ControllerScript& Untouch(int hand);
  ControllerScript& MoveTo(int hand, Vec3 position, int count = 1);
  ControllerScript& TurnTo(int hand, Quat rotation);
  ControllerScript& HeadTo(Vec3 position, int count = 1);
  ControllerScript& HeadTurnTo(Quat rotation);
  ControllerScript& Track(int hand, bool tracked);
  ControllerScript& Model(int hand, ControllerModel model);

 private:
  ScriptedHand& Hand(int hand);
};

}  // namespace quillmar
