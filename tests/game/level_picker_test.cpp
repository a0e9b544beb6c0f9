// The level picker of the "Intro" scene, headless with scripted hands: the
// category column, the band and its scrolling, the details panel's slots
// and what its buttons do to the files, the statistics, and levels that
// cannot be shown.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/event_log.h"
#include "engine/log.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "game/controllers_dialog.h"
#include "game/level_sharing.h"
#include "game/panel_nodes.h"
#include "game/panel_stats.h"
#include "game/scene_setup.h"
#include "game/picker_fixture.h"
#include "sim/blocks.h"

namespace quillmar {
namespace {

using testing::PickerTest;
using testing::StoreLevel;
using testing::WriteSlot;

// StoreLevel's third argument orders the levels inside a category and its fourth orders the
// categories. A's levels carry 0, 1 and 0 as the fourth, against 0 for C and 2 for B, and A is
// expected between the two. Custom stands at the end although the store has no level in it.
TEST_F(PickerTest, CategoriesFollowTheirSortKeysWithCustomLastAndAChangeRebuildsTheColumnAndBand) {
  WriteStore({StoreLevel("C-AAAAAAAAA01", "A", 1, 0), StoreLevel("C-AAAAAAAAA02", "B", 1, 2.0f),
              StoreLevel("C-AAAAAAAAA03", "A", 2, 1.0f), StoreLevel("C-AAAAAAAAA04", "C", 1, 0),
              StoreLevel("C-AAAAAAAAA05", "A", 0.5f, 0)});
  OpenPicker();
  EXPECT_EQ(picker()->ShownButtons(), (std::vector<std::string>{"C", "A", "B", "Custom"}));
  EXPECT_EQ(StoreClient::GetCurrentCategory(), "C") << "the first category at start";
  // C has a single level in this store, so its band has one platform.
  ASSERT_EQ(band()->platforms.size(), 1u);

  ShowCategory("A");
  ASSERT_EQ(band()->platforms.size(), 3u);
  std::vector<std::string> order;
  for (const auto& platform : band()->platforms) order.push_back(platform->level->codename);
  // The third arguments are 0.5, 1 and 2 in this order, while the store lists the 0.5 level last.
  EXPECT_EQ(order, (std::vector<std::string>{"C-AAAAAAAAA05", "C-AAAAAAAAA01", "C-AAAAAAAAA03"}))
      << "by title_sort";

  // Custom with no level of the player's own: every category, "new level..."
  // and an empty band.
  ShowCategory("Custom");
  EXPECT_EQ(picker()->ShownButtons(),
            (std::vector<std::string>{"C", "A", "B", "Custom", PickLevelGroup::kNewLevel}));
  EXPECT_TRUE(band()->platforms.empty());
  EXPECT_EQ(World::model->blocks().size(), 0u) << "an empty preview";
}

// Follows the brightness frame by frame through one category change. The light and sky of a played
// level are put in place first, so the test also shows what the picker takes over from the scene
// before it: the brightness, but not the sky.
TEST_F(PickerTest, ThePickersSceneHasItsOwnSkyAndFadesOutForACategoryChangeAndBackIn) {
  WriteStore({StoreLevel("C-AAAAAAAAA01", "A"), StoreLevel("C-AAAAAAAAA02", "B", 0, 1)});
  LoadScene("Bkgnd Red");  // the game's display is prepared
  renderer().lighting().ambient_intensity = 0.8f;
  renderer().set_sky(SceneLoader::game_templates()->SkyMaterial("Red"));  // a level's
  OpenPicker();
  EXPECT_FLOAT_EQ(renderer().lighting().ambient_intensity, 0.8f) << "faded in";
  EXPECT_EQ(renderer().sky(), nullptr) << "the picker's own sky, not the last level's";
  // Setting the target only asks for the change. The current category stays the old one until the
  // fade has reached the dark.
  PickLevelGroup::target_category = "B";
  Frames(15);  // a quarter of a second: half way down
  // Fifteen frames at a sixtieth of a second are 0.25 s. Half of 0.8 is 0.4, so the whole way down
  // takes about 0.5 s, or 30 frames.
  EXPECT_NEAR(renderer().lighting().ambient_intensity, 0.8f * 0.5f, 0.05f);
  EXPECT_EQ(StoreClient::GetCurrentCategory(), "A");
  // Makes 31 frames in all, just past the end of the fade down, where the switch is due.
  Frames(16);
  EXPECT_EQ(StoreClient::GetCurrentCategory(), "B") << "switched in the dark";
  // Another 0.75 s, enough for the light to come back up in full.
  Frames(45);
  EXPECT_FLOAT_EQ(renderer().lighting().ambient_intensity, 0.8f);
  LoadScene("Bkgnd Red");
  EXPECT_FLOAT_EQ(renderer().lighting().ambient_intensity, 0.8f) << "the next scene has the lights whole";
}

// The band's x runs from 0, where the first level is in the middle, down to minus max_x for the
// last. The first half checks these limits through ScrollBy, the second half drags the band with
// the hand across the angle at which a press becomes a drag.
TEST_F(PickerTest, TheBandScrollsWithinItsLevelsAndADragStartsPastEightDegrees) {
  std::vector<std::shared_ptr<LevelFile>> levels;
  for (int i = 0; i < 5; ++i) levels.push_back(StoreLevel("C-AAAAAAAAA0" + std::to_string(i), "A", static_cast<float>(i)));
  WriteStore(levels);
  OpenPicker();
  const float step = band()->node().local_scale().x;
  // Five levels have four steps between the first and the last.
  EXPECT_FLOAT_EQ(band()->max_x, 4 * step);
  band()->node().set_local_position(Vec3(-step, 0, 0));
  // ScrollBy returns the distance really moved, not the one asked for. From minus one step, a
  // request of 10 moves the band by just one step, to 0.
  EXPECT_FLOAT_EQ(band()->ScrollBy(10), step) << "stops at the first level";
  EXPECT_FLOAT_EQ(band_x(), 0);
  EXPECT_FLOAT_EQ(band()->ScrollBy(-100), -4 * step) << "and at the last";

  // The right hand points at the middle of the band and presses.
  band()->node().set_local_position(Vec3(-2 * step, 0, 0));
  const Vec3 hand(0, 1.0f, 0.3f);
  // Platform 2 is the third of five. With the band moved by two steps, it is the one in front of
  // the player.
  const Vec3 at = Platform(2)->node().position();
  ScriptedHand& right = scripted().live.hands[1];
  right.position = hand;
  right.rotation = LookRotation(at - hand);
  Frames(2);
  // The same ray the hand points along; its hit distance is needed below to work out how far the
  // band should move.
  const auto hit = engine().physics().Raycast(hand, glm::normalize(at - hand), 10);
  ASSERT_TRUE(hit);
  right.state.trigger_pressed = true;
  Frames(2);
  // Taken after the press and before any turn, so it is the reference for both angles.
  const float before = band_x();
  // Turned 6 degrees: not yet a drag.
  right.rotation = glm::angleAxis(glm::radians(6.0f), Vec3(0, 1, 0)) * LookRotation(at - hand);
  Frames(2);
  EXPECT_FLOAT_EQ(band_x(), before) << "within 8 degrees the band stays";
  // The turn is applied to the first aim again, not added to the 6 degrees, so the hand is now 12
  // degrees from where it pressed.
  right.rotation = glm::angleAxis(glm::radians(12.0f), Vec3(0, 1, 0)) * LookRotation(at - hand);
  Frames(2);
  const float moved = band_x() - before;
  // The grabbed point stays under the pointer, turned 12 degrees sideways.
  const float expected = hit->distance * std::sin(glm::radians(12.0f));
  // The sine of 12 degrees is about 0.208, so at a hit distance of 1 the band moves about 0.21.
  // The full angle counts: were the first 8 degrees left out, the move would be only about 0.07,
  // far outside the tenth allowed here.
  EXPECT_NEAR(moved, expected, 0.1f * expected) << "the band follows the pointer sideways";
  right.state.trigger_pressed = false;
  Frames(2);
  EXPECT_EQ(band()->selected_level, Platform(2)->level) << "released: selected";
  EXPECT_FALSE(band()->AutoScrolling()) << "a dragged band stays where it was left";
}

// Three parts that share one picker: a table of slot states with the texts each must show, then
// copy, erase and un-erase pressed in sequence with the files checked after each press, and at the
// end the different buttons of a custom level.
TEST_F(PickerTest, SlotAndSideButtonsShowEachSlotsStateAndTheirActionsChangeTheFiles) {
  const auto level = StoreLevel("C-AAAAAAAAA01", "A");
  WriteStore({level, StoreLevel("C-BBBBBBBBB01", "Custom")});
  // The side button depends on the other slots too. A used slot offers "copy" while some slot is
  // free and "erase" once all three are in use. An empty slot offers the way back if it has a
  // backup, and nothing otherwise.
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> slots;  // (belts, solved cycles) of slots 1 to 3
    bool backup_of_2;
    std::vector<std::string> slot_texts, side_texts;  // empty text: hidden
  };
  const std::string unerase = "<size=8><color=#777>un-\nerase</color></size>";
  const Case cases[] = {
      {"all three in use", {{2, 43}, {1, 0}, {3, 0}}, false,
       {"<b>Solved</b>\n43 cycles, 2 blocks", "<b>In-Progress</b>\n1 blocks", "<b>In-Progress</b>\n3 blocks"},
       {"erase", "erase", "erase"}},
      {"slot 2 empty with a backup", {{2, 0}, {0, 0}, {1, 0}}, true,
       {"<b>In-Progress</b>\n2 blocks", "<b>Start New Solution</b>", "<b>In-Progress</b>\n1 blocks"},
       {"copy", unerase, "copy"}},
      {"slot 2 empty without a backup", {{2, 0}, {0, 0}, {1, 0}}, false,
       {"<b>In-Progress</b>\n2 blocks", "<b>Start New Solution</b>", "<b>In-Progress</b>\n1 blocks"},
       {"copy", "", "copy"}},
      {"nothing yet", {{0, 0}, {0, 0}, {0, 0}}, false,
       {"<b>Start New Solution</b>", "<b>Start New Solution</b>", "<b>Start New Solution</b>"}, {"", "", ""}},
  };
  OpenPicker();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int s = 1; s <= 3; ++s) {
      Level::EraseSolution(*level, s);
      // Erasing a slot can leave a backup behind, so the backup is removed after the erase.
      // Otherwise a slot filled in one case would offer un-erase in the next.
      std::filesystem::remove(Level::GetSolutionFileName(*level, s).string() + ".bak");
    }
    // The backup is produced the way the game does it, by erasing a written slot. The loop below
    // then leaves slot 2 alone, because its belt count is 0.
    if (c.backup_of_2) {
      WriteSlot(*level, 2, 1);
      Level::EraseSolution(*level, 2);
    }
    for (int s = 1; s <= 3; ++s) {
      if (c.slots[s - 1].first > 0) WriteSlot(*level, s, c.slots[s - 1].first, c.slots[s - 1].second);
    }
    // Selecting the level again makes the panel read the slots anew; the files were changed behind
    // its back.
    band()->SelectLevel(Platform(0), false);
    const auto shown = band()->ShownSlotButtons();
    for (int n = 0; n < 3; ++n) {
      EXPECT_EQ(shown.slot[n].value_or(""), c.slot_texts[static_cast<size_t>(n)]) << "slot button " << n + 1;
      EXPECT_EQ(shown.side[n].value_or(""), c.side_texts[static_cast<size_t>(n)]) << "side button " << n + 1;
    }
  }

  // Copy, erase and un-erase, as the player presses them.
  const auto press = [&](int n) {
    // The node keeps the name "Copy" and its number whatever the button currently does, so the
    // same helper copies, erases and un-erases.
    SceneNode* side = band()->levelDetailsGobj->FindNamed("Copy " + std::to_string(n));
    side->GetComponent<ui::Button>()->on_click.Invoke();
    Frames(2);  // the selection is redone at the next frame
  };
  // Starts the sequence with slot 1 as the only one in use. The first press fills slot 2, the
  // second slot 3, and only then does the side button turn into "erase".
  for (int s = 1; s <= 3; ++s) Level::EraseSolution(*level, s);
  WriteSlot(*level, 1, 2);
  band()->SelectLevel(Platform(0), false);
  press(1);
  EXPECT_EQ(Level::LoadSolution(*level, 2).BlockCount(), 2) << "copied into the first free slot";
  EXPECT_EQ(band()->ShownSlotButtons().side[0].value_or(""), "copy") << "slot 3 is still free";
  press(1);
  EXPECT_EQ(Level::LoadSolution(*level, 3).BlockCount(), 2);
  EXPECT_EQ(band()->ShownSlotButtons().side[1].value_or(""), "erase");
  // The same button twice: all slots are in use, so the first press erases slot 2, and the second
  // brings it back from the backup that left.
  press(2);
  EXPECT_FALSE(std::filesystem::exists(Level::GetSolutionFileName(*level, 2))) << "erased";
  EXPECT_EQ(band()->ShownSlotButtons().side[1].value_or(""), unerase);
  press(2);
  EXPECT_EQ(Level::LoadSolution(*level, 2).BlockCount(), 2) << "un-erased";

  // A custom level: the editor, its one slot in the middle, sharing.
  ShowCategory("Custom");
  // The store was written with a level whose category is "Custom", and it must not appear here:
  // this category shows the player's own files.
  ASSERT_EQ(band()->platforms.size(), 0u) << "the store's Custom levels are not the player's";
  auto custom = std::make_shared<LevelFile>(testing::FirstBelts());
  custom->codename = "C-CCCCCCCCCCC";
  custom->category = LevelFile::CATEGORY_CUSTOM;
  ASSERT_TRUE(Level::SaveCustomLevelFromEditor(*custom));
  WriteSlot(*custom, 1, 2, 43);
  // The level was saved while the band was already showing the category, so the band has to be
  // told to gather its levels again.
  band()->UpdateContents();
  ASSERT_EQ(band()->platforms.size(), 1u);
  band()->SelectLevel(Platform(0), false);
  const auto shown = band()->ShownSlotButtons();
  // For a custom level the three places have other meanings: the editor, the one solution, and
  // sharing. Only the middle one has a side button, and it reads "erase" although just one slot is
  // in use.
  EXPECT_EQ(shown.slot[0].value_or(""), "<b>Open Editor</b>");
  EXPECT_EQ(shown.slot[1].value_or(""), "<b>Solved</b>\n43 cycles, 2 blocks");
  EXPECT_EQ(shown.slot[2].value_or(""), "<b>Share on Workshop</b>");
  EXPECT_FALSE(shown.side[0]);
  EXPECT_EQ(shown.side[1].value_or(""), "erase");
  EXPECT_FALSE(shown.side[2]);
}

