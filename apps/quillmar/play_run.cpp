/*
 * Takes a play command from its arguments to the end of a simulation. OpenPlay parses the
 * arguments and has LoadPlayModel read the files and join level and solution into one model, which
 * RunCycles then steps. Problems travel up as optional messages, where an empty optional means
 * success, and OpenPlay prints them. RunCycles instead reports through a RunResult, turning
 * exceptions from building or stepping a geometry into a Failed end.
 */
#include "quillmar/play_run.h"

#include <charconv>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "levels/product_table.h"
#include "quillmar/model_file.h"

namespace quillmar::cli {

std::optional<std::string> ParsePlayArguments(Arguments args, const std::string& count_option,
                                              int64_t default_cycles, bool solution_required,
                                              PlayArguments& out) {
  out.cycles = default_cycles;
  std::vector<std::string> positional;
  // Options and files may be mixed in any order, and a repeated option replaces its earlier value.
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == count_option || arg == "--products") {
      if (i + 1 == args.size()) return arg + " needs a value";
      // The next argument is taken as the value whatever it looks like, even if it starts with
      // "--".
      const std::string& value = args[++i];
      if (arg == "--products") {
        out.products_path = value;
        continue;
      }
      int64_t n = 0;
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
      // from_chars reports a number beyond int64_t through ec and stops early at trailing text, so
      // both "99999999999999999999" and "12x" are refused; 0 is accepted.
      if (ec != std::errc() || end != value.data() + value.size() || n < 0) {
        return arg + " needs a count of cycles, not \"" + value + "\"";
      }
      out.cycles = n;
    } else if (arg.starts_with("--")) {
      return "unknown option " + arg;
    } else {
      positional.push_back(arg);
    }
  }
  const size_t least = solution_required ? 2 : 1;
  if (positional.size() < least || positional.size() > 2) return "wrong number of files";
  out.level_path = positional[0];
  if (positional.size() == 2) out.solution_path = positional[1];
  return std::nullopt;
}

std::optional<std::string> ReadProductDefinitions(const std::string& path,
                                                  ProductDefinitions& out) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return path + ": cannot be opened";
  std::stringstream text;
  text << file.rdbuf();
  nlohmann::json document;
  try {
    document = nlohmann::json::parse(text.str());
  } catch (const nlohmann::json::parse_error& e) {
    return path + ": not valid JSON (" + e.what() + ")";
  }
  // The game's own product table (data/products/ProductTable.json) also serves.
  if (document.is_object() && document.contains("products")) {
    try {
      out = SharedDefinitions(ReadProductTable(text.str()));
    } catch (const ProductTableError& e) {
      return path + ": " + e.what();
    }
    return std::nullopt;
  }
  if (!document.is_array()) return path + ": not a JSON array of rotation masks";
  // Filled apart from out and moved there at the end, so a bad entry leaves out unchanged.
  auto definitions = std::make_shared<std::vector<ProductDefinition>>();
  for (size_t i = 0; i < document.size(); ++i) {
    // Masks of 2^63 and above occur: read them as unsigned integers only.
    if (!document[i].is_number_unsigned()) {
      return path + ": entry " + std::to_string(i) + " is not an unsigned 64-bit integer";
    }
    definitions->push_back({document[i].get<uint64_t>()});
  }
  out = std::move(definitions);
  return std::nullopt;
}

bool OpenPlay(const PlayCommand& command, Arguments args, Streams streams, PlayArguments& parsed,
              PlayModel& play) {
  if (auto problem = ParsePlayArguments(args, command.count_option, command.default_cycles,
                                        command.solution_required, parsed)) {
    streams.err << "quillmar " << command.name << ": " << *problem << "\n"
                << "usage: quillmar " << command.name << " " << command.usage << "\n";
    return false;
  }
  if (auto problem = LoadPlayModel(parsed, play)) {
    streams.err << *problem << "\n";
    return false;
  }
  return true;
}

// The model is assigned last. After a failure out may already hold the solution's block count or
// the definitions, so use it only when no message comes back.
std::optional<std::string> LoadPlayModel(const PlayArguments& args, PlayModel& out) {
  ModelFileResult level = ReadModelFile(args.level_path);
  if (!level.model) return level.error;
  // Without a solution file this stays a default-constructed Model, which gives the union below
  // its second operand.
  Model solution;
  if (args.solution_path) {
    ModelFileResult stored = ReadModelFile(*args.solution_path);
    if (!stored.model) return stored.error;
    solution = std::move(*stored.model);
    // A block record is four integers, so a list of 12 values counts as 3 blocks.
    out.solution_blocks = static_cast<int64_t>(stored.stored->blocks.size() / 4);
  }
  if (args.products_path) {
    if (auto problem = ReadProductDefinitions(*args.products_path, out.definitions)) {
      return problem;
    }
  }
  try {
    out.model = Model::MakeUnion(*level.model, solution, /*remove_invisible_blocks=*/true);
  } catch (const std::exception& e) {
    return args.level_path + ": " + e.what();
  }
  return std::nullopt;
}

// on_geometry gets a geometry before its end is tested, so the invalid or complete one is handed
// over too. With max_steps 0 it still sees cycle 0, and with 3 it sees at most cycles 0 to 3.
RunResult RunCycles(const PlayModel& play, int64_t max_steps,
                    const std::function<void(int64_t cycle, const Geometry&)>& on_geometry) {
  RunResult result;
  std::shared_ptr<const Geometry> geometry;
  try {
    geometry = play.model.BuildInitialGeometry(play.definitions);
  } catch (const std::exception& e) {
    return {RunResult::End::Failed, 0, e.what()};
  }
  for (int64_t cycle = 0;; ++cycle) {
    on_geometry(cycle, *geometry);
    result.cycle = cycle;
    // Tested before completeness, so a geometry that is both ends the run as Invalid.
    if (geometry->is_invalid) {
      result.end = RunResult::End::Invalid;
      return result;
    }
    if (geometry->ValidCompleteSolution()) {
      result.end = RunResult::End::Complete;
      return result;
    }
    // The end is still the default StepLimit here. Coming after the two tests above, this lets a
    // solution completed on the very last step count as Complete. The test is for equality, so
    // max_steps must not be negative.
    if (cycle == max_steps) return result;
    try {
      // The assignment drops this function's hold on the old geometry, so on_geometry must not
      // keep its reference beyond the call.
      geometry = Geometry::ComputeNextStep(*geometry);
    } catch (const std::exception& e) {
      // The cycle reported is the one that could not be computed: a throw while stepping from
      // cycle 4 gives 5.
      return {RunResult::End::Failed, cycle + 1, e.what()};
    }
  }
}

}  // namespace quillmar::cli
