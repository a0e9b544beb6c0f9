/*
 * Keeps the table of subcommands and picks the one to run from the command line. RunCommandLine
 * compares the first argument with the names in the table, hands the remaining arguments to the
 * matching function and returns its exit code. Help is an entry of the same table and prints its
 * list from it, so a new entry can be run and is listed without further changes.
 */
#include "quillmar/commands.h"

#include <ostream>

namespace quillmar::cli {
namespace {

// Declared ahead because the table refers to RunHelp and RunHelp reads the table.
int RunHelp(Arguments, Streams streams);

}  // namespace

// The table is built on the first call and kept until the program ends, so the returned reference
// stays valid.
const std::vector<Command>& AllCommands() {
  static const std::vector<Command> commands = {
      {"help", "", "list the commands", RunHelp},
      {"play",
       "[LEVEL.jlv | CODENAME] [SOLUTION.jsl] [--slot N] [--vr openxr|desktop|script FILE|none] [--data-dir DIR] "
       "[--headless] [--size WxH] [--frames N] [--screenshot OUT.png] [--picture-at FRAME OUT.png] "
       "[--gif OUT.gif [--gif-every N] [--gif-size WxH]] [--run] [--speed C] [--events FILE]",
       "the game: a level played with the headset, the desktop simulator (F1: its keys) or a controller script",
       RunPlay},
      {"vr-demo",
       "[SCENE] [--vr openxr|desktop|script FILE|none] [--data-dir DIR] [--headless] [--size WxH] [--frames N] "
       "[--screenshot OUT.png] [--picture-at FRAME OUT.png] [--gif OUT.gif [--gif-every N] [--gif-size WxH]]",
       "the VR library's demo: dialog, keyboard, menu, log console, cubes to grab and throw",
       RunVrDemo},
      {"info", "FILE", "blocks by kind, bounds, centre and preview box of a level or solution",
       RunInfo},
      {"campaign", "build|check|show", "the built-in levels from their sources, checked by their reference solutions",
       RunCampaign},
      {"products", "", "the product kinds: looks and the orientations an output accepts", RunProducts},
      {"store", "show|update", "the level store's categories and levels, or one update from the server",
       RunStore},
      {"render-test", "[OUT.png] [--window] [--size WxH] [--time S] [--frames N]",
       "draw the renderer's showcase scene headless into a PNG, or in a window", RunRenderTest},
      {"snapshot", "LEVEL.jlv [SOLUTION.jsl] [--cycle N] [--delta D] [--size WxH] -o OUT.png",
       "the factory at a cycle, rendered headless under its sky", RunSnapshot},
      {"gif", "LEVEL.jlv SOLUTION.jsl -o OUT.gif [--cycles N] [--fps F] [--frames-per-cycle K] [--size WxH]",
       "an animated picture of a solution running", RunGif},
      {"trace", "LEVEL.jlv [SOLUTION.jsl] [--cycles N] [--products FILE]",
       "the geometry of each cycle as a JSON line", RunTrace},
      {"verify", "LEVEL.jlv SOLUTION.jsl [--max-cycles N] [--products FILE]",
       "run a solution and report whether it solves the level", RunVerify},
  };
  return commands;
}

namespace {

int RunHelp(Arguments, Streams streams) {
  streams.out << "Quillmar, a factory-building puzzle game.\n\n"
              << "usage: quillmar COMMAND [ARGUMENTS]\n\ncommands:\n";
  for (const Command& command : AllCommands()) {
    std::string left = "  " + std::string(command.name);
    if (!command.usage.empty()) left += " " + std::string(command.usage);
    // A long usage line puts its summary on a line of its own, in the column.
    constexpr size_t kSummaryColumn = 34;
    // "  store show|update" has 19 characters and is padded to 34, with its summary on the same
    // line. A text of exactly 34 already moves the summary to the next line, where 34 spaces keep
    // it in the same column.
    if (left.size() < kSummaryColumn) {
      left.resize(kSummaryColumn, ' ');
    } else {
      left += "\n" + std::string(kSummaryColumn, ' ');
    }
    streams.out << left << " " << command.summary << "\n";
  }
  return 0;
}

}  // namespace

// No arguments at all means help and exit code 0, while an unknown name is an error with 2. Names
// must match exactly.
int RunCommandLine(Arguments args, Streams streams) {
  if (args.empty()) return RunHelp(args, streams);
  for (const Command& command : AllCommands()) {
    // The command sees its arguments without its own name. The span is a view, so the caller's
    // strings must outlive the run.
    if (args[0] == command.name) return command.run(args.subspan(1), streams);
  }
  streams.err << "quillmar: unknown command \"" << args[0] << "\" (see \"quillmar help\")\n";
  return 2;
}

}  // namespace quillmar::cli
