/*
 * Runs the record checks on accepted and refused values without a server or database. A check
 * answers with an empty text for a good value and with the problem otherwise, so most tests
 * compare only emptiness, while the level test also looks for the part of the text that names the
 * cause. Values just inside and just outside a limit stand side by side to pin the limit itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/record_checks.h"

namespace quillmar::server {
namespace {

// A wall at (0, 0, 0) and a conveyor at (1, 0, 0).
LevelFile GoodLevel() {
  LevelFile level;
  level.codename = "C-ABCDEFGHIJK";
  level.ident = "abcdefghijklmnop";
  level.title = "Ring";
  level.author = "Ada";
  level.min_input_steps = 4;
  // Four integers a block: its code, then x, y and z.
  level.blocks = {-14, 0, 0, 0, 114, 1, 0, 0};
  return level;
}

TEST(RecordChecks, UploadCodenamesAreThoseTheGameMakes) {
  // A good codename has 13 characters, and the neighbours with 12 and 14 are refused. The one
  // ending in a line break has 13 as well, so length alone does not decide; the last case ends in
  // a capital letter outside ASCII.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"C-ABCDEFGHIJK", true},        {"C-ABCDEFGHIJ", false},   {"C-ABCDEFGHIJKL", false},
      {"C-abcdefghijk", false},       {"B-FIRSTSTEPS1", false},  {"C-ABC/../EFGH", false},
      {"C-ABCDE'; DROP", false},      {"", false},               {"C-ABCDEFGHIJ\n", false},
      {"C-ABCDEFGHIJ\xc3\x84", false},
  };
  for (const auto& [codename, ok] : cases) {
    EXPECT_EQ(UploadCodenameProblem(codename).empty(), ok) << codename;
  }
  // The control byte comes back as the four visible characters \x01, so the message itself holds
  // no control character.
  EXPECT_EQ(UploadCodenameProblem("C-ABC\x01"), "the codename \"C-ABC\\x01\" is not \"C-\" followed by 11 capital letters");
}

TEST(RecordChecks, StoreCodenamesFitTheScoresTextAndAFileName) {
  // All the refused names but "B-FIRSTSTEPS" are 13 bytes long, so they fail for a character and
  // not for their length. A blank would break the scores text, where it separates one level's
  // entry from the next.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"B-FIRSTSTEPS1", true},  {"C-ABCDEFGHIJK", true}, {"tutorial-0001", true}, {"B-FIRST STEP1", false},
      {"B-FIRSTSTEPS", false},  {"B-FIRST/STEP1", false}, {"B-FIRST..TEP1", false}, {"B-FIRSTSTEP\t1", false},
      {"B-FIRSTSTEP\xc3\xa9", false},
  };
  for (const auto& [codename, ok] : cases) {
    EXPECT_EQ(StoreCodenameProblem(codename).empty(), ok) << codename;
  }
}

TEST(RecordChecks, DeviceIdentities) {
  const ServerLimits limits;
  // 16 characters pass, while 15 and 65 fail. The last two cases have 17, a length between those,
  // so it is the blank and the line break that are refused.
  EXPECT_EQ(IdentProblem("abcdefghijklmnop", limits), "");
  EXPECT_NE(IdentProblem("", limits), "");
  EXPECT_NE(IdentProblem("abcdefghijklmno", limits), "");
  EXPECT_NE(IdentProblem(std::string(65, 'a'), limits), "");
  EXPECT_NE(IdentProblem("abcdefgh ijklmnop", limits), "");
  EXPECT_NE(IdentProblem("abcdefghijklmnop\n", limits), "");
}

TEST(RecordChecks, LevelContent) {
  ServerLimits limits;
  // Small limits keep the cases short. Counted with both corners, the box from (0, 0, 0) to (4, 1,
  // 3) has 5 * 2 * 4 = 40 cells and fits in 50, while the one to (9, 9, 9) has 1000. The far block
  // at 21 is one past the coordinate limit.
  limits.max_blocks = 50;
  limits.max_coordinate = 20;
  struct Case {
    const char* name;
    void (*change)(LevelFile&);
    const char* problem_part;  // nullptr: accepted
  };
  // Some literals are split in two because a \x escape takes in every hex digit that follows:
  // "\x9b2J" would read the 2 as part of the escape.
  const std::vector<Case> cases = {
      {"good", [](LevelFile&) {}, nullptr},
      {"unnamed", [](LevelFile& l) { l.title = "UNNAMED"; }, "title"},
      {"no author", [](LevelFile& l) { l.author = "  "; }, "author"},
      {"long title", [](LevelFile& l) { l.title = std::string(65, 'x'); }, "longer than 64"},
      {"64 letters of two bytes", [](LevelFile& l) {
         // 128 bytes but 64 letters: the title's limit counts letters.
         l.title.clear();
         for (int i = 0; i < 64; ++i) l.title += "\xc3\xa9";
       }, nullptr},
      {"control character", [](LevelFile& l) { l.author = "Ada\nEve"; }, "control or text-direction character (U+000A)"},
      // What a terminal or a text layout obeys rather than shows, of every class.
      {"escape sequence", [](LevelFile& l) { l.title = "Ring\x1b]0;owned\x07"; }, "(U+001B)"},
      {"C1 control", [](LevelFile& l) { l.title = "Ring\xc2\x9b" "2J"; }, "(U+009B)"},
      {"delete", [](LevelFile& l) { l.author = "Ada\x7f"; }, "(U+007F)"},
      {"right-to-left override", [](LevelFile& l) { l.title = "Ring \xe2\x80\xae" "gnp.exe"; }, "(U+202E)"},
      {"isolate", [](LevelFile& l) { l.author = "\xe2\x81\xa6" "Ada"; }, "(U+2066)"},
      {"line separator", [](LevelFile& l) { l.title = "Ring\xe2\x80\xa8road"; }, "(U+2028)"},
      {"control in the category", [](LevelFile& l) { l.category = "Custom\r"; }, "category"},
      {"markup is text", [](LevelFile& l) { l.title = "<b>Ring</b> & <3"; }, nullptr},
      {"right-to-left script", [](LevelFile& l) { l.title = "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d"; }, nullptr},
      {"trailing integers", [](LevelFile& l) { l.blocks.push_back(3); }, "four-integer"},
      {"bad rotation", [](LevelFile& l) { l.blocks = {64, 0, 0, 0}; }, "do not decode"},
      {"taken cell", [](LevelFile& l) { l.blocks = {114, 0, 0, 0, 114, 0, 0, 0}; }, "do not decode"},
      {"far away", [](LevelFile& l) { l.blocks = {114, 21, 0, 0}; }, "from the origin"},
      {"box fill too big", [](LevelFile& l) { l.blocks = {114, 0, 0, 0, 0, 9, 9, 9}; }, "do not decode"},
      {"box fill within", [](LevelFile& l) { l.blocks = {114, 0, 0, 0, 0, 4, 1, 3}; }, nullptr},
      {"input steps", [](LevelFile& l) { l.min_input_steps = -1; }, "min_input_steps"},
  };
  for (const Case& c : cases) {
    // A new level for each case, so that the one change made to it is the only possible cause of a
    // problem.
    LevelFile level = GoodLevel();
    c.change(level);
    const std::string problem = LevelContentProblem(level, limits);
    if (c.problem_part == nullptr) {
      EXPECT_EQ(problem, "") << c.name;
    } else {
      EXPECT_NE(problem.find(c.problem_part), std::string::npos) << c.name << ": " << problem;
    }
  }
}

TEST(RecordChecks, ScoresArePositiveAndWithinWhatTheGameSends) {
  // 999999 cycles and 99999 blocks are the highest accepted values; one more of either is refused,
  // as is anything below 1.
  const std::vector<std::tuple<int, int, bool>> cases = {
      {1, 1, true},     {999999, 99999, true}, {0, 5, false},  {-3, 5, false},
      {5, 0, false},    {5, -1, false},        {1000000, 5, false}, {5, 100000, false},
  };
  for (const auto& [ncycles, nblocks, ok] : cases) {
    AddScore score{"B-FIRSTSTEPS1", "abcdefghijklmnop", ncycles, nblocks, "1.2.0q"};
    EXPECT_EQ(ScoreProblem(score).empty(), ok) << ncycles << " " << nblocks;
  }
}

}  // namespace
}  // namespace quillmar::server
