/*
 * Builds a list of frames for two hands and a head, by chained calls or from text, and writes such
 * a list out as text. The builder methods edit one shared `current` frame, and Hold appends copies
 * of it to `frames`; MoveTo and HeadTo call Hold for each step, so an edit shows up in the frames
 * emitted after it. Parse splits text into lines, reads each through a LineReader and drives the
 * same builder methods, or writes `current` directly where no method fits. ToText goes the other
 * way, comparing each frame with the one before and writing commands for the differences. Bad
 * input throws ScriptError, from Hand for an index and from LineReader for text.
 */
#include "ombrellui/controller_script.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace quillmar {

// The index check for the builder methods that take a hand. Parse indexes `current.hands` directly
// in places, which relies on LineReader::Hand returning nothing but 0 or 1.
ScriptedHand& ControllerScript::Hand(int hand) {
  if (hand != 0 && hand != 1) throw ScriptError("no hand " + std::to_string(hand) + " (0 left, 1 right)");
  return current.hands[hand];
}

// Each frame is a full copy, so later edits to `current` leave the frames already emitted
// unchanged. A count of zero or less adds none.
ControllerScript& ControllerScript::Hold(int count) {
  for (int i = 0; i < count; ++i) frames.push_back(current);
  return *this;
}

// The trigger has both a flag and an analog value, and a press sets the two together so that
// readers of either agree. The other buttons set a flag alone; TouchpadTouched in particular
// leaves the finger position as it was.
ControllerScript& ControllerScript::Press(int hand, EControllerButton button) {
  ControllerState& state = Hand(hand).state;
  switch (button) {
    case EControllerButton::Trigger:
      state.trigger_pressed = true;
      state.trigger_variable_pressure = 1;
      break;
    case EControllerButton::Touchpad: state.touchpad_pressed = true; break;
    case EControllerButton::Grip: state.grip_pressed = true; break;
    case EControllerButton::Menu: state.menu_pressed = true; break;
    case EControllerButton::TouchpadTouched: state.touchpad_touched = true; break;
    case EControllerButton::Stylus: state.stylus_pressed = true; break;
  }
  return *this;
}

ControllerScript& ControllerScript::Release(int hand, EControllerButton button) {
  ControllerState& state = Hand(hand).state;
  switch (button) {
    case EControllerButton::Trigger:
      state.trigger_pressed = false;
      state.trigger_variable_pressure = 0;
      break;
    case EControllerButton::Touchpad: state.touchpad_pressed = false; break;
    case EControllerButton::Grip: state.grip_pressed = false; break;
    case EControllerButton::Menu: state.menu_pressed = false; break;
    case EControllerButton::TouchpadTouched: state.touchpad_touched = false; break;
    case EControllerButton::Stylus: state.stylus_pressed = false; break;
  }
  return *this;
}

// The comparison is strict: 0.61 counts as pressed, 0.6 does not. The value is stored unclamped,
// and Parse does its own 0 to 1 check before calling.
ControllerScript& ControllerScript::Trigger(int hand, float value) {
  ControllerState& state = Hand(hand).state;
  state.trigger_variable_pressure = value;
  state.trigger_pressed = value > 0.6f;
  return *this;
}

ControllerScript& ControllerScript::Touch(int hand, Vec2 position) {
  ControllerState& state = Hand(hand).state;
  state.touchpad_touched = true;
  state.touchpad_or_joystick_position = position;
  return *this;
}

// Also puts the position back to the centre, so no stale finger position stays behind in later
// frames.
ControllerScript& ControllerScript::Untouch(int hand) {
  ControllerState& state = Hand(hand).state;
  state.touchpad_touched = false;
  state.touchpad_or_joystick_position = Vec2(0);
  return *this;
}

// The start is copied before the loop because each step overwrites the hand's position; mixing
// from the live value would bend the even steps. From x = 0 to x = 1 over 4 frames, the frames
// hold 0.25, 0.5, 0.75 and 1: the start itself is not repeated, and the last frame is at the
// target.
ControllerScript& ControllerScript::MoveTo(int hand, Vec3 position, int count) {
  const Vec3 from = Hand(hand).position;
  for (int i = 1; i <= count; ++i) {
    Hand(hand).position = glm::mix(from, position, static_cast<float>(i) / static_cast<float>(count));
    Hold();
  }
  // With a count below 1 the loop emits nothing and this line alone moves the hand. Otherwise it
  // leaves the exact target in `current`, free of any rounding in the mix.
  Hand(hand).position = position;
  return *this;
}

