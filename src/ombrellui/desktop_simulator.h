#pragma once

// The desktop simulator: keyboard and mouse stand in for a headset. The
// head moves and looks around, and either controller is moved, turned and
// pressed. What each key does is in one table, kKeyMap, which is also what
// the on-request help shows. The mouse points with the driven controller:
// moved (no button held for looking), it puts the controller's tip on the
// line from the eye through the cursor, at the tip's distance from the eye,
// turned along that line, so its laser runs under the cursor; the wheel
// moves the tip along the line, and the left button is the trigger.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/render/render_components.h"
#include "engine/render/renderer.h"
#include "ombrellui/desktop_key_map_overlay.h"
#include "ombrellui/desktop_key_taps.h"
#include "ombrellui/scripted_manager.h"

namespace quillmar {

// What a key does in the simulator.
enum class SimAction {
  HeadForward, HeadBack, HeadLeft, HeadRight, HeadUp, HeadDown,
  HandForward, HandBack, HandLeft, HandRight, HandUp, HandDown,
  HandYawLeft, HandYawRight, HandPitchUp, HandPitchDown,
  SelectLeft, SelectRight,
  Trigger, HalfTrigger, Grip, GripLatch, Primary, Secondary, TouchpadTouch,
  StickLeft, StickRight, StickUp, StickDown,
  ShowKeys, Record,
};

struct SimKey {
  int scancode;           // SDL scancode
  const char* key;        // as shown to the player
  SimAction action;
  const char* meaning;
};

// The one table of keys.
extern const std::vector<SimKey> kKeyMap;
// The key that does `action`, as shown to the player.
std::string SimKeyName(SimAction action);

// One frame of keyboard and mouse.
struct DesktopInput {
  std::set<int> held;            // SDL scancodes
  Vec2 mouse_delta{0, 0};        // pixels
  bool look_button = false;      // right mouse button: the mouse turns the head
  // The cursor in the view, in pixels from its top left; none when the
  // mouse is outside the window.
  std::optional<Vec2> cursor;
  Vec2 view_size{0, 0};          // pixels
  bool point_button = false;     // left mouse button: the trigger
  int wheel = 0;                 // notches, away from the player positive
};

// Turns input into the frame of a simulated headset.
class DesktopSimulator {
 public:
  static constexpr float kWalkSpeed = 1.0f;     // m/s, head
  static constexpr float kHandSpeed = 0.5f;     // m/s
  static constexpr float kTurnSpeed = 90.0f;    // degrees per second, hand
  static constexpr float kLookPerPixel = 0.2f;  // degrees
  static constexpr float kReachPerNotch = 0.02f;  // m, the wheel
  static constexpr float kNearestReach = 0.1f;    // m from the eye

  DesktopSimulator();

  // Advances `frame` by `seconds` of `input`. Returns true when the key map
  // was asked for this frame.
  bool Step(const DesktopInput& input, float seconds, ScriptFrame& frame);
  // Whether the record key went down in the last Step.
  bool record_pressed() const { return record_pressed_; }
  int selected_hand() const { return selected_; }
  // Whether a hand's grip is latched: held while the other hand is driven.
  bool grip_latched(int hand) const { return grip_latched_[static_cast<size_t>(hand)]; }
  // Where the head looks when no mouse has turned it yet.
  void SetHeadAngles(float pitch_degrees, float yaw_degrees) {
    head_pitch_ = pitch_degrees;
    head_yaw_ = yaw_degrees;
  }
  // The head camera's vertical field of view, in degrees: the cursor's
  // line through the view follows it.
  void set_field_of_view(float degrees) { field_of_view_ = degrees; }
  // The line from the eye through `cursor` in a view of `view_size`
  // pixels, as a unit direction in the world.
  Vec3 CursorDirection(Vec2 cursor, Vec2 view_size) const;
  static std::string KeyMapText();

 private:
  bool Held(const DesktopInput& input, SimAction action) const;
  // The mouse's part of a frame: the driven tip under the cursor, the
  // wheel's reach.
  void Point(const DesktopInput& input, const Vec3& eye, ScriptedHand& hand);

  int selected_ = 1;
  float head_yaw_ = 0;    // degrees
  float head_pitch_ = 0;
  float field_of_view_ = 60;
  std::optional<Vec2> last_cursor_;
  std::array<Vec3, 2> hand_euler_{};  // degrees, per hand
  std::array<bool, 2> grip_latched_{};
  bool latch_was_held_ = false;
  bool show_keys_was_held_ = false;
  bool record_was_held_ = false;
  bool record_pressed_ = false;
};

// The simulator on the window's keyboard and mouse (SDL; the window backend
// pumps its events). The view of the head goes to the window.
class DesktopVRManager : public ScriptedVRManager {
 public:
  explicit DesktopVRManager(Engine& engine);
  const DesktopSimulator& simulator() const { return simulator_; }
  // The view of the simulated head, drawn into the window.
  std::vector<Camera*> all_cameras() override;

  // The key map, shown on screen by the show-keys key from now on (without
  // a renderer it is only logged).
  void ShowKeyMapOn(Renderer& renderer);
  bool key_map_shown() const { return key_map_ && key_map_->shown(); }
  // The head's starting pose, the hands low in front of it.
  void PlaceHead(Vec3 position, float pitch_degrees, float yaw_degrees);

  // Recording a session: every frame from now on, until stopped; the record
  // key does the same and, when a file is set, writes the script there.
  void StartRecording();
  ControllerScript StopRecording();
  bool recording() const { return recording_.has_value(); }
  void set_recording_file(std::filesystem::path file) { recording_file_ = std::move(file); }

 protected:
  void NextFrame() override;
  // The input of this frame; tests may replace it.
  virtual DesktopInput ReadInput();

 private:

  Engine& engine_;
  DesktopSimulator simulator_;
  Ref<CameraComponent> head_camera_;
  std::optional<ControllerScript> recording_;
  std::filesystem::path recording_file_;
  std::unique_ptr<DesktopKeyMapOverlay> key_map_;
  DesktopKeyTaps taps_;
};

// A small box at each scripted hand's tip, so a replay shows where the
// controllers are; nothing when the simulator material is not in the data.
void ShowControllerBoxes(Engine& engine, ScriptedVRManager& manager);

}  // namespace quillmar