// The pointer takes the nearest panel, the older one on a tie: the sharing
// panel stands before the details panel it covers. Closing it leaves the
// picker's own pointer, which did not come with it.
TEST_F(PickerTest, TheSharingPanelStandsBeforeTheDetailsAndThePickersPointerOutlivesIt) {
  auto custom = std::make_shared<LevelFile>(testing::FirstBelts());
  custom->codename = "C-CCCCCCCCCCC";
  custom->category = LevelFile::CATEGORY_CUSTOM;
  ASSERT_TRUE(Level::SaveCustomLevelFromEditor(*custom));
  OpenPicker();
  ShowCategory("Custom");
  band()->SelectLevel(Platform(0), false);
  // Remembered before the sharing panel opens, so the end of the test can tell that it is the very
  // same pointer and not a new one.
  ControllersDialog* pointer = ControllersDialog::Find();
  ASSERT_NE(pointer, nullptr);
  band()->ShareLevel();
  Frame();
  LevelSharing* sharing = band()->lsharing.get();
  ASSERT_NE(sharing, nullptr);
  const SceneNode& details = *band()->levelDetailsGobj;
  EXPECT_EQ(sharing->node().rotation(), details.rotation());
  // The dot product measures the gap along the direction the details panel faces. It is positive
  // because forward points away from the player, so the details lie farther along it.
  EXPECT_NEAR(glm::dot(details.position() - sharing->node().position(), details.forward()),
              LevelPlatformsBand::kSharingInFront, 1e-5f)
      << "nearer the player";
  sharing->CloseDialog();
  Frames(2);
  EXPECT_EQ(ControllersDialog::Find(), pointer) << "the picker still points";
}