ControllerScript& ControllerScript::TurnTo(int hand, Quat rotation) {
  Hand(hand).rotation = rotation;
  return *this;
}

// Works as MoveTo does, on the head: `count` frames, the first already one step away from the
// start.
ControllerScript& ControllerScript::HeadTo(Vec3 position, int count) {
  const Vec3 from = current.head_position;
  for (int i = 1; i <= count; ++i) {
    current.head_position = glm::mix(from, position, static_cast<float>(i) / static_cast<float>(count));
    Hold();
  }
  current.head_position = position;
  return *this;
}

ControllerScript& ControllerScript::HeadTurnTo(Quat rotation) {
  current.head_rotation = rotation;
  return *this;
}

ControllerScript& ControllerScript::Track(int hand, bool tracked) {
  Hand(hand).tracked = tracked;
  return *this;
}

ControllerScript& ControllerScript::Model(int hand, ControllerModel model) {
  Hand(hand).model = model;
  return *this;
}

namespace {

// A cursor over the words of one line. Reads consume words from left to right, so callers must
// read in the order of the syntax; a missing or malformed word ends in Fail, which adds the line
// number.
class LineReader {
 public:
  LineReader(std::string_view line, int number) : number_(number) {
    // Stream extraction splits on any run of whitespace, so indentation, tabs and a carriage
    // return at the line's end all vanish.
    std::istringstream in{std::string(line)};
    std::string word;
    while (in >> word) words_.push_back(word);
  }
  bool empty() const { return words_.empty(); }
  bool more() const { return next_ < words_.size(); }
  // Gives an empty string at the end of the line, which matches no keyword, so callers can compare
  // without asking more() first.
  std::string Peek() const { return more() ? words_[next_] : std::string(); }
  std::string Word(const char* what) {
    if (!more()) Fail(std::string("expected ") + what);
    return words_[next_++];
  }
  void Expect(std::string_view word) {
    if (Word(std::string(word).c_str()) != word) Fail("expected \"" + std::string(word) + "\"");
  }
  // The whole word has to be consumed: "1.5" passes, while "1.5m" stops at the "m" and fails.
  // from_chars ignores the locale, so the decimal separator is a point on every machine, and it
  // takes no leading plus sign.
  float Number(const char* what) {
    const std::string word = Word(what);
    float value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc() || end != word.data() + word.size()) Fail("\"" + word + "\" is not a number");
    return value;
  }
  // Goes through Number, so "3.0" is accepted as 3; "2.5" fails because its cast to int gives 2,
  // which differs.
  int Count() {
    const float value = Number("a frame count");
    if (value < 1 || value != static_cast<float>(static_cast<int>(value))) Fail("a frame count is a whole number from 1");
    return static_cast<int>(value);
  }
  int Hand() {
    const std::string word = Word("left or right");
    if (word == "left") return 0;
    if (word == "right") return 1;
    Fail("\"" + word + "\" is not left or right");
  }
  EControllerButton Button() {
    const std::string word = Word("a button");
    if (word == "trigger") return EControllerButton::Trigger;
    if (word == "grip") return EControllerButton::Grip;
    if (word == "touchpad") return EControllerButton::Touchpad;
    if (word == "menu") return EControllerButton::Menu;
    if (word == "stylus") return EControllerButton::Stylus;
    Fail("unknown button \"" + word + "\"");
  }
  Vec3 Vector() {
    const float x = Number("x");
    const float y = Number("y");
    return {x, y, Number("z")};
  }
  // Takes w first, the order ToText writes. The tolerance admits rounded input, and normalizing
  // then removes the small error: "0.7071 0 0.7071 0" has length of about 0.99999 and passes,
  // while 0.7 in the same places gives about 0.99 and fails.
  Quat Rotation() {
    const float w = Number("w");
    const Vec3 xyz = Vector();
    const Quat q(w, xyz.x, xyz.y, xyz.z);
    if (std::abs(glm::length(q) - 1) > 1e-3f) Fail("a rotation quaternion has length 1");
    return glm::normalize(q);
  }
  void End() {
    if (more()) Fail("unexpected \"" + words_[next_] + "\"");
  }
  // Being noreturn, it lets Hand, Button and ModelNamed end on a failure without a return value.
  [[noreturn]] void Fail(const std::string& message) const {
    throw ScriptError("script line " + std::to_string(number_) + ": " + message);
  }

