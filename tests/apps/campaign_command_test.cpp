/*
 * Runs the command line on the shipped data and checks exit status and printed text. The expected
 * cycle and block counts come from each solution file itself, so a simulation that no longer
 * agrees with a stored solution shows up as a mismatch.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "apps/run_command.h"
#include "levels/settings.h"

namespace quillmar::cli {
namespace {

using testing::CommandResult;
using testing::Quillmar;
namespace fs = std::filesystem;

// Each reference solution, as quillmar verify runs it from the shipped files.
TEST(CampaignCommand, VerifySolvesEveryShippedReferenceSolution) {
  const fs::path data = DefaultResourcesDir();
  const fs::path table = data / "products" / "ProductTable.json";
  int solutions = 0;
  for (const auto& entry : fs::directory_iterator(data / "levels" / "solutions")) {
    if (entry.path().extension() != ".jsl") continue;
    ++solutions;
    const std::string name = entry.path().filename().string();
    // The first 13 characters of a solution's file name are its level's name, so several solutions
    // can share one level.
    const fs::path level = entry.path().parent_path() / (name.substr(0, 13) + ".jlv");
    std::ifstream in(entry.path());
    const nlohmann::json stored = nlohmann::json::parse(in);
    const int cycles = stored.at("solved_cycles").get<int>();
    // The blocks are stored as one flat array, four values to a block: 12 values count as 3
    // blocks.
    const size_t blocks = stored.at("blocks").size() / 4;
    const CommandResult run =
        Quillmar({"verify", level.string(), entry.path().string(), "--products", table.string()});
    EXPECT_EQ(run.status, 0) << name << ": " << run.out << run.err;
    EXPECT_EQ(run.out, "solved in " + std::to_string(cycles) + " cycles, " +
                           std::to_string(blocks) + " blocks\n")
        << name;
  }
  // Without a minimum, an empty folder would pass with nothing verified.
  EXPECT_GE(solutions, 24);
}

TEST(CampaignCommand, CheckRunsEverySourceAndProductsAgreesWithItsLooks) {
  const CommandResult check = Quillmar({"campaign", "check"});
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  EXPECT_EQ(check.out.find("FAIL"), std::string::npos) << check.out;
  const CommandResult products = Quillmar({"products"});
  EXPECT_EQ(products.status, 0) << products.out << products.err;
  EXPECT_NE(products.out.find(" 3  #e8c33a   1 orientations"), std::string::npos) << products.out;
  // A subcommand that is not accepted must end with status 2, not 0.
  EXPECT_EQ(Quillmar({"campaign", "fly"}).status, 2);
}

}  // namespace
}  // namespace quillmar::cli