// Follows a pick through its stages: the World appears at the miniature's size as soon as the
// button is pressed, grows for a while, gets its level, and ends in the level's own scene at full
// scale. The frame counts are tied to the length of the flight.
TEST_F(PickerTest, PickingASlotFliesTheMiniatureUpAndOpensTheLevelThere) {
  const auto level = StoreLevel("C-AAAAAAAAA01", "A");
  WriteStore({StoreLevel("C-AAAAAAAAA00", "A", 0), StoreLevel("C-AAAAAAAAA01", "A", 1)});
  WriteSlot(*level, 2, 1);
  OpenPicker();
  // Index 1 is the level with sort key 1, so a picker that simply opened the first level would be
  // caught.
  band()->SelectLevel(Platform(1), false);
  band()->levelDetailsGobj->FindNamed("Save 2")->GetComponent<ui::Button>()->on_click.Invoke();
  // No frame has run since the press: the flying World is made inside the button's handler.
  ASSERT_NE(World::current.get(), nullptr) << "the flying World";
  EXPECT_TRUE(band()->platforms.empty()) << "the band is cleared";
  const float start_scale = World::current->node().local_scale().x;
  EXPECT_NEAR(start_scale, band()->node().lossy_scale().x / 23, 1e-4f) << "over the miniature";
  Frames(30);
  ASSERT_NE(World::current.get(), nullptr);
  // Half a second into the flight, compared with the scale it started from.
  EXPECT_GT(World::current->node().local_scale().x, start_scale) << "growing";
  Frames(30);
  // After a full second the chosen level must be in place, with slot 2's solution and not that of
  // another slot.
  ASSERT_TRUE(World::level_file);
  EXPECT_EQ(World::level_file->codename, "C-AAAAAAAAA01");
  EXPECT_EQ(World::model->blocks().size(), 1u) << "slot 2's one belt";
  Frames(5);
  EXPECT_EQ(engine().current_scene().name(), "Bkgnd Blue");
  ASSERT_NE(World::current.get(), nullptr);
  EXPECT_FLOAT_EQ(World::current->node().local_scale().x, SceneSetup::kWorldScale);
}

