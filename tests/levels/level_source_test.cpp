// The readable level source form: what it builds, and the faults it names.

#include <gtest/gtest.h>

#include "levels/campaign_build.h"
#include "levels/level_source.h"

namespace quillmar {
namespace {

const std::string kHeader =
    "codename: C-AAAAAAAAAAA\ntitle: T\nauthor: A\ncategory: Cat\ncat_sort: 2\n"
    "title_sort: 1\nmin_input_steps: 4\nbackground: Blue\n";

TEST(LevelSource, LayersPlaceTokensByColumnAndRowFromTheOrigin) {
  // The last row of a layer stands at the origin's z and the rows above it at higher z. With the
  // origin at -1 5, the two rows of layer 0 lie at z 6 and z 5, columns start at x -1, and the
  // layer number is y: "C<", second in the last row, is at {0, 0, 5}. Layer 1 has a single row,
  // which therefore lies at z 5.
  const LevelSource source = ParseLevelSource(kHeader +
                                                  "origin: -1 5\n"
                                                  "layer 0\n"
                                                  "I> .. O^\n"
                                                  "++ C< ..\n"
                                                  "\n"
                                                  "layer 1\n"
                                                  "p1 .. p1\n"
                                                  "\n"
                                                  "solution 1\ncycles: 9\nblocks: 1\n"
                                                  "layer 1\n.. Cv\n",
                                              "t.level");
  const Model& model = source.model;
  // Asserted first because the tag checks below use the pointers without testing them for null.
  for (Int3 cell : {Int3{-1, 0, 6}, Int3{1, 0, 6}, Int3{0, 0, 5}, Int3{-1, 0, 5}}) {
    ASSERT_NE(model.BlockAt(cell), nullptr) << cell.ToString();
  }
  EXPECT_EQ(model.BlockAt({-1, 0, 6})->Tag(), InputConveyorBlock::TAG);
  EXPECT_EQ(model.BlockAt({-1, 0, 6})->rotation.forward(), UnitVector3Int::right);
  EXPECT_EQ(model.BlockAt({1, 0, 6})->Tag(), OutputNumberBlock::TAG);
  EXPECT_EQ(model.BlockAt({0, 0, 5})->rotation.forward(), UnitVector3Int::left);
  EXPECT_EQ(model.BlockAt({-1, 0, 5})->Tag(), ~int{Wall::KIND_CENTER});
  ASSERT_NE(model.BlockAt({1, 1, 5}), nullptr);
  EXPECT_EQ(model.BlockAt({1, 1, 5})->Tag(), 127 - 1);
  ASSERT_EQ(source.solutions.size(), 1u);
  // The origin stays in force in the solution unless it sets its own.
  const BaseBlock* belt = source.solutions[0].model.BlockAt({0, 1, 5});
  ASSERT_NE(belt, nullptr);
  EXPECT_EQ(belt->rotation.forward(), UnitVector3Int::back);
  EXPECT_EQ(belt->rotation.up(), UnitVector3Int::up);

  const BuiltCampaign built = BuildCampaign({source});
  ASSERT_EQ(built.store.levels.size(), 1u);
  EXPECT_EQ(built.store.levels[0]->min_input_steps, 4);
  // Six tokens of the level place a block and the ".." ones none. Each block is stored as four
  // integers, and the solution's belt is not among them.
  EXPECT_EQ(built.store.levels[0]->blocks.size(), 6u * 4);
  ASSERT_EQ(built.solutions.size(), 1u);
  EXPECT_EQ(built.solutions[0].file.solved_cycles, 9);
  EXPECT_EQ(SolutionFileName(built.solutions[0]), "C-AAAAAAAAAAA.s1.jsl");
}

TEST(LevelSource, DefinedTokensGiveKindsAndRotations) {
  // Without an origin line the row starts at {0, 0, 0}, so the tokens sit at x 0, 1 and 2. Tags
  // are derived from the kind: product 3 gives 127 - 3 = 124, wall 9 gives ~9 = -10.
  const LevelSource source = ParseLevelSource(
      kHeader + "token pR = product 3 forward=right right=back\ntoken w9 = wall 9\n"
                "layer 0\n++ pR w9\n",
      "t.level");
  EXPECT_EQ(source.model.BlockAt({1, 0, 0})->Tag(), 127 - 3);
  EXPECT_EQ(source.model.BlockAt({1, 0, 0})->rotation.ToByte(), 23);
  EXPECT_EQ(source.model.BlockAt({2, 0, 0})->Tag(), ~9);
}

TEST(LevelSource, FaultsNameTheFileLineAndCause) {
  struct Case {
    std::string text;
    std::string message;
  };
  // The messages are looked for anywhere in the error text; the first one also pins the file and
  // line. In the solution cases a block on layer 0 meets the centre marker, while one on layer 1
  // stands free, so there the count, the kind or the hiding rule has to fail.
  const std::vector<Case> cases = {
      {kHeader + "layer 0\n++ Q?\n", "t.level:10: unknown token \"Q?\""},
      {kHeader + "layer 0\n++  C^\n", "tokens are two characters"},
      {kHeader + "layer 0\nC^\n", "no centre marker"},
      {kHeader + "background: Pink\n", "\"background\" is given twice"},
      {"codename: lower\n", "a codename is a capital"},
      {kHeader + "layer 0\n++\n\nsolution 1\ncycles: 5\nblocks: 1\nlayer 0\nC^\n",
       "covers a different block of the level"},
      {kHeader + "layer 0\n++\n\nsolution 1\ncycles: 5\nblocks: 2\nlayer 1\nC^\n",
       "places 1 blocks but records 2"},
      {kHeader + "layer 0\n++\n\nsolution 1\ncycles: 5\nblocks: 1\nlayer 1\nI^\n",
       "not a block a player can place"},
      {kHeader + "hidden_blocks: rotator\nlayer 0\n++\n\nsolution 1\ncycles: 5\nblocks: 1\n"
                 "layer 1\nR^\n",
       "a block this level hides"},
      {kHeader + "layer 0\n++\n\nsolution 1\nblocks: 0\n", "records its cycles"},
      {kHeader + "origin: 0 0\nlayer 0\n++\n\nlayer 30\n##\n", "more than a preview shows"},
      {kHeader + "hidden_blocks: lasers\n", "unknown tool \"lasers\""},
  };
  // A text that is accepted counts as a failure too, recorded with ADD_FAILURE so that the
  // remaining cases still run.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      ParseLevelSource(c.text, "t.level");
      ADD_FAILURE() << "no error";
    } catch (const LevelSourceError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
  }
}

TEST(LevelSource, TwoLevelsMayNotShareACodenameOrAPlace) {
  const std::string level = kHeader + "layer 0\n++\n";
  // Parsing happens outside the EXPECT_THROW, so the error has to come from BuildCampaign, which
  // is given the same codename and sort place twice.
  const LevelSource a = ParseLevelSource(level, "a.level");
  EXPECT_THROW(BuildCampaign({a, a}), LevelSourceError);
}

}  // namespace
}  // namespace quillmar
