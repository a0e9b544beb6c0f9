// The built-in campaign: every reference solution run through the real
// simulation, the levels without the player's blocks, the built resource
// kept in step with the sources, and the shape the game relies on.

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "levels/campaign_build.h"
#include "levels/factory_run.h"
#include "levels/level.h"
#include "levels/product_table.h"
#include "levels/store.h"

namespace quillmar {
namespace {
namespace fs = std::filesystem;

const fs::path kData = QUILLMAR_TEST_RESOURCES;

// Binary mode keeps line endings as they are, so comparisons are byte for byte. A file that cannot
// be opened yields an empty string, which then shows up as a mismatch in the test that asked for
// it.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The campaign is built and parsed once for the whole suite and shared through static members.
// Tests must treat it as read-only, since a change made by one would reach those that run after
// it.
class Campaign : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The sources are read twice on purpose: the build yields the store and solution files, while
    // the parsed LevelSource keeps the models and recorded cycle counts that the simulation tests
    // need.
    campaign_ = new BuiltCampaign(BuildCampaign(kData / "levels" / "src"));
    sources_ = new std::vector<LevelSource>();
    // Directory order is unspecified, so tests look a level up by codename and not by its position
    // in sources_.
    for (const auto& entry : fs::directory_iterator(kData / "levels" / "src")) {
      if (entry.path().extension() != ".level") continue;
      sources_->push_back(
          ParseLevelSource(ReadText(entry.path()), entry.path().filename().string()));
    }
    definitions_ = SharedDefinitions(LoadProductTable(ProductTableFile(kData)));
  }
  static void TearDownTestSuite() {
    delete campaign_;
    delete sources_;
  }

  static BuiltCampaign* campaign_;
  static std::vector<LevelSource>* sources_;
  static ProductDefinitions definitions_;
};
BuiltCampaign* Campaign::campaign_ = nullptr;
std::vector<LevelSource>* Campaign::sources_ = nullptr;
ProductDefinitions Campaign::definitions_;

TEST_F(Campaign, EveryReferenceSolutionSolvesItsLevelInTheRecordedCycles) {
  for (const LevelSource& source : *sources_) {
    // Without this check a level lacking solutions would skip the inner loop and pass unnoticed.
    ASSERT_FALSE(source.solutions.empty()) << source.level.codename;
    for (const SolutionSource& solution : source.solutions) {
      SCOPED_TRACE(source.level.codename + " solution " + std::to_string(solution.slot));
      // The 50 extra cycles let a solution that has become slower still finish, so the failure
      // shows its new count: one recorded at 120 may run to 170.
      const FactoryRunResult run =
          RunFactory(source.model, solution.model, definitions_, solution.cycles + 50);
      EXPECT_EQ(OutcomeName(run.outcome), "solved") << run.error;
      EXPECT_EQ(run.cycles, solution.cycles);
      EXPECT_EQ(static_cast<int>(solution.model.blocks().size()), solution.blocks);
    }
  }
}

TEST_F(Campaign, NoLevelSolvesItselfWithoutThePlayersBlocks) {
  for (const LevelSource& source : *sources_) {
    SCOPED_TRACE(source.level.codename);
    // An empty Model stands for the player's part. Ending unsolved or with a wrong product is
    // fine; any other outcome fails, and its name and error text are printed.
    const FactoryRunResult run = RunFactory(source.model, Model(), definitions_, 600);
    EXPECT_TRUE(run.outcome == FactoryRunResult::Outcome::NotSolved ||
                run.outcome == FactoryRunResult::Outcome::WrongProduct)
        << OutcomeName(run.outcome) << " " << run.error;
  }
}

TEST_F(Campaign, TheShippedResourceAndSolutionFilesAreBuiltFromTheSources) {
  // Editing a source without rebuilding makes the texts differ here. The solution files below are
  // held to the same rule.
  EXPECT_EQ(ReadText(kData / "levels" / "BuiltInLevels.json"), StoreText(campaign_->store))
      << "run: quillmar campaign build";
  for (const BuiltSolution& solution : campaign_->solutions) {
    EXPECT_EQ(ReadText(kData / "levels" / "solutions" / SolutionFileName(solution)),
              SolutionText(solution.file))
        << SolutionFileName(solution);
  }
}

