#pragma once

#include <functional>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillmar::cli {

// Where a command writes; tests pass string streams.
struct Streams {
  std::ostream& out;
  std::ostream& err;
};

using Arguments = std::span<const std::string>;

struct Command {
  std::string_view name;
  std::string_view usage;    // the arguments, for "quillmar help"
  std::string_view summary;  // one line
  std::function<int(Arguments, Streams)> run;
};

// Every subcommand of the quillmar program, in the order "help" lists them.
const std::vector<Command>& AllCommands();

// Runs "quillmar ARGS...": the first argument names the command.
int RunCommandLine(Arguments args, Streams streams);

// The subcommands, one file each.
int RunCampaign(Arguments args, Streams streams);
int RunInfo(Arguments args, Streams streams);
int RunProducts(Arguments args, Streams streams);
int RunGif(Arguments args, Streams streams);
int RunPlay(Arguments args, Streams streams);
int RunVrDemo(Arguments args, Streams streams);
int RunRenderTest(Arguments args, Streams streams);
int RunSnapshot(Arguments args, Streams streams);
int RunStore(Arguments args, Streams streams);
int RunTrace(Arguments args, Streams streams);
int RunVerify(Arguments args, Streams streams);

}  // namespace quillmar::cli
