#pragma once

// The first error the game logs, on a panel in view until the player
// clears it with a trigger: players report what went wrong. Warnings, plain
// messages and the known harmless messages of the platform are left out;
// later errors do not replace the first.

#include <memory>
#include <optional>
#include <string>

#include "engine/log.h"
#include "engine/scene_component.h"
#include "ombrellui/view_text_panel.h"

namespace quillmar {

class Engine;
class Renderer;

class ScreenLog {
 public:
  static constexpr const char* kTitle =
      "Oops... something went wrong.  Please report the error message below (you can use copy-paste):";

  // Listens to the log (from any thread) and makes the kept node "screen
  // log" with the panel, drawn with `renderer` when there is one.
  static void Initialize(Engine& engine, Renderer* renderer);
  // The first error kept, as shown: "Error: text"; an exception keeps its
  // own text.
  static std::optional<std::string> error_message();
  // The panel's "Clear".
  static void Clear();
  // Which messages are shown, and as what (none: left out).
  static std::optional<std::string> ShownText(const LogMessage& message);
  static void ResetForTests();
};

// The panel, in front of the head while a message is kept. A trigger
// pressed anywhere while it shows is its "Clear".
class ScreenLogPanel : public SceneComponent {
 public:
  Renderer* renderer = nullptr;
  bool shown() const { return panel_ && panel_->shown(); }

 protected:
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  std::unique_ptr<ViewTextPanel> panel_;
  std::string text_shown_;
  bool tracker_made_ = false;
};

}  // namespace quillmar
