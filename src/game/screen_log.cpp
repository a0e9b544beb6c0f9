/*
 * Keeps the first error the game logs and shows it on a head panel until a trigger clears it. A
 * log listener, which may run on other threads, filters messages through ShownText and stores the
 * text in one shared state under a mutex. ScreenLogPanel polls that state in Update, so a new
 * error or a Clear reaches the display at its next update, and panel work stays out of the
 * listener.
 */
#include "game/screen_log.h"

#include <limits>
#include <mutex>
#include <string_view>

#include "engine/engine.h"
#include "engine/render/renderer.h"
#include "ombrellui/controller.h"
#include "ombrellui/ombrell.h"

namespace quillmar {
namespace {

struct ScreenLogState {
  std::mutex mutex;  // guards error_message
  std::optional<std::string> error_message;
  LogListenerId listener = 0;
};

// Never destroyed: other threads may log while the program exits.
ScreenLogState& State() {
  static ScreenLogState* state = new ScreenLogState;
  return *state;
}

// Messages of the platform that say nothing about the game.
constexpr std::string_view kIgnoredStarts[] = {
    "Screen position out of view frustum (screen pos ",
    "Exception: No compatible VR headset detected",
    "FMOD failed to initialize the output device",
    "<RI.Hid> Failed to create device file",
};

}  // namespace

// Exceptions pass unprefixed; the other types that get this far carry their type name in front, as
// in "Error: text".
std::optional<std::string> ScreenLog::ShownText(const LogMessage& message) {
  if (message.type == LogType::Log || message.type == LogType::Warning) return std::nullopt;
  for (std::string_view start : kIgnoredStarts) {
    if (std::string_view(message.text).starts_with(start)) return std::nullopt;
  }
  if (message.type == LogType::Exception) return message.text;
  return std::string(LogTypeName(message.type)) + ": " + message.text;
}

void ScreenLog::Initialize(Engine& engine, Renderer* renderer) {
  ScreenLogState& state = State();
  // An id of 0 means no listener, so a repeated call does not register a second one.
  if (state.listener == 0) {
    state.listener = Log::AddListener([](const LogMessage& message) {
      std::optional<std::string> text = ShownText(message);
      if (!text) return;
      ScreenLogState& s = State();
      std::lock_guard lock(s.mutex);
      if (!s.error_message) s.error_message = std::move(*text);
    });
  }
  SceneNode& node = engine.CreateNode("screen log");
  node.KeepAcrossSceneLoads();
  node.AddComponent<ScreenLogPanel>().renderer = renderer;
}

std::optional<std::string> ScreenLog::error_message() {
  ScreenLogState& state = State();
  std::lock_guard lock(state.mutex);
  return state.error_message;
}

void ScreenLog::Clear() {
  ScreenLogState& state = State();
  std::lock_guard lock(state.mutex);
  state.error_message.reset();
}

void ScreenLog::ResetForTests() {
  ScreenLogState& state = State();
  if (state.listener != 0) Log::RemoveListener(state.listener);
  state.listener = 0;
  Clear();
}

// ---------------------------------------------------------------- the panel

void ScreenLogPanel::Start() {
  // Without the engine there is no trigger to clear with, but Update can still show the panel.
  if (!Ombrell::has_engine()) return;
  ControllerTracker& tracker = Controller::GlobalTracker(*this);
  // Above every tool while shown; no candidate otherwise.
  tracker.computePriority = [this](Controller&) {
    return shown() ? 1000.0f : -std::numeric_limits<float>::infinity();
  };
  tracker.onTriggerDown.Add([](Controller&) { ScreenLog::Clear(); });
  tracker_made_ = true;
}

void ScreenLogPanel::Update() {
  const std::optional<std::string> message = ScreenLog::error_message();
  if (!message) {
    if (panel_) panel_->Show(false);
    return;
  }
  if (!panel_ && renderer != nullptr) {
    // Made at the first error rather than at start; the empty text_shown_ makes the new panel
    // receive its texts below.
    panel_ = ViewTextPanel::OnHead(*renderer);
    text_shown_.clear();
  }
  if (!panel_) return;
  // A hidden panel keeps its texts, so the same error coming back after a Clear only has to be
  // shown again.
  if (*message != text_shown_) {
    panel_->SetTexts(ScreenLog::kTitle, {*message, "[ Clear ]   (pull a trigger)"}, 15);
    text_shown_ = *message;
  }
  panel_->Show(true);
}

void ScreenLogPanel::OnDestroy() { panel_.reset(); }

}  // namespace quillmar
