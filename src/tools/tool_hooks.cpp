/*
 * Forwards events and tutorial calls from the tools to whatever functions are plugged in. An empty
 * seam is skipped, and each call is guarded so that a failing listener does not stop the tools.
 */
#include "tools/tool_hooks.h"

#include "ombrellui/controller.h"
#include "tools/guarded_call.h"

namespace quillmar {

ToolHooks::EventSink ToolHooks::events;
std::function<void(TutorialContext)> ToolHooks::maybe_start_tutorial;
std::function<void()> ToolHooks::add_tutorial_overlays;

void ToolHooks::Emit(std::string_view event, Json fields) {
  if (events) GuardedCall([&] { events(event, fields); });
}

void ToolHooks::MaybeStartTutorial(TutorialContext context) {
  if (maybe_start_tutorial) GuardedCall([&] { maybe_start_tutorial(context); });
}

void ToolHooks::AddTutorialOverlays() {
  if (add_tutorial_overlays) GuardedCall([&] { add_tutorial_overlays(); });
}

const char* ToolHooks::HandName(const Controller& controller) { return controller.index() == 0 ? "left" : "right"; }

void ToolHooks::ResetForTests() {
  // Also releases whatever the plugged-in functions had captured.
  events = nullptr;
  maybe_start_tutorial = nullptr;
  add_tutorial_overlays = nullptr;
}

}  // namespace quillmar