 private:
  std::vector<std::string> words_;
  std::size_t next_ = 0;
  int number_;
};

// Matches against ControllerModelName, the function ToText writes names with, so the spelling is
// kept in one place. A model has to be in this list to be readable from text.
ControllerModel ModelNamed(LineReader& reader) {
  const std::string name = reader.Word("a controller model");
  for (ControllerModel model : {ControllerModel::HTCVive, ControllerModel::OculusTouch, ControllerModel::VRInk,
                                ControllerModel::Knuckles, ControllerModel::PicoNeo3, ControllerModel::Other}) {
    if (ControllerModelName(model) == name) return model;
  }
  reader.Fail("unknown controller model \"" + name + "\"");
}

}  // namespace

namespace {

// Puts a space before each number, so callers append the result straight after a word. Nine
// significant digits are enough to bring a float back exactly: 0.3f is written as 0.300000012.
std::string Numbers(std::initializer_list<float> values) {
  std::string text;
  char buffer[32];
  for (float value : values) {
    std::snprintf(buffer, sizeof buffer, " %.9g", static_cast<double>(value));
    text += buffer;
  }
  return text;
}

const char* HandWord(int hand) { return hand == 0 ? "left" : "right"; }

}  // namespace

std::string ControllerScript::ToText() const {
  std::string text;
  // A default frame, the same start Parse assumes when given none. A first frame equal to the
  // defaults therefore yields just its hold line.
  ScriptFrame previous;
  for (const ScriptFrame& frame : frames) {
    if (frame.head_position != previous.head_position) {
      const Vec3 p = frame.head_position;
      // Uses "place" and not "to", since a move would emit a frame of its own besides the hold
      // below.
      text += "head place" + Numbers({p.x, p.y, p.z}) + "\n";
    }
    if (frame.head_rotation != previous.head_rotation) {
      const Quat q = frame.head_rotation;
      text += "head orient" + Numbers({q.w, q.x, q.y, q.z}) + "\n";
    }
    for (int i = 0; i < 2; ++i) {
      const ScriptedHand& now = frame.hands[i];
      const ScriptedHand& before = previous.hands[i];
      const std::string hand = HandWord(i);
      if (now.tracked != before.tracked) text += "track " + hand + (now.tracked ? " on\n" : " off\n");
      if (now.model != before.model) text += "model " + hand + " " + std::string(ControllerModelName(now.model)) + "\n";
      if (now.position != before.position) {
        text += "place " + hand + Numbers({now.position.x, now.position.y, now.position.z}) + "\n";
      }
      if (now.rotation != before.rotation) {
        text += "orient " + hand + Numbers({now.rotation.w, now.rotation.x, now.rotation.y, now.rotation.z}) + "\n";
      }
      const ControllerState& s = now.state;
      const ControllerState& b = before.state;
      // Value and flag are written together because the flag need not follow the 0.6 rule: a value
      // of 0.5 with the flag set becomes "trigger left 0.5 pressed".
      if (s.trigger_variable_pressure != b.trigger_variable_pressure || s.trigger_pressed != b.trigger_pressed) {
        text += "trigger " + hand + Numbers({s.trigger_variable_pressure}) +
                (s.trigger_pressed ? " pressed\n" : " released\n");
      }
      auto button = [&](bool now_pressed, bool was_pressed, const char* name) {
        if (now_pressed != was_pressed) text += (now_pressed ? "press " : "release ") + hand + " " + name + "\n";
      };
      button(s.grip_pressed, b.grip_pressed, "grip");
      button(s.touchpad_pressed, b.touchpad_pressed, "touchpad");
      button(s.menu_pressed, b.menu_pressed, "menu");
      button(s.stylus_pressed, b.stylus_pressed, "stylus");
      if (s.touchpad_touched != b.touchpad_touched || s.touchpad_or_joystick_position != b.touchpad_or_joystick_position) {
        if (s.touchpad_touched) {
          text += "touch " + hand + Numbers({s.touchpad_or_joystick_position.x, s.touchpad_or_joystick_position.y}) + "\n";
        } else if (s.touchpad_or_joystick_position == Vec2(0)) {
          text += "untouch " + hand + "\n";
        } else {
          text += "stick " + hand + Numbers({s.touchpad_or_joystick_position.x, s.touchpad_or_joystick_position.y}) + "\n";
        }
      }
    }
    // One hold for each frame, even when nothing changed, keeps the frame count the same; runs of
    // equal frames are not merged.
    text += "hold 1\n";
    previous = frame;
  }
  return text;
}

