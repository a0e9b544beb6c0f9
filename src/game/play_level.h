#pragma once

// The level a game opens and the player's solution in it: from a level
// file, a codename (the store, else the built-in levels, then the custom
// levels) or the first built-in level, and a solution file or a slot of the
// level in DATA_DIR. Kept apart from the engine: only files and models.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "levels/records.h"
#include "sim/model.h"

namespace quillmar {

struct PlayLevel {
  std::shared_ptr<LevelFile> level_file;
  std::shared_ptr<SolutionFile> solution_file;  // its source_file is where it is saved
  std::shared_ptr<Model> model_base;            // a level without blocks: the starting floor
  std::shared_ptr<Model> model;
  int slot = 0;  // the solution's slot; 0 for a solution file named by the player
};

// `level`: a ".jlv" file (or any existing file), a codename, or empty for
// the first built-in level. `solution`: a ".jsl" file, which need not exist
// yet; empty: slot `slot` of the level. A message naming the file and the
// reason when the level cannot be opened.
std::variant<PlayLevel, std::string> OpenPlayLevel(const std::string& level, const std::filesystem::path& solution,
                                                   int slot);

// Decodes a level and a solution: the level's blocks (a level without
// blocks: the starting floor; `model_base` when given) and the solution's.
// A message naming the level (`name`) or the solution file and the reason
// when one cannot be decoded.
std::variant<PlayLevel, std::string> DecodePlayLevel(std::shared_ptr<LevelFile> level,
                                                     std::shared_ptr<SolutionFile> solution,
                                                     std::shared_ptr<Model> model_base, const std::string& name);

// The floor a level without blocks opens on: 17 by 17 walls of kind 0 at
// height -1, not modified.
Model StartingFloor();

}  // namespace quillmar
