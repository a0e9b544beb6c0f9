// quillmar campaign build | check | show: the built-in levels from their
// sources, their reference solutions run through the simulation, and a
// picture of a run for level authors.

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <tuple>
#include <ostream>
#include <string>

#include "levels/campaign_build.h"
#include "levels/factory_run.h"
#include "levels/level_source.h"
#include "levels/product_table.h"
#include "levels/settings.h"
#include "quillmar/commands.h"
#include "sim/block_cast.h"

namespace quillmar::cli {
namespace {
namespace fs = std::filesystem;

// Printed for a missing or unknown subcommand, for a bad option, and when show is not given
// exactly one file. The exit status is 2 in those cases.
constexpr const char* kCampaignUsage =
    "usage: quillmar campaign build [--resources DIR]\n"
    "       quillmar campaign check [--resources DIR] [LEVEL_FILE...]\n"
    "       quillmar campaign show LEVEL_FILE [--slot N] [--cycles N] [--resources DIR]\n";

// One set of options serves the three subcommands, so an option that a subcommand has no use for
// is accepted and ignored: build takes only resources from here. An empty files list makes check
// read the whole source directory, while show insists on one entry.
struct Options {
  fs::path resources = DefaultResourcesDir();
  std::vector<std::string> files;
  int slot = 0;  // 0: the level without the player's blocks
  int cycles = 40;
};

// Fills options from the arguments after the subcommand. False means the message has already been
// written to err, so the caller just returns its status.
bool ParseOptions(Arguments args, Options& options, std::ostream& err) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool has_value = i + 1 < args.size();
    try {
      if (arg == "--resources" && has_value) {
        options.resources = args[++i];
      } else if (arg == "--slot" && has_value) {
        options.slot = std::stoi(args[++i]);
      } else if (arg == "--cycles" && has_value) {
        options.cycles = std::stoi(args[++i]);
      } else if (arg.rfind("--", 0) == 0) {
        // An option that takes a value but stands last also ends up here, because has_value is
        // false for it.
        err << kCampaignUsage;
        return false;
      } else {
        options.files.push_back(arg);
      }
    } catch (const std::exception&) {
      // std::stoi throws on text that is no number and on one too large for an int. arg still
      // refers to the option rather than its value, since it was bound before ++i, so the message
      // names the option.
      err << "quillmar campaign: " << arg << " needs a number\n" << kCampaignUsage;
      return false;
    }
  }
  return true;
}

fs::path SourceDir(const Options& options) { return options.resources / "levels" / "src"; }

LevelSource ReadSource(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw LevelSourceError(file.string() + ": cannot be read");
  std::ostringstream text;
  text << in.rdbuf();
  return ParseLevelSource(text.str(), file.filename().string());
}

// Named files are read in the order given; with none named, every .level file directly in the
// source directory is read.
std::vector<LevelSource> ReadSources(const Options& options) {
  if (options.files.empty()) {
    std::vector<LevelSource> sources;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(SourceDir(options))) {
      if (entry.path().extension() == ".level") files.push_back(entry.path());
    }
    // Directory iteration has no defined order, so sorting keeps the report the same from run to
    // run.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) sources.push_back(ReadSource(file));
    return sources;
  }
  std::vector<LevelSource> sources;
  for (const std::string& file : options.files) sources.push_back(ReadSource(file));
  return sources;
}

int Build(const Options& options, Streams streams) {
  const BuiltCampaign campaign = BuildCampaign(SourceDir(options));
  const fs::path store = options.resources / "levels" / "BuiltInLevels.json";
  const fs::path solutions = options.resources / "levels" / "solutions";
  WriteCampaign(campaign, store, solutions);
  streams.out << "wrote " << campaign.store.levels.size() << " levels to " << store.string()
              << " and " << campaign.solutions.size() << " solutions to " << solutions.string()
              << "\n";
  return 0;
}

// A run long enough for the recorded solution and then some.
int CycleLimit(int recorded) { return recorded * 2 + 200; }

