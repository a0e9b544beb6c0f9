#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "apps/run_command.h"
#include "apps/test_paths.h"

namespace quillmar::cli {
namespace {

using testing::CommandResult;
using testing::Quillmar;
using testing::TestDataPath;

// The belt line: an input at x = 0 releasing one product of kind 3 every
// four cycles, three belts (the solution) carrying it right, an output at
// x = 4 that wants ten of them.
const std::string kLevel = TestDataPath("levels/belt_line.jlv");
const std::string kSolution = TestDataPath("levels/belt_line.jsl");

std::vector<nlohmann::ordered_json> Lines(const std::string& text) {
  std::vector<nlohmann::ordered_json> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(nlohmann::ordered_json::parse(line));
  }
  return lines;
}

std::string WriteTempFile(const std::string& name, const std::string& text) {
  const std::string path = ::testing::TempDir() + "/" + name;
  FILE* file = std::fopen(path.c_str(), "w");
  EXPECT_NE(file, nullptr);
  std::fputs(text.c_str(), file);
  std::fclose(file);
  return path;
}

// By hand: the input fires in steps 1, 5, 9, ...; its product stands on the
// input's belt when released and is carried one cell a cycle, so it reaches
// the output cell four cycles later and is taken in the step after that.
// The tenth product is taken in step 41.
TEST(VerifyCommand, SolvesTheBeltLineInTheCyclesCountedByHand) {
  const CommandResult run = Quillmar({"verify", kLevel, kSolution});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "solved in 41 cycles, 3 blocks\n");

  const CommandResult short_run = Quillmar({"verify", kLevel, kSolution, "--max-cycles", "40"});
  EXPECT_EQ(short_run.status, 1);
  EXPECT_EQ(short_run.out, "not solved after 40 cycles\n");
}

TEST(VerifyCommand, ReportsTheFirstWrongDelivery) {
  const CommandResult run =
      Quillmar({"verify", TestDataPath("levels/wrong_kind.jlv"), kSolution});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "wrong product at output 1 in cycle 5\n");
}

// Pushed off the input's belt, a product keeps moving by itself.
TEST(VerifyCommand, WithoutBeltsTheProductsCoastToTheOutput) {
  const std::string empty = WriteTempFile("empty.jsl", "{\"blocks\": []}");
  const CommandResult run = Quillmar({"verify", kLevel, empty});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "solved in 41 cycles, 0 blocks\n");
}

TEST(VerifyCommand, OrientationsAreJudgedByTheProductsFile) {
  const std::string turned = TestDataPath("levels/turned_output.jlv");
  // Kind 3 accepting every relative rotation, or only the exact one (every
  // bit but 63 - 50 set: a mask above 2^63).
  const std::string any = WriteTempFile("any.json", "[0, 0, 0, 0]");
  const std::string exact = WriteTempFile("exact.json", "[0, 0, 0, 18446744073709543423]");
  EXPECT_EQ(Quillmar({"verify", turned, kSolution}).out, "solved in 41 cycles, 3 blocks\n");
  EXPECT_EQ(Quillmar({"verify", turned, kSolution, "--products", any}).out,
            "solved in 41 cycles, 3 blocks\n");
  EXPECT_EQ(Quillmar({"verify", turned, kSolution, "--products", exact}).out,
            "wrong product at output 1 in cycle 5\n");
  EXPECT_EQ(Quillmar({"verify", kLevel, kSolution, "--products", exact}).out,
            "solved in 41 cycles, 3 blocks\n");
}

TEST(VerifyCommand, BadArgumentsAndFilesGiveStatus2) {
  const std::string masks_as_floats = WriteTempFile("floats.json", "[0.5]");
  const struct {
    std::vector<std::string> args;
    std::string err_start;
  } cases[] = {
      {{"verify", kLevel}, "quillmar verify: wrong number of files"},
      {{"verify", kLevel, kSolution, "--max-cycles"}, "quillmar verify: --max-cycles needs a value"},
      {{"verify", kLevel, kSolution, "--max-cycles", "ten"},
       "quillmar verify: --max-cycles needs a count of cycles"},
      {{"verify", kLevel, kSolution, "--fast"}, "quillmar verify: unknown option --fast"},
      {{"verify", TestDataPath("levels/bad_rotation.jlv"), kSolution},
       TestDataPath("levels/bad_rotation.jlv") + ": block record 2"},
      {{"verify", kLevel, kSolution, "--products", masks_as_floats},
       masks_as_floats + ": entry 0 is not an unsigned 64-bit integer"},
  };
  for (const auto& c : cases) {
    const CommandResult run = Quillmar(c.args);
    EXPECT_EQ(run.status, 2) << c.err_start;
    EXPECT_EQ(run.err.rfind(c.err_start, 0), 0u) << run.err;
    EXPECT_TRUE(run.out.empty());
  }
}

