#pragma once

// What the tools tell the game around them, and what they ask of parts of
// the game that stand above them: the game's event log, and the tutorial.
// Each seam is empty until the game plugs something into it; the tools
// then go on as if nobody listened.

#include <functional>
#include <string_view>

#include "engine/data_error.h"

namespace quillmar {

class Controller;

// The moments the tutorial may react to.
enum class TutorialContext { LoadLevel = 0, OpenMenu = 1, CloseMenu = 2, MiddleRun = 3, CmdPlay = 4, CmdStop = 5, PlaceBlock = 6 };

class ToolHooks {
 public:
  // The game's event log: an event name and its fields.
  using EventSink = std::function<void(std::string_view event, const Json& fields)>;
  static EventSink events;
  // The tutorial: a context reached, and its ghost overlays each frame the
  // tools run (inside the overlay pool's frame).
  static std::function<void(TutorialContext)> maybe_start_tutorial;
  static std::function<void()> add_tutorial_overlays;

  // Each runs its seam when one is plugged in; a seam that throws is logged
  // and the tools go on.
  static void Emit(std::string_view event, Json fields = Json::object());
  static void MaybeStartTutorial(TutorialContext context);
  static void AddTutorialOverlays();

  // "left" for the controller of index 0, "right" for 1: the hand of an event.
  static const char* HandName(const Controller& controller);

  static void ResetForTests();
};

}  // namespace quillmar
