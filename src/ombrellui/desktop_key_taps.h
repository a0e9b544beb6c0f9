#pragma once

// The keys and mouse presses that came since the last look, released or
// not, and the wheel's notches. At the software renderer's few frames per
// second a quick tap or click goes down and up between two frames, and the
// state read once per frame would never show it: a tap then still counts as
// held for one frame. Wheel notches have no state to read at all.

#include <mutex>
#include <set>

union SDL_Event;

namespace quillmar {

class DesktopKeyTaps {
 public:
  struct Taps {
    std::set<int> keys;         // scancodes (a key held down and repeating counts once)
    bool left_button = false;   // the left mouse button went down
    int wheel = 0;              // notches, away from the player positive
  };

  DesktopKeyTaps();
  ~DesktopKeyTaps();
  DesktopKeyTaps(const DesktopKeyTaps&) = delete;
  DesktopKeyTaps& operator=(const DesktopKeyTaps&) = delete;

  // What came since the last call.
  Taps Take();

 private:
  static int Watch(void* self, SDL_Event* event);

  // SDL may call its event watchers on the thread that queues an event.
  std::mutex mutex_;
  Taps taps_;
};

}  // namespace quillmar
