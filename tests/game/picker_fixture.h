#pragma once

// The "Intro" scene's level picker, headless with scripted hands, on a
// store of the test's own: levels made from "First belts" with the
// categories, titles and codenames a test names, written as the store file
// before the picker first opens.

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/game_fixture.h"
#include "game/level_platforms_band.h"
#include "game/pick_level_group.h"
#include "levels/json_io.h"
#include "levels/level.h"
#include "levels/records.h"
#include "levels/store_client.h"

namespace quillmar::testing {

inline LevelFile FirstBelts() {
  std::ifstream in(FirstBeltsLevel());
  LevelFile level = nlohmann::ordered_json::parse(in).get<LevelFile>();
  return level;
}

// A store level made from "First belts".
inline std::shared_ptr<LevelFile> StoreLevel(const std::string& codename, const std::string& category,
                                             float title_sort = 0, float cat_sort = 0) {
  auto level = std::make_shared<LevelFile>(FirstBelts());
  level->codename = codename;
  level->title = "Level " + codename.substr(codename.size() - 2);
  level->category = category;
  level->title_sort = title_sort;
  level->cat_sort = cat_sort;
  return level;
}

// A solution of `blocks` belts in a slot, solved or not.
inline void WriteSlot(const LevelFile& level, int slot, int belts, int solved_cycles = 0) {
  SolutionFile solution = Level::LoadSolution(level, slot);
  solution.blocks.clear();
  for (int i = 0; i < belts; ++i) solution.blocks.insert(solution.blocks.end(), {114, i, 0, -1});
  solution.solved_cycles = solved_cycles;
  ASSERT_TRUE(Level::SaveSolution(solution));
}

class PickerTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    StoreClient::ResetForTests();
  }
  void TearDown() override {
    GameTest::TearDown();
    StoreClient::ResetForTests();
  }

  // The store file the picker loads.
  void WriteStore(const std::vector<std::shared_ptr<LevelFile>>& levels) {
    LevelStore store{LevelFile::VERSION, 7, levels};
    std::filesystem::create_directories(Level::GetLevelsStoreFileName().parent_path());
    ASSERT_TRUE(SaveJson(Level::GetLevelsStoreFileName(), store, false));
  }

  // Opens "Intro" and lets its fade in end.
  void OpenPicker() {
    LoadScene("Intro");
    Frames(60);
    ASSERT_NE(picker(), nullptr);
    ASSERT_NE(band(), nullptr);
  }

  PickLevelGroup* picker() { return PickLevelGroup::current(); }
  LevelPlatformsBand* band() { return LevelPlatformsBand::current(); }
  float band_x() { return band()->node().local_position().x; }

  // Switches the picker to a category as its button would, through the fade.
  void ShowCategory(const std::string& category) {
    PickLevelGroup::target_category = category;
    Frames(90);
    ASSERT_EQ(StoreClient::GetCurrentCategory(), category);
  }

  LevelPlatform* Platform(size_t index) {
    EXPECT_LT(index, band()->platforms.size());
    return index < band()->platforms.size() ? band()->platforms[index].get() : nullptr;
  }
};

}  // namespace quillmar::testing
