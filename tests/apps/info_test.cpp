/*
 * Runs the info and help commands in-process and checks their exit status and captured text. A
 * readable level is reported on standard output; one that cannot be opened, decoded or parsed must
 * give status 2 and an error that starts with its path. Sample levels come from the test data
 * folder, while the broken JSON is written to the temporary folder by the test that needs it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "apps/test_paths.h"
#include "apps/run_command.h"

namespace quillmar::cli {
namespace {

using testing::CommandResult;
using testing::Quillmar;

TEST(InfoCommand, CountsBlocksByKindAndDescribesTheBox) {
  const std::string path = testing::TestDataPath("levels/info_sample.jlv");
  const CommandResult run = Quillmar({"info", path});
  ASSERT_EQ(run.status, 0) << run.err;
  // The whole report is compared, so order and spacing count too. The kinds add up to the total: 1
  // + 1 + 1 + 2 + 4 + 1 = 10.
  EXPECT_EQ(run.out, path + ": 10 blocks\n"
                            "  conveyor                       1\n"
                            "  input conveyor                 1\n"
                            "  output number                  1\n"
                            "  product kind 3                 2\n"
                            "  wall kind 0                    4\n"
                            "  wall kind 3 (centre marker)    1\n"
                            "bounds: (0, 0, 0) to (3, 3, 0)\n"
                            "centre: (1, 3, 0) (centre marker)\n"
                            "preview box: (0, 0, 0) to (3, 3, 0)\n"
                            "min_input_steps: 0 (not set: 4)\n");
}

TEST(InfoCommand, UnreadableFilesGetOneLineAndStatus2) {
  const struct {
    std::string file;
    std::string message;
  } cases[] = {
      {"levels/bad_rotation.jlv", ": block record 2: invalid rotation code 9\n"},
      {"levels/does_not_exist.jlv", ": cannot be opened\n"},
  };
  for (const auto& c : cases) {
    const std::string path = testing::TestDataPath(c.file);
    const CommandResult run = Quillmar({"info", path});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, path + c.message);
    EXPECT_TRUE(run.out.empty());
  }
}

TEST(InfoCommand, MalformedJsonNamesTheFile) {
  const std::string path = ::testing::TempDir() + "/broken.jsl";
  FILE* file = std::fopen(path.c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fputs("{\"blocks\": [114, 0, 0", file);
  std::fclose(file);
  const CommandResult run = Quillmar({"info", path});
  EXPECT_EQ(run.status, 2);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test that
  // leaves the rest of the message free.
  EXPECT_EQ(run.err.rfind(path + ": not valid JSON", 0), 0u) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);

  // Reopening with "w" empties the file first. The new text is valid JSON, but its fourth entry is
  // a string: integer 3 of record 0, counting both from zero.
  FILE* wrong = std::fopen(path.c_str(), "w");
  std::fputs("{\"blocks\": [114, 0, 0, \"x\"]}", wrong);
  std::fclose(wrong);
  EXPECT_EQ(Quillmar({"info", path}).err, path + ": block record 0: integer 3 is not a 32-bit integer\n");
}

TEST(CommandLine, HelpListsCommandsAndUnknownCommandsFail) {
  const CommandResult help = Quillmar({"help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("info FILE"), std::string::npos);
  // An empty command line prints the same text as help.
  EXPECT_EQ(Quillmar({}).out, help.out);
  const CommandResult unknown = Quillmar({"fly"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.err.find("unknown command \"fly\""), std::string::npos);
}

}  // namespace
}  // namespace quillmar::cli
