#pragma once

// What quillmar trace and quillmar verify share: the model the game plays
// (level and solution combined), the product definitions, the arguments,
// and running the simulation cycle by cycle.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "quillmar/commands.h"
#include "sim/geometry.h"
#include "sim/model.h"
#include "sim/product_definition.h"

namespace quillmar::cli {

struct PlayArguments {
  std::string level_path;
  std::optional<std::string> solution_path;
  int64_t cycles = 0;  // the most steps to compute
  std::optional<std::string> products_path;
};

// Reads "LEVEL [SOLUTION] [COUNT_OPTION N] [--products FILE]". Returns a
// message on a malformed command line.
std::optional<std::string> ParsePlayArguments(Arguments args, const std::string& count_option,
                                              int64_t default_cycles, bool solution_required,
                                              PlayArguments& out);

struct PlayModel {
  Model model;                  // the union the game runs
  int64_t solution_blocks = 0;  // block records of the solution file
  ProductDefinitions definitions;
};

// Loads the level, the solution (none: an empty one) and the product
// definitions, and combines the models as the game does: invisible blocks
// removed, the level winning a shared cell. Returns a one-line message for a
// file that cannot be read or decoded.
std::optional<std::string> LoadPlayModel(const PlayArguments& args, PlayModel& out);

// A command that plays a level: its name and usage for messages, and the
// arguments ParsePlayArguments takes.
struct PlayCommand {
  const char* name;
  const char* usage;
  const char* count_option;
  int64_t default_cycles;
  bool solution_required;
};

// Parses the command line and loads the model. On a problem writes it to
// streams.err (with the usage for a malformed command line) and gives false.
bool OpenPlay(const PlayCommand& command, Arguments args, Streams streams, PlayArguments& parsed,
              PlayModel& play);

// Reads a JSON array of unsigned 64-bit rotation masks, one per product kind.
std::optional<std::string> ReadProductDefinitions(const std::string& path,
                                                  ProductDefinitions& out);

struct RunResult {
  enum class End { StepLimit, Invalid, Complete, Failed };
  End end = End::StepLimit;
  int64_t cycle = 0;   // of the last geometry, or of the one that failed
  std::string error;   // when Failed
};

// Builds the geometry of cycle zero and steps until max_steps steps, an
// invalid geometry or a complete solution, handing each geometry to
// on_geometry. Only the current geometry is kept.
RunResult RunCycles(const PlayModel& play, int64_t max_steps,
                    const std::function<void(int64_t cycle, const Geometry&)>& on_geometry);

}  // namespace quillmar::cli