TEST(TraceCommand, FollowsTheProductCycleByCycleUntilSolved) {
  const CommandResult run = Quillmar({"trace", kLevel, kSolution});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<nlohmann::ordered_json> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 42u);  // cycles 0 to 41, the last one complete

  std::vector<std::string> keys;
  for (const auto& [key, value] : lines[0].items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "cycle", "blocks", "groups", "electricity", "rotations", "group_rotations",
                      "welds", "weld_mesh", "electricity_mesh", "eviscerated", "inputs",
                      "outputs", "sounds", "invalid", "complete", "settings", "output_numbers"}));
  EXPECT_EQ(lines[0]["inputs"], nullptr);
  EXPECT_EQ(lines[0]["settings"].dump(),
            R"({"inputs":[[1,4,[[124,0,2,0,50]]]],"outputs":[[1,[[124,4,2,0,50]]]],)"
            R"("bounds":[[0,0,0],[4,2,0]]})");
  EXPECT_EQ(lines[0]["output_numbers"].dump(), "[[4,1,0,1]]");
  EXPECT_FALSE(lines[1].contains("settings"));

  const std::string fixed = "[10,0,1,0,23,-1],[1,1,1,0,23,-1],[1,2,1,0,23,-1],"
                            "[1,3,1,0,23,-1],[23,4,1,0,50,-1]";
  EXPECT_EQ(lines[0]["blocks"].dump(), "[" + fixed + "]");
  // Cycle by cycle: where the product stands, the input's credit, the
  // output's tags and the sounds.
  const struct {
    int cycle;
    std::string product;
    std::string inputs;
    std::string outputs;
    std::string sounds;
  } expected[] = {
      {1, ",[124,1,2,0,50,0]", "[-3]", "[]", "[]"},
      {2, ",[124,2,2,0,50,0]", "[-2]", "[]", "[]"},
      {3, ",[124,3,2,0,50,0]", "[-1]", "[]", "[]"},
      {4, ",[124,4,2,0,50,0]", "[0]", "[]", "[]"},
      {5, ",[124,1,2,0,50,0]", "[-3]", "[23,22]", "[[7,4,2,0]]"},
      {41, ",[124,1,2,0,50,0]", "[-3]", "[23,13]", "[[7,4,2,0]]"},
  };
  for (const auto& e : expected) {
    const nlohmann::ordered_json& line = lines[static_cast<size_t>(e.cycle)];
    EXPECT_EQ(line["cycle"], e.cycle);
    EXPECT_EQ(line["blocks"].dump(), "[" + fixed + e.product + "]") << e.cycle;
    EXPECT_EQ(line["groups"].dump(), "[2]") << e.cycle;
    EXPECT_EQ(line["inputs"].dump(), e.inputs) << e.cycle;
    EXPECT_EQ(line["outputs"].dump(), e.outputs) << e.cycle;
    EXPECT_EQ(line["sounds"].dump(), e.sounds) << e.cycle;
    EXPECT_EQ(line["complete"], e.cycle == 41) << e.cycle;
  }
}

TEST(TraceCommand, StopsAfterTheCyclesAskedForOrTheFirstInvalidGeometry) {
  EXPECT_EQ(Lines(Quillmar({"trace", kLevel, kSolution, "--cycles", "3"}).out).size(), 4u);
  EXPECT_EQ(Lines(Quillmar({"trace", kLevel, "--cycles", "0"}).out).size(), 1u);

  const CommandResult wrong =
      Quillmar({"trace", TestDataPath("levels/wrong_kind.jlv"), kSolution});
  EXPECT_EQ(wrong.status, 0);
  const std::vector<nlohmann::ordered_json> lines = Lines(wrong.out);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[5]["invalid"], true);
  EXPECT_EQ(lines[5]["outputs"].dump(), "[23,24]");
  // The wrong product stays on the output.
  EXPECT_NE(lines[5]["blocks"].dump().find("[124,4,2,0,50,0]"), std::string::npos);
}

// The standard output of the real program, run in a process of its own (so
// with its own addresses and hash seeds).
std::string ProgramOutput(const std::string& arguments) {
  const std::string command = std::string(QUILLMAR_PROGRAM) + " " + arguments;
  FILE* pipe = popen(command.c_str(), "r");
  EXPECT_NE(pipe, nullptr);
  if (pipe == nullptr) return "";
  std::string out;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0) << command;
  return out;
}

TEST(TraceCommand, TwoRunsGiveTheSameText) {
  // Two inputs whose products meet head on, push each other back and spill
  // off the belts: many groups deciding each other's moves.
  const std::string busy = "'" + TestDataPath("levels/busy.jlv") + "' '" +
                           TestDataPath("levels/busy.jsl") + "' --cycles 80";
  const std::string first = ProgramOutput("trace " + busy);
  EXPECT_EQ(Lines(first).size(), 81u);
  EXPECT_EQ(first, ProgramOutput("trace " + busy));
  EXPECT_EQ(first, Quillmar({"trace", TestDataPath("levels/busy.jlv"),
                             TestDataPath("levels/busy.jsl"), "--cycles", "80"})
                       .out);
}

TEST(TraceCommand, UnreadableFilesGiveStatus2) {
  const CommandResult run = Quillmar({"trace", TestDataPath("levels/missing.jlv")});
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(run.out.empty());
  EXPECT_NE(run.err.find("missing.jlv: cannot be opened"), std::string::npos);
  EXPECT_EQ(Quillmar({"trace"}).status, 2);
}

}  // namespace
}  // namespace quillmar::cli