// Runs each reference solution against its level and then the level with no solution at all.
// Failures are counted rather than ending the loop, so one call reports on all the levels; the
// status is 1 when there was at least one.
int Check(const Options& options, Streams streams) {
  const ProductDefinitions definitions =
      SharedDefinitions(LoadProductTable(ProductTableFile(options.resources)));
  int failures = 0;
  for (const LevelSource& source : ReadSources(options)) {
    const std::string& name = source.level.codename;
    int longest = 0;
    for (const SolutionSource& solution : source.solutions) {
      // The limit leaves room beyond the recorded count: a solution recorded at 40 cycles may run
      // for 280. A slower solution can then still finish and show its real count in the report.
      const FactoryRunResult run =
          RunFactory(source.model, solution.model, definitions, CycleLimit(solution.cycles));
      // Solving is not enough: the cycle count must equal the recorded one, so a run that has
      // become faster fails too.
      const bool ok = run.outcome == FactoryRunResult::Outcome::Solved &&
                      run.cycles == solution.cycles;
      longest = std::max(longest, solution.cycles);
      streams.out << (ok ? "ok   " : "FAIL ") << name << " s" << solution.slot << ": "
                  << OutcomeName(run.outcome) << " in " << run.cycles << " cycles (recorded "
                  << solution.cycles << "), " << solution.blocks << " blocks  "
                  << source.level.title << (run.error.empty() ? "" : "  " + run.error) << "\n";
      failures += ok ? 0 : 1;
    }
    // The empty model shows what the level does by itself, for as long as its slowest recorded
    // solution would be given. Without solutions longest stays 0 and the limit is 200.
    const FactoryRunResult empty = RunFactory(source.model, Model(), definitions,
                                              CycleLimit(longest));
    // A level must neither solve itself nor fail before the player has placed a block. A missing
    // reference solution is reported here as well, and both together count as one failure.
    if (source.solutions.empty() || empty.outcome == FactoryRunResult::Outcome::Solved ||
        empty.outcome == FactoryRunResult::Outcome::Failed) {
      streams.out << "FAIL " << name << " without blocks: " << OutcomeName(empty.outcome)
                  << (source.solutions.empty() ? ", and no reference solution" : "") << "\n";
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}

// The character for one block in the printed layers. The first matching test wins, so their order
// matters: input conveyors are tested before conveyors, and both extensions before the blocker and
// pusher themselves.
char MachineLetter(const Block& block) {
  if (auto product = AsBlock<ProductBlock>(&block)) {
    // The mask keeps the index inside the 16 digits, so kinds 1 and 17 both show as 1.
    return "0123456789abcdef"[product->kind & 15];
  }
  const UnitVector3Int forward = block.rotation.forward();
  const char arrow = forward == UnitVector3Int::forward ? '^'
                     : forward == UnitVector3Int::back  ? 'v'
                     : forward == UnitVector3Int::right ? '>'
                     : forward == UnitVector3Int::left  ? '<'
                     : forward == UnitVector3Int::up    ? 'u'
                                                        : 'd';
  if (IsBlock<InputConveyorBlock>(&block)) return 'I';
  if (IsBlock<ConveyorBlock>(&block)) return arrow;
  if (IsBlock<OutputNumberBlock>(&block)) return 'O';
  if (IsBlock<WelderBlock>(&block)) return 'W';
  if (IsBlock<SensorBlock>(&block)) return 'S';
  if (IsBlock<ConduitBlock>(&block)) return 'D';
  if (IsBlock<BlockerExtensionBlock>(&block)) return 'x';
  if (IsBlock<PusherExtensionBlock>(&block)) return 'e';
  if (IsBlock<BlockerBlock>(&block)) return 'B';
  if (IsBlock<PusherBlock>(&block)) return 'P';
  if (IsBlock<EvisceratorBlock>(&block)) return 'E';
  if (IsBlock<MillerBlock>(&block)) return 'M';
  if (IsBlock<RotatorBlock>(&block)) return 'R';
  if (IsBlock<PlatformBlock>(&block)) return 'F';
  return '?';
}

// Collects one character per cell, then prints the layers side by side. Later writes decide what a
// shared cell shows, so walls go in before blocks.
void PrintGeometry(int cycle, const Geometry& geometry, std::ostream& out) {
  std::map<std::tuple<int, int, int>, char> cells;
  Int3 min = geometry.settings->model_bounds_min, max = geometry.settings->model_bounds_max;
  for (const auto& [cell, wall] : *geometry.walls) {
    // Removed walls are left out, so their cells print as a dot unless a block stands there.
    if (!wall->IsRemoved()) cells[{cell.y, cell.z, cell.x}] = '#';
  }
  for (const Block* block : geometry.blocks) {
    // Looking up a new cell creates it with the value 0, which the test below reads as nothing
    // drawn yet. A wall already there is kept.
    char& c = cells[{block->position.y, block->position.z, block->position.x}];
    // A pusher shows over its retracted extension.
    if (c == 0 || c == 'e' || c == 'x') c = MachineLetter(*block);
  }
  out << "cycle " << cycle << "  outputs:";
  if (geometry.current_output_tags) {
    // Entry 0 is skipped, and the others are printed less 13, so a stored 15 shows as 2.
    for (size_t i = 1; i < geometry.current_output_tags->size(); ++i) {
      out << " " << (*geometry.current_output_tags)[i] - 13;
    }
  }
  out << (geometry.is_invalid ? "  WRONG" : "") << "\n";
  // One text line per z, highest first, holding a strip of x for each y. Bounds of 0 to 4 in x, 0
  // to 2 in y and 0 to 3 in z give four lines of three strips, five characters wide. Cells outside
  // the bounds are not printed.
  for (int z = max.z; z >= min.z; --z) {
    for (int y = min.y; y <= max.y; ++y) {
      for (int x = min.x; x <= max.x; ++x) {
        auto it = cells.find({y, z, x});
        out << (it == cells.end() ? '.' : it->second);
      }
      out << "  ";
    }
    out << "\n";
  }
}

int Show(const Options& options, Streams streams) {
  if (options.files.size() != 1) {
    streams.err << kCampaignUsage;
    return 2;
  }
  const ProductDefinitions definitions =
      SharedDefinitions(LoadProductTable(ProductTableFile(options.resources)));
  const LevelSource source = ReadSource(options.files[0]);
  Model solution;
  // A slot that no solution has leaves the model empty, so the level runs alone. If two solutions
  // share a slot, the later one is shown.
  for (const SolutionSource& candidate : source.solutions) {
    if (candidate.slot == options.slot) solution = candidate.model;
  }
  streams.out << "layers from y = low (left) to high (right), forward is up the page\n";
  // The callback prints the geometry it is handed for a cycle, with options.cycles as the limit of
  // the run.
  const FactoryRunResult run = RunFactory(
      source.model, solution, definitions, options.cycles,
      [&](int cycle, const Geometry& geometry) { PrintGeometry(cycle, geometry, streams.out); });
  streams.out << OutcomeName(run.outcome) << " after " << run.cycles << " cycles"
              << (run.error.empty() ? "" : ": " + run.error) << "\n";
  // The outcome does not affect the status: a run that fails or stays unsolved has still been
  // shown.
  return 0;
}

}  // namespace

// args[0] is the subcommand and the rest are its options, which are parsed before the subcommand
// is looked at. Exceptions from the subcommands end here as a message and status 1, the same
// status as a failed check.
int RunCampaign(Arguments args, Streams streams) {
  if (args.empty()) {
    streams.err << kCampaignUsage;
    return 2;
  }
  Options options;
  if (!ParseOptions(args.subspan(1), options, streams.err)) return 2;
  try {
    if (args[0] == "build") return Build(options, streams);
    if (args[0] == "check") return Check(options, streams);
    if (args[0] == "show") return Show(options, streams);
  } catch (const std::exception& error) {
    streams.err << "quillmar campaign: " << error.what() << "\n";
    return 1;
  }
  streams.err << kCampaignUsage;
  return 2;
}

}  // namespace quillmar::cli
