// quillmar trace LEVEL [SOLUTION] [--cycles N] [--products FILE]: the
// geometry of every cycle as one JSON line.

#include <ostream>

#include "quillmar/commands.h"
#include "quillmar/play_run.h"
#include "quillmar/trace_line.h"

namespace quillmar::cli {

int RunTrace(Arguments args, Streams streams) {
  static constexpr PlayCommand kTrace{"trace", "LEVEL.jlv [SOLUTION.jsl] [--cycles N] [--products FILE]",
                                      "--cycles", 100, false};
  PlayArguments parsed;
  PlayModel play;
  if (!OpenPlay(kTrace, args, streams, parsed, play)) return 2;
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