// Works through the text form of the statistics: four characters for the bucket width, then ten
// counts of two characters each. The number at the right end is ten times the width, and a bar is
// shown only where its count is not zero.
TEST_F(PickerTest, StatisticsShowTheBucketsAndMarkTheResultOrSayThereAreNone) {
  OpenPicker();
  PanelStats& stats = *band()->ncyclesStats;
  SceneNode& bars = *stats.node().Find("Stats");
  struct Case {
    const char* what;
    std::string score_stats;
    int result;
    std::string number_right;
    int marker_bucket;  // -1: no marker
    std::vector<bool> bars_shown;
  };
  // Width 3 with counts 0, 5, 0, ..., 0, 9 (the last bucket).
  std::string width3 = "   3" + std::string("00") + "05";
  for (int i = 0; i < 7; ++i) width3 += "00";
  width3 += "09" + std::string(24, '0');
  const std::vector<bool> shown3 = {false, true, false, false, false, false, false, false, false, true};
  // The marker's bucket fits (result - 1) / width in whole numbers: 30 gives 29 / 3 = 9, the last
  // bar, and 31 gives 30 / 3 = 10, one past it. A result of 0 goes to bucket 0. With a width of 0
  // taken as 1, a result of 5 gives 4.
  const Case cases[] = {
      {"the last bucket", width3, 30, "30", 9, shown3},
      {"beyond the bars", width3, 31, "30", 10, shown3},
      {"a result of 0", width3, 0, "30", 0, shown3},
      {"a width of 0 counts as 1", "   0" + std::string(20, '0') + std::string(24, '0'), 5, "10", 4,
       std::vector<bool>(10, false)},
      {"no statistics", "", 5, "(no data)", -1, std::vector<bool>(10, false)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LevelFile level;
    level.score_stats = c.score_stats;
    stats.UpdateStats(level, 0, c.result);
    EXPECT_EQ(LabelOf(*stats.node().Find("Number Right"))->text, c.number_right);
    EXPECT_EQ(stats.marker_bucket(), c.marker_bucket);
    EXPECT_EQ(stats.marker->active_self(), c.marker_bucket >= 0);
    for (size_t i = 0; i < 10; ++i) EXPECT_EQ(bars.children()[i]->active_self(), c.bars_shown[i]) << "bar " << i;
  }
  // The w of a rotation is the cosine of half its angle, so a value near 0 means a turn of 180
  // degrees.
  EXPECT_NEAR(stats.marker->local_rotation().w, 0, 1e-4f) << "the last case before: turned half a turn";
}

// One level that cannot be decoded must cost only its own miniature. It keeps its place in the
// band, is named in the log, and pressing its slot button does nothing, while the levels around it
// are shown as usual.
TEST_F(PickerTest, ALevelThatDoesNotDecodeHasNoMiniatureAndIsNotOpened) {
  auto broken = StoreLevel("C-AAAAAAAAA01", "A", 1);
  broken->blocks = {114, 0, 0, 0, 114, 0, 0, 0};  // two belts in one cell
  // A level wider than a band step, beside another.
  auto wide = StoreLevel("C-AAAAAAAAA02", "A", 2);
  // Each block takes four numbers, and x is the second. The loop adds 41 blocks in a row, from -20
  // to 20.
  for (int x = -20; x <= 20; ++x) wide->blocks.insert(wide->blocks.end(), {-14, x, -2, 0});
  WriteStore({StoreLevel("C-AAAAAAAAA00", "A", 0), broken, wide, StoreLevel("C-AAAAAAAAA03", "A", 3)});
  OpenPicker();
  ASSERT_EQ(band()->platforms.size(), 4u) << "every level has its platform";
  EXPECT_FALSE(Platform(1)->decodes);
  // Asserted because the next line reads the error's text, which must contain the codename so that
  // the bad level can be found.
  ASSERT_TRUE(Log::FirstError());
  EXPECT_NE(Log::FirstError()->text.find("C-AAAAAAAAA01"), std::string::npos) << Log::FirstError()->text;
  EXPECT_GT(World::model->blocks().size(), 100u) << "the other miniatures";

  band()->SelectLevel(Platform(1), false);
  band()->levelDetailsGobj->FindNamed("Save 1")->GetComponent<ui::Button>()->on_click.Invoke();
  // In the test of a picked slot, 60 frames are enough for the flight to end with the level
  // loaded, so an opening would have shown by now.
  Frames(60);
  EXPECT_EQ(engine().current_scene().name(), "Intro") << "not opened";
  EXPECT_FALSE(World::level_file);
}

// Both calls copy from the same level, whose two belts are five cells apart with a marker between
// them. The box picks the cells of the source, and the offset is added to each position to get the
// cell in the preview.
TEST(CopyModelPreview, BlocksOutsideTheBoxMarkersAndTakenCellsAreLeftOut) {
  Model level, preview;
  auto belt = [](Int3 at) {
    std::shared_ptr<BaseBlock> block = Model::DeserializeBlock(1);
    block->position = at;
    return block;
  };
  level.AddBlock(belt(Int3(0, 0, 0)));
  level.AddBlock(belt(Int3(5, 0, 0)));
  auto marker = std::make_shared<Wall>(Wall::KIND_CENTER);
  marker->position = Int3(1, 0, 0);
  level.AddBlock(marker);
  // The first belt, moved by 10, would land exactly in this cell.
  preview.AddBlock(belt(Int3(10, 0, 0)));
  // The box ends at x = 4, so the belt at 5 stays out. The belt at 0 meets the taken cell and the
  // marker at 1 is not copied, so nothing is added, and the collision must not throw.
  EXPECT_NO_THROW(CopyModelPreview(level, Int3(0, 0, 0), Int3(4, 0, 0), Int3(10, 0, 0), preview));
  EXPECT_EQ(preview.blocks().size(), 1u) << "only the cell already taken was in the box";
  // The upper corner belongs to the box, since the belt at 5 is now copied. With the offset of 20
  // the belts land at 20 and 25, which with the one already at 10 makes three.
  CopyModelPreview(level, Int3(-5, -5, -5), Int3(5, 5, 5), Int3(20, 0, 0), preview);
  EXPECT_EQ(preview.blocks().size(), 3u) << "two belts, the marker left out";
  EXPECT_NE(preview.BlockAt(Int3(25, 0, 0)), nullptr);
}

}  // namespace
}  // namespace quillmar
