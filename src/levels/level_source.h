#pragma once

// The readable form in which the built-in levels and their reference
// solutions are written: a few "key: value" lines, then one grid of
// two-character tokens per height. data/levels/README.md describes it.

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "levels/records.h"
#include "sim/model.h"

namespace quillmar {

// "FILE:LINE: what is wrong".
class LevelSourceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The largest box a level preview shows (cells in x, y, z).
inline constexpr Int3 kPreviewLimits{23, 17, 13};

// The skies a level can name as its background ("Bkgnd " + name is the
// scene the game loads).
const std::vector<std::string>& SkyNames();

// A reference solution: the player's blocks and the result it must give.
struct SolutionSource {
  int slot = 1;
  int cycles = 0;  // cycles the run takes to solve the level
  int blocks = 0;  // player blocks it uses
  int min_input_steps = 0;
  Model model;
};

struct LevelSource {
  LevelFile level;  // every field but blocks, which the model gives
  Model model;
  std::vector<SolutionSource> solutions;
};

// Parses and checks one source file. The level needs a centre marker, a
// known sky and a preview box within kPreviewLimits (unless it says why not
// with "oversize:"); solutions may only place player machines that the level
// does not hide, and record how many they place. A solution may repeat the
// level's own tokens at their cells (for readability); anything else over a
// level block is an error.
LevelSource ParseLevelSource(std::string_view text, const std::string& file_name);

// The hidden_blocks bits of "conveyor welder ..." or a number.
int ParseHiddenBlocks(std::string_view text, std::string& error);

}  // namespace quillmar
