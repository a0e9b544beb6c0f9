/*
 * Gathers key, left button and wheel events from an SDL event watch as they are queued, until Take
 * hands them over as one batch.
 */
#include "ombrellui/desktop_key_taps.h"

#include <SDL.h>

#include <utility>

namespace quillmar {

DesktopKeyTaps::DesktopKeyTaps() { SDL_AddEventWatch(&DesktopKeyTaps::Watch, this); }

DesktopKeyTaps::~DesktopKeyTaps() { SDL_DelEventWatch(&DesktopKeyTaps::Watch, this); }

DesktopKeyTaps::Taps DesktopKeyTaps::Take() {
  std::lock_guard lock(mutex_);
  // Swapping under the lock puts an event in this batch or the next, not in both.
  return std::exchange(taps_, {});
}

int DesktopKeyTaps::Watch(void* self, SDL_Event* event) {
  auto* taps = static_cast<DesktopKeyTaps*>(self);
  if (event->type == SDL_KEYDOWN && event->key.repeat == 0) {
    std::lock_guard lock(taps->mutex_);
    taps->taps_.keys.insert(static_cast<int>(event->key.keysym.scancode));
  } else if (event->type == SDL_MOUSEBUTTONDOWN && event->button.button == SDL_BUTTON_LEFT) {
    std::lock_guard lock(taps->mutex_);
    taps->taps_.left_button = true;
  } else if (event->type == SDL_MOUSEWHEEL) {
    // A flipped wheel reports y with the opposite sign, so it is turned back.
    const int notches = event->wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event->wheel.y : event->wheel.y;
    std::lock_guard lock(taps->mutex_);
    taps->taps_.wheel += notches;
  }
  return 1;
}

}  // namespace quillmar
