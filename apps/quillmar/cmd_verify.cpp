// quillmar verify LEVEL SOLUTION [--max-cycles N] [--products FILE]: runs a
// solution as the game does and says whether, and how fast, it solves.

#include <ostream>

#include "quillmar/commands.h"
#include "quillmar/play_run.h"

namespace quillmar::cli {
namespace {

// The first output showing a wrong delivery.
int WrongOutput(const Geometry& g) {
  const std::vector<int32_t>& tags = *g.current_output_tags;
  for (size_t k = 1; k < tags.size(); ++k) {
    if (tags[k] == OutputNumberBlock::TAGX) return static_cast<int>(k);
  }
  return 0;
}

}  // namespace

int RunVerify(Arguments args, Streams streams) {
  static constexpr PlayCommand kVerify{"verify", "LEVEL.jlv SOLUTION.jsl [--max-cycles N] [--products FILE]",
                                       "--max-cycles", 100000, true};
  PlayArguments parsed;
  PlayModel play;
  if (!OpenPlay(kVerify, args, streams, parsed, play)) return 2;
  int wrong_output = 0;
  const RunResult result = RunCycles(play, parsed.cycles, [&](int64_t, const Geometry& g) {
    if (g.is_invalid) wrong_output = WrongOutput(g);
  });
  switch (result.end) {
    case RunResult::End::Complete:
      streams.out << "solved in " << result.cycle << " cycles, " << play.solution_blocks
                  << " blocks\n";
      return 0;
    case RunResult::End::Invalid:
      streams.out << "wrong product at output " << wrong_output << " in cycle " << result.cycle
                  << "\n";
      return 1;
    case RunResult::End::StepLimit:
      streams.out << "not solved after " << result.cycle << " cycles\n";
      return 1;
    case RunResult::End::Failed:
      streams.out << "cycle " << result.cycle << " could not be computed: " << result.error
                  << "\n";
      return 1;
  }
  return 1;
}

}  // namespace quillmar::cli
