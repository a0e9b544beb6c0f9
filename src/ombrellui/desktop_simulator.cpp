/*
 * Turns keyboard and mouse into the head and hand poses and the buttons of a scripted headset.
 * Each NextFrame reads the input and passes it to Step, which changes `live` in place; then it
 * handles the key map and record keys and, while recording, gives the script a copy of `live`.
 * Positions are carried from frame to frame in `live`, but angles are kept in the simulator and
 * written out as rotations, so code that sets the head's pose must change both, as PlaceHead does.
 */
#include "ombrellui/desktop_simulator.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <fstream>

#include "engine/engine.h"
#include "engine/data_error.h"
#include "engine/log.h"
#include "engine/render/material.h"
#include "engine/render/mesh_builders.h"
#include "ombrellui/controller.h"
#include "ombrellui/simple_controller_model.h"
#include "ombrellui/timed.h"

namespace quillmar {

// Row order is the order of the help. An action may have several rows: Held accepts any of them,
// while SimKeyName names the first. A scancode is a place on the keyboard, so on another layout
// that key may bear another letter than the one shown.
const std::vector<SimKey> kKeyMap = {
    {SDL_SCANCODE_W, "W", SimAction::HeadForward, "head forward"},
    {SDL_SCANCODE_S, "S", SimAction::HeadBack, "head back"},
    {SDL_SCANCODE_A, "A", SimAction::HeadLeft, "head left"},
    {SDL_SCANCODE_D, "D", SimAction::HeadRight, "head right"},
    {SDL_SCANCODE_E, "E", SimAction::HeadUp, "head up"},
    {SDL_SCANCODE_Q, "Q", SimAction::HeadDown, "head down"},
    {SDL_SCANCODE_I, "I", SimAction::HandForward, "controller forward"},
    {SDL_SCANCODE_K, "K", SimAction::HandBack, "controller back"},
    {SDL_SCANCODE_J, "J", SimAction::HandLeft, "controller left"},
    {SDL_SCANCODE_L, "L", SimAction::HandRight, "controller right"},
    {SDL_SCANCODE_O, "O", SimAction::HandUp, "controller up"},
    {SDL_SCANCODE_U, "U", SimAction::HandDown, "controller down"},
    {SDL_SCANCODE_N, "N", SimAction::HandYawLeft, "turn controller left"},
    {SDL_SCANCODE_M, "M", SimAction::HandYawRight, "turn controller right"},
    {SDL_SCANCODE_Y, "Y", SimAction::HandPitchUp, "tilt controller up"},
    {SDL_SCANCODE_H, "H", SimAction::HandPitchDown, "tilt controller down"},
    {SDL_SCANCODE_1, "1", SimAction::SelectLeft, "drive the left controller"},
    {SDL_SCANCODE_2, "2", SimAction::SelectRight, "drive the right controller"},
    {SDL_SCANCODE_SPACE, "Space", SimAction::Trigger, "trigger"},
    {SDL_SCANCODE_LSHIFT, "Left Shift", SimAction::HalfTrigger, "trigger half way (analog 0.5)"},
    {SDL_SCANCODE_G, "G", SimAction::Grip, "grip"},
    {SDL_SCANCODE_B, "B", SimAction::GripLatch, "latch the grip, held while the other is driven (B again: let go)"},
    {SDL_SCANCODE_F, "F", SimAction::Primary, "primary face button (touchpad press)"},
    {SDL_SCANCODE_R, "R", SimAction::Secondary, "secondary face button (menu)"},
    {SDL_SCANCODE_T, "T", SimAction::TouchpadTouch, "touch the touchpad"},
    {SDL_SCANCODE_LEFT, "Left", SimAction::StickLeft, "thumbstick left"},
    {SDL_SCANCODE_RIGHT, "Right", SimAction::StickRight, "thumbstick right"},
    {SDL_SCANCODE_UP, "Up", SimAction::StickUp, "thumbstick up"},
    {SDL_SCANCODE_DOWN, "Down", SimAction::StickDown, "thumbstick down"},
    {SDL_SCANCODE_F1, "F1", SimAction::ShowKeys, "show or hide these keys"},
    {SDL_SCANCODE_F5, "F5", SimAction::Record, "start or stop recording a controller script"},
};

std::string SimKeyName(SimAction action) {
  for (const SimKey& key : kKeyMap) {
    if (key.action == action) return key.key;
  }
  return "?";
}

DesktopSimulator::DesktopSimulator() = default;

bool DesktopSimulator::Held(const DesktopInput& input, SimAction action) const {
  for (const SimKey& key : kKeyMap) {
    if (key.action == action && input.held.contains(key.scancode)) return true;
  }
  return false;
}

std::string DesktopSimulator::KeyMapText() {
  std::string text = "Desktop VR simulator keys:\n";
  for (const char* line : DesktopKeyMapOverlay::kMouse) text += std::string("  ") + line + "\n";
  for (const SimKey& key : kKeyMap) text += std::string("  ") + key.key + ": " + key.meaning + "\n";
  return text;
}

// The order of the steps matters. The selection comes first, so a select key and a move key
// pressed together already drive the new hand; the head comes before the hands, which are carried
// along by its step and aimed from its new position.
bool DesktopSimulator::Step(const DesktopInput& input, float seconds, ScriptFrame& frame) {
  // Opposite keys cancel out: both held give 1 - 1 = 0, one alone gives 1 or -1.
  auto axis = [&](SimAction plus, SimAction minus) {
    return (Held(input, plus) ? 1.0f : 0.0f) - (Held(input, minus) ? 1.0f : 0.0f);
  };
  if (Held(input, SimAction::SelectLeft)) selected_ = 0;
  // Tested last, so with both select keys held the right hand is driven.
  if (Held(input, SimAction::SelectRight)) selected_ = 1;

  // The head: look with the mouse, walk in the direction it looks.
  if (input.look_button) {
    head_yaw_ += input.mouse_delta.x * kLookPerPixel;
    head_pitch_ = std::clamp(head_pitch_ - input.mouse_delta.y * kLookPerPixel, -89.0f, 89.0f);
  }
  frame.head_rotation = EulerDegrees(Vec3(head_pitch_, head_yaw_, 0));
  // Walking and reaching use the yaw alone, so forward stays level wherever the head looks up or
  // down.
  const Quat yaw = EulerDegrees(Vec3(0, head_yaw_, 0));
  const Vec3 walk(axis(SimAction::HeadRight, SimAction::HeadLeft), axis(SimAction::HeadUp, SimAction::HeadDown),
                  axis(SimAction::HeadForward, SimAction::HeadBack));
  const Vec3 head_step = yaw * walk * (kWalkSpeed * seconds);
  frame.head_position += head_step;

  // Both hands come along with the head; the selected one is driven.
  for (ScriptedHand& hand : frame.hands) hand.position += head_step;
  ScriptedHand& hand = frame.hands[selected_];
  const Vec3 reach(axis(SimAction::HandRight, SimAction::HandLeft), axis(SimAction::HandUp, SimAction::HandDown),
                   axis(SimAction::HandForward, SimAction::HandBack));
  // The hand moves along the head's heading, not its own: "forward" is away from the player even
  // when the controller is turned aside.
  hand.position += yaw * reach * (kHandSpeed * seconds);
  Vec3& euler = hand_euler_[selected_];
  euler.y += axis(SimAction::HandYawRight, SimAction::HandYawLeft) * kTurnSpeed * seconds;
  euler.x += axis(SimAction::HandPitchDown, SimAction::HandPitchUp) * kTurnSpeed * seconds;
  // Point may replace the selected hand's angles, so the rotation is built from them only
  // afterwards; `euler` is a reference and sees the change.
  Point(input, frame.head_position, hand);
  hand.rotation = EulerDegrees(euler);

  // A latched grip stays held, so two hands can grip without a headset.
  const bool latch = Held(input, SimAction::GripLatch);
  bool& latched = grip_latched_[static_cast<size_t>(selected_)];
  // Flips on the press only; a key held over several frames would otherwise switch the latch on
  // and off each frame.
  if (latch && !latch_was_held_) latched = !latched;
  latch_was_held_ = latch;

  // The buttons of the selected hand; the other one's are released.
  for (int i = 0; i < 2; ++i) {
    ControllerState& state = frame.hands[i].state;
    if (i != selected_) {
      // Clears all buttons of the hand that is not driven, then puts its latched grip back.
      // Switching hands with the trigger held therefore releases that trigger.
      state = ControllerState{};
      state.grip_pressed = grip_latched_[static_cast<size_t>(i)];
      continue;
    }
    state.trigger_variable_pressure =
        Held(input, SimAction::Trigger) || input.point_button ? 1.0f : (Held(input, SimAction::HalfTrigger) ? 0.5f : 0.0f);
    // Space or the left button gives 1 and counts as a press; Left Shift alone gives 0.5, which
    // stays under 0.6 and shows as pressure without a press.
    state.trigger_pressed = state.trigger_variable_pressure > 0.6f;
    state.grip_pressed = Held(input, SimAction::Grip) || grip_latched_[static_cast<size_t>(i)];
    state.touchpad_pressed = Held(input, SimAction::Primary);
    state.menu_pressed = Held(input, SimAction::Secondary);
    state.touchpad_or_joystick_position =
        Vec2(axis(SimAction::StickRight, SimAction::StickLeft), axis(SimAction::StickUp, SimAction::StickDown));
    state.touchpad_touched = Held(input, SimAction::TouchpadTouch);
  }

  const bool record = Held(input, SimAction::Record);
  // True only for the Step in which the key goes down, so NextFrame has to read it before the next
  // Step.
  record_pressed_ = record && !record_was_held_;
  record_was_held_ = record;

  const bool show = Held(input, SimAction::ShowKeys);
  const bool asked = show && !show_keys_was_held_;
  show_keys_was_held_ = show;
  return asked;
}

// Builds a ray at depth 1 in the head's space and turns it by the head's angles. Both sides of
// `view_size` must be above zero, as they are divisors; Point checks that before it calls.
Vec3 DesktopSimulator::CursorDirection(Vec2 cursor, Vec2 view_size) const {
  // Through the middle of the cursor's pixel, as the camera projects it.
  const float half_height = std::tan(glm::radians(field_of_view_) * 0.5f);
  // In an 800 by 600 view at 60 degrees, half_height is tan 30 = 0.577. Pixel 799 across gives
  // 799.5 / 800 * 2 - 1 = 0.999, and times 0.577 * 800 / 600 that makes x about 0.769.
  const float x = ((cursor.x + 0.5f) / view_size.x * 2 - 1) * half_height * view_size.x / view_size.y;
  // Pixels count downwards and the view's y upwards, hence the 1 - ...
  const float y = (1 - (cursor.y + 0.5f) / view_size.y * 2) * half_height;
  return glm::normalize(EulerDegrees(Vec3(head_pitch_, head_yaw_, 0)) * Vec3(x, y, 1));
}

void DesktopSimulator::Point(const DesktopInput& input, const Vec3& eye, ScriptedHand& hand) {
  // Only a cursor that moved steers the tip, so the keys move it as before
  // while the mouse rests; looking around moves the cursor without steering.
  const bool moved = input.cursor && last_cursor_ && *input.cursor != *last_cursor_;
  // Stored on every call, even while looking, so the cursor's travel during a look is not taken
  // for a move once the button is let go. Outside the window this becomes empty, so the first
  // frame after the cursor's return steers nothing.
  last_cursor_ = input.cursor;
  if (moved && !input.look_button && input.view_size.x > 0 && input.view_size.y > 0) {
    const Vec3 along = CursorDirection(*input.cursor, input.view_size);
    hand.position = eye + along * glm::length(hand.position - eye);
    // Recovers pitch and yaw from the direction, without roll. A hand's pitch grows downwards,
    // hence -along.y: the direction (0, -0.5, 0.866) gives pitch 30 and yaw 0.
    hand_euler_[selected_] = Vec3(glm::degrees(std::asin(-along.y)), glm::degrees(std::atan2(along.x, along.z)), 0);
  }
  // The wheel keeps the tip's line from the eye and changes its length.
  if (input.wheel != 0) {
    const Vec3 offset = hand.position - eye;
    const float reach = glm::length(offset);
    // From 0.15 m, four notches towards the player ask for 0.15 - 0.08 = 0.07 m and stop at 0.1 m.
    // A tip exactly at the eye has no line to move along and would divide by zero, so it stays.
    const float wanted = std::max(kNearestReach, reach + static_cast<float>(input.wheel) * kReachPerNotch);
    if (reach > 0) hand.position = eye + offset * (wanted / reach);
  }
}

DesktopVRManager::DesktopVRManager(Engine& engine) : ScriptedVRManager(engine), engine_(engine) {
  // A person plays here, as on the headset: the library's clock is the wall
  // clock, not the replay's frame clock, which is clamped after a stall.
  Timed::SetRealtimeSource(nullptr);
  // Both hands in view, low to the left and the right.
  live.hands[0].position = live.head_position + Vec3(-0.15f, -0.15f, 0.4f);
  live.hands[1].position = live.head_position + Vec3(0.15f, -0.15f, 0.4f);
  ShowControllerBoxes(engine, *this);
  // Without a head node there is no eye camera: all_cameras then returns nothing and ShowKeyMapOn
  // has no effect.
  if (SceneNode* head = head_transform.get()) {
    CameraComponent& eye = head->AddComponent<CameraComponent>();
    eye.camera.near_plane = 0.05f;
    eye.camera.far_plane = 1000;
    head_camera_ = &eye;
  }
  FixCameraCullingMask();
}

void ShowControllerBoxes(Engine& engine, ScriptedVRManager& manager) {
  SceneNode* hands[2] = {nullptr, nullptr};
  if (!manager.GetControllerTransforms(hands[0], hands[1])) return;
  for (int i = 0; i < 2; ++i) {
    // A hand that already has a child "Model" keeps it and gets no box on top.
    if (hands[i]->FindChild("Model") != nullptr) continue;
    AddSimpleControllerModel(engine, *hands[i], manager.live.hands[i].model, i);
  }
}

// Calling it again replaces the overlay. Once there is one, NextFrame toggles it instead of
// logging the key list.
void DesktopVRManager::ShowKeyMapOn(Renderer& renderer) {
  CameraComponent* eye = head_camera_.get();
  if (eye == nullptr) return;
  key_map_ = std::make_unique<DesktopKeyMapOverlay>(renderer, eye->node(), eye->camera.field_of_view);
}

// The simulator gets the angles too, because the next Step rebuilds the head's rotation from them
// and would undo one set in `live` alone. The hands' offsets turn with the yaw: at 90 degrees
// their 0.4 m forward points along +x. Their own angles stay as they were.
void DesktopVRManager::PlaceHead(Vec3 position, float pitch_degrees, float yaw_degrees) {
  simulator_.SetHeadAngles(pitch_degrees, yaw_degrees);
  const Quat yaw = EulerDegrees(Vec3(0, yaw_degrees, 0));
  live.head_position = position;
  live.head_rotation = EulerDegrees(Vec3(pitch_degrees, yaw_degrees, 0));
  live.hands[0].position = position + yaw * Vec3(-0.15f, -0.15f, 0.4f);
  live.hands[1].position = position + yaw * Vec3(0.15f, -0.15f, 0.4f);
}

std::vector<Camera*> DesktopVRManager::all_cameras() {
  if (CameraComponent* eye = head_camera_.get()) return {&eye->camera};
  return {};
}

DesktopInput DesktopVRManager::ReadInput() {
  DesktopInput input;
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return input;  // no window: nothing pressed
  int count = 0;
  const Uint8* keys = SDL_GetKeyboardState(&count);
  // Take empties the batch, so it is called once per frame and its result kept for the keys, the
  // button and the wheel.
  const DesktopKeyTaps::Taps tapped = taps_.Take();
  for (const SimKey& key : kKeyMap) {
    if ((key.scancode < count && keys[key.scancode]) || tapped.keys.contains(key.scancode)) {
      input.held.insert(key.scancode);
    }
  }
  int dx = 0, dy = 0;
  // SDL returns the travel since the last call of this function, so a second caller in the same
  // frame would take part of the look away.
  const Uint32 buttons = SDL_GetRelativeMouseState(&dx, &dy);
  input.mouse_delta = Vec2(static_cast<float>(dx), static_cast<float>(dy));
  input.look_button = (buttons & SDL_BUTTON(SDL_BUTTON_RIGHT)) != 0;
  input.point_button = (buttons & SDL_BUTTON(SDL_BUTTON_LEFT)) != 0 || tapped.left_button;
  input.wheel = tapped.wheel;
  if (SDL_Window* window = SDL_GetMouseFocus()) {
    int x = 0, y = 0, width = 0, height = 0;
    // Cursor and window size are in the same window units, so their ratio in CursorDirection holds
    // even where such a unit is not one drawn pixel.
    SDL_GetMouseState(&x, &y);
    SDL_GetWindowSize(window, &width, &height);
    input.cursor = Vec2(static_cast<float>(x), static_cast<float>(y));
    input.view_size = Vec2(static_cast<float>(width), static_cast<float>(height));
  }
  return input;
}

void DesktopVRManager::NextFrame() {
  // Set before Step, whose cursor line depends on it.
  if (CameraComponent* eye = head_camera_.get()) simulator_.set_field_of_view(eye->camera.field_of_view);
  if (simulator_.Step(ReadInput(), engine_.clock().unscaled_delta_time(), live)) {
    if (key_map_) {
      key_map_->Toggle();
    } else {
      Log::Info(DesktopSimulator::KeyMapText());
    }
  }
  if (simulator_.record_pressed()) {
    if (!recording_) {
      StartRecording();
      Log::Info("recording a controller script");
    } else {
      // The recording ends whether or not a file is set; without one the script is dropped here.
      const ControllerScript script = StopRecording();
      if (!recording_file_.empty()) {
        std::ofstream out(recording_file_);
        out << script.ToText();
        // The stream's state also tells of a file that could not be opened, as writing to it
        // fails.
        if (out) Log::Info("controller script saved to " + recording_file_.string());
        else Log::Error("cannot write the controller script " + recording_file_.string());
      }
    }
  }
  // Done after the record key is handled: the frame that starts a recording is its first, and the
  // frame that stops it is left out.
  if (recording_) {
    recording_->current = live;
    recording_->Hold();
  }
}

// A recording already running is discarded, and a new script begins.
void DesktopVRManager::StartRecording() { recording_.emplace(); }

// Returns a default script when nothing was being recorded. The reset is needed because moving the
// script out leaves the optional engaged, and recording() would stay true.
ControllerScript DesktopVRManager::StopRecording() {
  ControllerScript script = recording_ ? std::move(*recording_) : ControllerScript();
  recording_.reset();
  return script;
}

}  // namespace quillmar
