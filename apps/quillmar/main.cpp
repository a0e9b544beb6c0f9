/*
 * Passes the arguments after the program name to RunCommandLine and returns its result as the exit
 * status.
 */
#include <iostream>
#include <string>
#include <vector>

#include "quillmar/commands.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return quillmar::cli::RunCommandLine(args, {std::cout, std::cerr});
}