// Reads line by line into one script. The first error throws, so the caller gets a whole script or
// none.
ControllerScript ControllerScript::Parse(std::string_view text, ScriptFrame start) {
  ControllerScript script(start);
  int number = 0;
  std::size_t begin = 0;
  while (begin <= text.size()) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(begin, end - begin);
    // Steps past the newline. On the last line `end` is the text's size, so `begin` goes beyond it
    // and the loop stops: for "a\nb", of size 3, it takes the values 0, 2 and 4.
    begin = end + 1;
    // Counted before blank and comment lines are skipped, so error messages give the line's place
    // in the whole text.
    ++number;
    if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    LineReader reader(line, number);
    if (reader.empty()) continue;
    const std::string command = reader.Word("a command");
    if (command == "hold") {
      script.Hold(reader.Count());
    } else if (command == "press" || command == "release") {
      const int hand = reader.Hand();
      const EControllerButton button = reader.Button();
      if (command == "press") script.Press(hand, button);
      else script.Release(hand, button);
    } else if (command == "trigger") {
      const int hand = reader.Hand();
      const float value = reader.Number("a trigger value");
      if (value < 0 || value > 1) reader.Fail("a trigger value is from 0 to 1");
      script.Trigger(hand, value);
      if (reader.more()) {
        // Whether it counts as pressed, when that is not the usual 0.6.
        const std::string pressed = reader.Word("pressed or released");
        if (pressed != "pressed" && pressed != "released") reader.Fail("\"" + pressed + "\" is not pressed or released");
        // Overrides the flag Trigger has just derived: for "trigger left 0.3 pressed" it was false
        // and becomes true here, with the value still 0.3.
        script.current.hands[hand].state.trigger_pressed = pressed == "pressed";
      }
    } else if (command == "touch") {
      const int hand = reader.Hand();
      // x is read in its own statement because the evaluation order of call arguments is
      // unspecified; two reads inside the Vec2 call could swap the coordinates.
      const float x = reader.Number("x");
      script.Touch(hand, Vec2(x, reader.Number("y")));
    } else if (command == "stick") {
      const int hand = reader.Hand();
      const float x = reader.Number("x");
      script.current.hands[hand].state.touchpad_or_joystick_position = Vec2(x, reader.Number("y"));
    } else if (command == "untouch") {
      script.Untouch(reader.Hand());
    } else if (command == "head" && reader.Peek() == "orient") {
      // The two-word head commands are tested before the plain "head" branch further down, which
      // expects "to" and would reject them. Peek left this word unread, so it is consumed here.
      reader.Word("orient");
      script.HeadTurnTo(reader.Rotation());
    } else if (command == "head" && reader.Peek() == "place") {
      reader.Word("place");
      // Written directly because HeadTo would emit a frame.
      script.current.head_position = reader.Vector();
    } else if (command == "place") {
      const int hand = reader.Hand();
      script.current.hands[hand].position = reader.Vector();
    } else if (command == "orient") {
      const int hand = reader.Hand();
      script.TurnTo(hand, reader.Rotation());
    } else if (command == "move" || command == "head") {
      // -1 stands for the head, so both movements share the parsing of the target and the optional
      // count.
      const int hand = command == "move" ? reader.Hand() : -1;
      reader.Expect("to");
      const Vec3 position = reader.Vector();
      int count = 1;
      if (reader.more()) {
        reader.Expect("over");
        count = reader.Count();
      }
      // The line is checked to its end before any frame is emitted, and the `continue` below then
      // skips the shared check at the bottom of the loop.
      reader.End();
      if (hand < 0) script.HeadTo(position, count);
      else script.MoveTo(hand, position, count);
      continue;
    } else if (command == "turn") {
      const int hand = reader.Hand();
      reader.Expect("to");
      script.TurnTo(hand, EulerDegrees(reader.Vector()));
    } else if (command == "track") {
      const int hand = reader.Hand();
      const std::string value = reader.Word("on or off");
      if (value != "on" && value != "off") reader.Fail("\"" + value + "\" is not on or off");
      script.Track(hand, value == "on");
    } else if (command == "model") {
      const int hand = reader.Hand();
      script.Model(hand, ModelNamed(reader));
    } else {
      reader.Fail("unknown command \"" + command + "\"");
    }
    // Rejects leftover words for the commands that fall through to here, so "hold 3 4" is an error
    // and not a hold of 3.
    reader.End();
  }
  return script;
}

}  // namespace quillmar
