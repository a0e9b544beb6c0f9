#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "quillmar/commands.h"

namespace quillmar::testing {

struct CommandResult {
  int status;
  std::string out;
  std::string err;
};

// Runs "quillmar ARGS..." in-process, capturing what it writes.
inline CommandResult Quillmar(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int status = cli::RunCommandLine(args, {out, err});
  return {status, out.str(), err.str()};
}

}  // namespace quillmar::testing