TEST_F(Campaign, TheResourceLoadsThroughTheStoreWhenThereIsNoStoreFile) {
  // Starts at a value other than the expected one, so the check passes only if LoadStore really
  // reports where it read from.
  StoreSource source = StoreSource::Empty;
  const auto store = LoadStore(fs::path(::testing::TempDir()) / "no-such-store.jlv",
                               kData / "levels" / "BuiltInLevels.json", &source);
  EXPECT_EQ(source, StoreSource::BuiltInLevels);
  ASSERT_EQ(store->levels.size(), campaign_->store.levels.size());
  for (const auto& level : store->levels) {
    Model model;
    model.Deserialize(*level);
    Int3 centre;
    EXPECT_TRUE(model.LocateCenter(centre)) << level->codename;
  }
}

TEST_F(Campaign, HasTheCategoriesAndTutorialOrderTheGameExpects) {
  const LevelList& levels = campaign_->store.levels;
  EXPECT_GE(levels.size(), 24u);
  const std::vector<std::string> categories = SortedCategories(levels);
  EXPECT_GE(categories.size(), 5u);  // four of the campaign and "Custom"
  // A list of its own, so that sorting it leaves the order of the shared store alone.
  LevelList first;
  for (const auto& level : levels) {
    if (level->category == categories.front()) first.push_back(level);
  }
  SortLevels(first);
  const std::vector<std::string> tutorial = {
      "C-CKWECZAUBSL", "C-WSVXVOEBUCP", "C-BUKFSHXVWAU", "C-BSTXOOMFSZL",
      "C-IRQWMPBSFCH", "C-BFNOXYLOMXV", "C-UGPCDXLFJPR", "C-KWAOBNAZGZS"};
  // Guards the indexing below. Only the leading lessons are fixed; further levels may follow them
  // in this category.
  ASSERT_GE(first.size(), tutorial.size());
  for (size_t i = 0; i < tutorial.size(); ++i) EXPECT_EQ(first[i]->codename, tutorial[i]);

  std::set<std::string> skies(SkyNames().begin(), SkyNames().end());
  for (const auto& level : levels) {
    SCOPED_TRACE(level->codename);
    EXPECT_FALSE(level->title.empty());
    EXPECT_FALSE(level->author.empty());
    EXPECT_GE(level->min_input_steps, 1);
    EXPECT_TRUE(skies.contains(level->background));
    Model model;
    model.Deserialize(*level);
    Int3 min, max;
    model.LocatePreviewBounds(min, max);
    Int3 bounds_min, bounds_max;
    model.GetBounds(bounds_min, bounds_max);
    EXPECT_EQ(min, bounds_min);  // the preview shows the whole factory
    EXPECT_EQ(max, bounds_max);
  }
}

// The dynamic tutorial of the first level looks for exactly these belts.
TEST_F(Campaign, TheConveyorLessonIsSolvedByTheTwoBeltsTheTutorialShows) {
  const auto lesson = std::find_if(sources_->begin(), sources_->end(), [](const LevelSource& s) {
    return s.level.codename == "C-CKWECZAUBSL";
  });
  ASSERT_NE(lesson, sources_->end());
  // The control run uses the same limit of 200 as the solved one, so the difference comes from the
  // belts and not from the time allowed.
  const FactoryRunResult empty = RunFactory(lesson->model, Model(), definitions_, 200);
  EXPECT_EQ(empty.outcome, FactoryRunResult::Outcome::NotSolved);

  Model belts;
  auto first = std::make_shared<ConveyorBlock>();
  first->position = {0, 0, -1};
  auto second = std::make_shared<ConveyorBlock>();
  second->position = {0, 0, 2};
  // Forward points along right and right along back, which is code 2 * 8 + 7 = 23, a quarter turn
  // about up.
  second->rotation = RotationInt(UnitVector3Int::right, UnitVector3Int::back);
  belts.AddBlock(first);
  belts.AddBlock(second);
  EXPECT_EQ(RunFactory(lesson->model, belts, definitions_, 200).outcome,
            FactoryRunResult::Outcome::Solved);
  // Leaves out one belt at a time, first then second, to show that neither alone completes the
  // lesson.
  for (int without = 0; without < 2; ++without) {
    Model one;
    one.AddBlock(without == 0 ? Model::BlockPtr(second) : Model::BlockPtr(first));
    EXPECT_NE(RunFactory(lesson->model, one, definitions_, 200).outcome,
              FactoryRunResult::Outcome::Solved);
  }
}

}  // namespace
}  // namespace quillmar
