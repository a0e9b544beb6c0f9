// quillmar trace LEVEL [SOLUTION] [--cycles N] [--products FILE]: the
// geometry of every cycle as one JSON line.

#include <ostream>

#include "quillmar/commands.h"
#include "quillmar/play_run.h"
#include "quillmar/trace_line.h"

namespace quillmar::cli {

int RunTrace(Arguments args, Streams streams) {
  PlayArguments parsed;
  if (auto problem = ParsePlayArguments(args, "--cycles", 100, false, parsed)) {
    streams.err << "quillmar trace: " << *problem << "\n"
                << "usage: quillmar trace LEVEL.jlv [SOLUTION.jsl] [--cycles N] "
                   "[--products FILE]\n";
    return 2;
  }
  PlayModel play;
  if (auto problem = LoadPlayModel(parsed, play)) {
    streams.err << *problem << "\n";
    return 2;
  }
  const RunResult result = RunCycles(play, parsed.cycles, [&](int64_t cycle, const Geometry& g) {
    streams.out << TraceLine(cycle, g) << "\n";
  });
  if (result.end == RunResult::End::Failed) {
    streams.out << TraceErrorLine(result.cycle, result.error) << "\n";
    return 3;
  }
  return 0;
}

}  // namespace quillmar::cli
