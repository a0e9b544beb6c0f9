#pragma once

// The keys that went down since the last look, released or not. At the
// software renderer's few frames per second a quick tap goes down and up
// between two frames, and the keyboard state read once per frame would never
// show it: a tap then still counts as held for one frame.

#include <mutex>
#include <set>

union SDL_Event;

namespace quillmar {

class DesktopKeyTaps {
 public:
  DesktopKeyTaps();
  ~DesktopKeyTaps();
  DesktopKeyTaps(const DesktopKeyTaps&) = delete;
  DesktopKeyTaps& operator=(const DesktopKeyTaps&) = delete;

  // The scancodes pressed since the last call (a key held down and
  // repeating counts once).
  std::set<int> Take();

 private:
  static int Watch(void* self, SDL_Event* event);

  // SDL may call its event watchers on the thread that queues an event.
  std::mutex mutex_;
  std::set<int> pressed_;
};

}  // namespace quillmar
