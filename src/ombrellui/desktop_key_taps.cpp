#include "ombrellui/desktop_key_taps.h"

#include <SDL.h>

#include <utility>

namespace quillmar {

DesktopKeyTaps::DesktopKeyTaps() { SDL_AddEventWatch(&DesktopKeyTaps::Watch, this); }

DesktopKeyTaps::~DesktopKeyTaps() { SDL_DelEventWatch(&DesktopKeyTaps::Watch, this); }

std::set<int> DesktopKeyTaps::Take() {
  std::lock_guard lock(mutex_);
  return std::exchange(pressed_, {});
}

int DesktopKeyTaps::Watch(void* self, SDL_Event* event) {
  if (event->type == SDL_KEYDOWN && event->key.repeat == 0) {
    auto* taps = static_cast<DesktopKeyTaps*>(self);
    std::lock_guard lock(taps->mutex_);
    taps->pressed_.insert(static_cast<int>(event->key.keysym.scancode));
  }
  return 1;
}

}  // namespace quillmar
