#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "apps/run_command.h"
#include "apps/test_paths.h"

namespace quillmar::cli {
namespace {

using nlohmann::json;
using testing::CommandResult;
using testing::Quillmar;
using testing::TestDataPath;

// A level with every machine, in separate corners:
// - an input at (1, 1, -4) releasing millable cubes (kind 10) every four
//   cycles onto belts running forward; a miller over the belt at z = -2; a
//   sensor over the last belt cell powering, through a conduit's beam, a
//   pusher beside it; an eviscerator where the pushed cubes coast to;
// - a belt bringing a cube under two welders next to a standing cube;
// - a rotator with a cube in front of it, and a blocker that extends at once;
// - an output expecting a milled cube.
const std::string kMachinesLevel = TestDataPath("levels/machines.jlv");

std::vector<json> TraceLines(int cycles) {
  const CommandResult run = Quillmar({"trace", kMachinesLevel, "--cycles", std::to_string(cycles)});
  EXPECT_EQ(run.status, 0) << run.err;
  std::vector<json> lines;
  std::istringstream in(run.out);
  for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
  return lines;
}

// The effect numbers of a line's sounds, in order.
std::vector<int> SoundNumbers(const json& line) {
  std::vector<int> numbers;
  for (const json& sound : line.at("sounds")) numbers.push_back(sound.at(0).get<int>());
  return numbers;
}

constexpr int kWeld = 0, kLaser = 1, kPush = 2, kRetract = 3, kPusherStop = 4, kEviscerate = 5,
              kRotate = 8;

TEST(TraceCommand, ShowsWhatEveryMachineDid) {
  const std::vector<json> lines = TraceLines(7);
  ASSERT_EQ(lines.size(), 8u);

  // Cycle zero draws the seam between the two weld points and nothing else.
  const json& c0 = lines[0];
  EXPECT_EQ(c0.at("weld_mesh").size(), 12u);
  for (const char* key : {"electricity", "rotations", "group_rotations", "welds",
                          "electricity_mesh", "eviscerated", "sounds"}) {
    EXPECT_TRUE(c0.at(key).empty()) << key;
  }

  // The rotator turns the cube about the cell in front of it; the blocker
  // extends without power.
  const json& c1 = lines[1];
  EXPECT_EQ(c1.at("rotations"), json::parse("[[20, 1, 0, 26]]"));
  ASSERT_EQ(c1.at("group_rotations").size(), 1u);
  EXPECT_EQ(c1.at("group_rotations")[0], json::parse("[1, 20, 1, 1, 50]"));
  EXPECT_EQ(SoundNumbers(c1), (std::vector<int>{kPush, kRotate}));

  // The cube brought by the belt is welded to the standing one; the first
  // millable cube is milled (116, the tag of kind 11); the blocker's extension comes to rest.
  const json& c2 = lines[2];
  EXPECT_EQ(c2.at("rotations"), json::parse("[[20, 1, 0, 27]]"));
  EXPECT_TRUE(c2.at("group_rotations").empty());
  EXPECT_EQ(c2.at("welds"), json::parse("[[12, 2, 0, 3]]"));
  EXPECT_EQ(c2.at("eviscerated"), json::parse("[[116, 1, 2, -2]]"));
  EXPECT_EQ(SoundNumbers(c2), (std::vector<int>{kWeld, kPusherStop, kEviscerate}));

  // The sensor sees the cube at the end of the belts: the conduit fires at
  // the pusher, which pushes the cube off.
  const json& c5 = lines[5];
  EXPECT_EQ(c5.at("electricity"), json::parse("[[0, 2, 0], [0, 3, 0], [1, 3, 0]]"));
  EXPECT_EQ(c5.at("electricity_mesh"),
            json::parse("[[0, 3, 0], [0, 3, 0], [0, 2.5, 0], [0, 2.5, 0]]"));
  EXPECT_EQ(SoundNumbers(c5), (std::vector<int>{kLaser, kPush, kRotate}));

  // The pushed cube coasts into the eviscerator's reach while the next cube
  // is milled; destroyed blocks are listed before milled ones.
  const json& c6 = lines[6];
  EXPECT_TRUE(c6.at("electricity").empty());
  EXPECT_EQ(c6.at("eviscerated"), json::parse("[[116, 3, 2, 0], [116, 1, 2, -2]]"));
  EXPECT_EQ(SoundNumbers(c6), (std::vector<int>{kRetract, kEviscerate, kEviscerate}));
  EXPECT_EQ(SoundNumbers(lines[7]), (std::vector<int>{kPusherStop, kRotate}));
}

TEST(TraceCommand, TheMachinesLevelRunsItsHundredCycles) {
  const std::vector<json> lines = TraceLines(100);
  ASSERT_EQ(lines.size(), 101u);
  EXPECT_FALSE(lines.back().contains("error"));
}

}  // namespace
}  // namespace quillmar::cli
