#pragma once

// Where the program around the game plugs in: the program that frames a
// placed level (the desktop simulator). An empty hook is a part that is not
// there: the game then goes on without it.

#include <functional>

namespace quillmar {

struct GameHooks {
  // When a level's World has been placed (the desktop simulator frames it).
  std::function<void()> level_placed;
};

}  // namespace quillmar
