/*
 * Checks the life and display of a World on a real stage. The rebuild tests start a new World with
 * ReloadWorld, run frames until it is ready and look at what it took over or replaced. The display
 * tests show hand-made geometries and read cells, draw statistics, particles or calls to replaced
 * services. Many results depend on frames: Worlds become ready, are destroyed, and use up their
 * selection material only while frames run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "world/stage_fixture.h"

namespace quillmar {
namespace {

using testing::HandGeometry;
using testing::StageTest;

using WorldRebuild = StageTest;

TEST_F(WorldRebuild, TwoQuickRebuildsShowOnlyTheSecondWhichDestroysBothOlderWorlds) {
  World* preview = World::current.get();
  ASSERT_NE(preview, nullptr);
  // No frame runs between the two reloads, so the first cannot get ready before the second
  // replaces it.
  Ref<World> first = &World::ReloadWorld();
  Ref<World> second = &World::ReloadWorld();
  Ref<World> shown = preview;
  EXPECT_EQ(World::current.get(), second.get());
  // The waiting Worlds form a chain, second to first to preview, which is how the last one finds
  // all that it has to destroy.
  EXPECT_EQ(second->old_world(), first.get());
  EXPECT_EQ(first->old_world(), preview);
  bool first_ever_shown = false;
  ASSERT_TRUE(RunFramesUntil([&] {
    // The first World can be destroyed during the wait, so the Ref is tested before use.
    if (first && first->display_prepared()) first_ever_shown = true;
    return second->display_prepared();
  }));
  stage_->engine().RunFrame(0);  // destruction takes effect at the end of a frame
  EXPECT_FALSE(first_ever_shown);
  EXPECT_FALSE(first) << "the replaced World is gone";
  EXPECT_FALSE(shown) << "so is the one before it";
  EXPECT_EQ(second->old_world(), nullptr);
  // The floor has walls of one kind only, hence a single node.
  EXPECT_EQ(second->wall_nodes().size(), 1u);
}

// What the cameras drew with `material` in the last frame.
int InstancesDrawnWith(Renderer& renderer, const Material* material) {
  int n = 0;
  // Adds up the calls recorded since the last ResetStats, over all cameras, so callers reset just
  // before the frame they want to measure.
  for (const auto& call : renderer.stats().calls) n += call.material == material ? call.instances : 0;
  return n;
}

// A rebuild keeps the selection; the World on screen draws the newer one's
// selection, which the tools edit, until that one shows: no frame of a
// carried selection goes without it.
TEST_F(WorldRebuild, TheSelectionOutlivesARebuildAndIsDrawnInEveryFrameOfIt) {
  const auto mat = stage_->templates().selectionMovingMaterial;
  World::current->selection = {Int3(0, 0, 0), Int3(1, 0, 0)};
  World& newer = World::ReloadWorld();
  EXPECT_EQ(newer.selection, (std::vector<Int3>{Int3(0, 0, 0), Int3(1, 0, 0)}));
  // Added to the newer World while the old one is still on screen; the count of 3 below shows that
  // the old one draws this cell as well.
  newer.selection.push_back(Int3(2, 0, 0));
  Ref<World> shown = &newer;
  int frames = 0;
  ASSERT_TRUE(RunFramesUntil([&] {
    // The condition runs once before the first frame, when there is nothing to check yet. From
    // then on it judges the frame just run and prepares the next.
    if (frames > 0) {
      EXPECT_EQ(InstancesDrawnWith(stage_->renderer(), mat.get()), 3) << "frame " << frames;
      EXPECT_EQ(shown->selection_currently_displayed_mat(), mat);
    }
    ++frames;
    // A frame consumes the material, so it has to be set again for each one, as a tool would do.
    shown->selection_mat = mat;
    stage_->renderer().ResetStats();
    // Asking for more than one pass makes sure that at least one frame has been checked, however
    // fast the World gets ready.
    return frames > 1 && shown->display_prepared();
  }));
}

TEST_F(WorldRebuild, EveryCameraOfAFrameDrawsTheSelection) {
  Camera eye;
  stage_->renderer().Add(eye);
  World& world = stage_->world();
  const auto mat = stage_->templates().selectionNormalMaterial;
  world.selection = {Int3(0, 0, 0), Int3(1, 0, 0)};
  world.selection_mat = mat;
  stage_->renderer().ResetStats();
  stage_->Render(0);
  // Two selected cells, drawn once by the stage's camera and once by the added one: the first
  // camera must not use up the material for the second.
  EXPECT_EQ(InstancesDrawnWith(stage_->renderer(), mat.get()), 4) << "both cameras";
  stage_->renderer().ResetStats();
  stage_->Render(0);
  EXPECT_EQ(InstancesDrawnWith(stage_->renderer(), mat.get()), 0) << "a frame no tool set it in";
  // The camera is a local, so the renderer has to let go of it before the test ends.
  stage_->renderer().Remove(eye);
}

TEST_F(WorldRebuild, StartPlayingFailsUntilTheInitialGeometryIsReady) {
  World& world = World::ReloadWorld();
  Ref<World> ref = &world;
  // The inner catch checks the text and throws again, so that the outer check still sees the
  // exception and its type.
  EXPECT_THROW(
      {
        try {
          world.StartPlaying();
        } catch (const std::logic_error& e) {
          EXPECT_STREQ(e.what(), "world not ready yet");
          throw;
        }
      },
      std::logic_error);
  // Loading goes on in the background while frames run; after it, the same call succeeds and
  // returns the initial geometry.
  ASSERT_TRUE(RunFramesUntil([&] { return ref->FinishedLoading(); }));
  const auto geometry = ref->StartPlaying();
  ASSERT_NE(geometry, nullptr);
  EXPECT_TRUE(ref->is_playing());
}

TEST_F(WorldRebuild, UnchangedWallsReuseTheCachedMeshesInNewWallNodes) {
  const auto before = World::most_recent_wall_meshes;
  // Kept for comparing addresses only; its World is gone by the time it is used.
  SceneNode* old_node = World::current->wall_nodes().at(0);
  Ref<World> next = &World::ReloadWorld();
  ASSERT_TRUE(RunFramesUntil([&] { return next->display_prepared(); }));
  // Equal to the earlier value, so the walls were not meshed again, although each World gets nodes
  // of its own.
  EXPECT_EQ(World::most_recent_wall_meshes, before);
  ASSERT_EQ(next->wall_nodes().size(), 1u);
  EXPECT_NE(next->wall_nodes()[0], old_node);
  EXPECT_EQ(next->wall_nodes()[0]->name(), "walls0");

  // One more wall: the meshes are made again.
  auto wall = std::make_shared<Wall>(1);
  wall->position = Int3(0, 0, 0);
  // Walls belong to the base model. The new one is of kind 1 beside the floor's kind 0, so there
  // are now two meshes and two nodes.
  World::model_base->AddBlock(wall);
  Ref<World> changed = &World::ReloadWorld();
  ASSERT_TRUE(RunFramesUntil([&] { return changed->display_prepared(); }));
  EXPECT_NE(World::most_recent_wall_meshes, before);
  EXPECT_EQ(changed->wall_nodes().size(), 2u);
}

using WorldDisplay = StageTest;

TEST_F(WorldDisplay, RotatingGroupsTurnAQuarterBackAtDeltaMinusOne) {
  HandGeometry hand;
  Group* turning = hand.geom->NewGroup();
  Group* sliding = hand.geom->NewGroup();
  sliding->movement = UnitVector3Int::right;
  hand.Add<ProductBlock>(Int3(1, 0, 0), uint8_t{1}).group = turning;
  hand.Add<ProductBlock>(Int3(0, 0, 3), uint8_t{2}).group = sliding;
  hand.geom->group_rotations[turning] =
      std::make_shared<GroupRotationInfo>(GroupRotationInfo{Int3(0, 0, 0), RotationInt::identity});
  stage_->Show(hand.geom);
  World& world = stage_->world();
  // A product's cell is found at 127 minus its kind: 126 for kind 1 and 125 for kind 2.
  const WorldColl& red = *world.cell(127 - 1);
  const WorldColl& blue = *world.cell(127 - 2);
  ASSERT_EQ(red.entries().size(), 1u);
  ASSERT_EQ(blue.entries().size(), 1u);
  struct Case {
    float delta;
    Vec3 turning_at, sliding_at;
  };
  // At delta -1 the turning block is a quarter turn back around the origin, from (1, 0, 0) to (0,
  // 0, 1), still at distance 1. The sliding one is a cell back along x, from 0 to -1.
  for (const Case c : {Case{-1, Vec3(0, 0, 1), Vec3(-1, 0, 3)}, Case{0, Vec3(1, 0, 0), Vec3(0, 0, 3)}}) {
    world.SetShiftTime(c.delta);
    const Vec3 at = red.DisplayedPosition(0);
    // The turned position is compared with a tolerance, as it comes out of a rotation; the slid
    // one below is exact.
    EXPECT_NEAR(glm::distance(at, c.turning_at), 0, 1e-5) << "delta " << c.delta << ": " << at.x << "," << at.z;
    EXPECT_EQ(blue.DisplayedPosition(0), c.sliding_at) << "delta " << c.delta;
  }
}

TEST_F(WorldDisplay, TheSelectionIsDrawnOnlyInFramesThatSetItsMaterial) {
  World& world = stage_->world();
  const auto mat = stage_->templates().selectionNormalMaterial;
  const auto drawn_with = [&](const Material* m) {
    int n = 0;
    for (const auto& call : stage_->renderer().stats().calls) n += call.material == m ? call.instances : 0;
    return n;
  };
  world.selection = {Int3(0, 0, 0), Int3(1, 0, 0)};
  world.selection_mat = mat;
  stage_->renderer().ResetStats();
  stage_->Render(0);
  // One instance per selected cell, with the stage's single camera.
  EXPECT_EQ(drawn_with(mat.get()), 2);
  EXPECT_EQ(world.selection_currently_displayed_mat(), mat);
  EXPECT_EQ(world.selection_mat, nullptr) << "consumed by the frame";
  // The second frame sets no material. The selection itself is still there, yet nothing of it is
  // drawn.
  stage_->renderer().ResetStats();
  stage_->Render(0);
  EXPECT_EQ(drawn_with(mat.get()), 0);
  EXPECT_EQ(world.selection_currently_displayed_mat(), nullptr);
}

TEST_F(WorldDisplay, WhilePlayingTheGroupNearestAPointerIsHighlighted) {
  World& world = stage_->world();
  HandGeometry hand;
  Group* group = hand.geom->NewGroup();
  hand.Add<ProductBlock>(Int3(0, 0, 0), uint8_t{1}).group = group;
  hand.Add<ProductBlock>(Int3(1, 0, 0), uint8_t{1}).group = group;
  hand.Add<ProductBlock>(Int3(-2, 0, -2), uint8_t{1}).group = hand.geom->NewGroup();
  // The highlight belongs to playing, so the World is started before the hand-made geometry takes
  // the place of its own.
  world.StartPlaying();
  stage_->Show(hand.geom);
  // Pointers are given in world space, so the model point goes through the World's node first. It
  // lies about 0.22 from the block at the origin.
  world.pointers = {{0, true, world.node().TransformPoint(Vec3(0.2f, 0.1f, 0))}};
  const Material* highlight = stage_->templates().selectionGroupMaterial.get();
  const auto highlighted = [&] {
    int n = 0;
    for (const auto& call : stage_->renderer().stats().calls) n += call.material == highlight ? call.instances : 0;
    return n;
  };
  stage_->renderer().ResetStats();
  stage_->Render(0);
  // The second block is farther from the pointer but shares the group, so it counts too; the block
  // at (-2, 0, -2) has a group of its own and stays plain.
  EXPECT_EQ(highlighted(), 2) << "both blocks of the nearest group";
  world.tool_menu_open = true;
  stage_->renderer().ResetStats();
  stage_->Render(0);
  EXPECT_EQ(highlighted(), 0) << "the tool-box menu is open";
}

TEST_F(WorldDisplay, TheModelIsSavedEveryThirtySecondsOfGameTimeWhenModified) {
  int saves = 0;
  bool remained_valid = false;
  // Stands in for the real save. Returning true reports success, after which the model counts as
  // unmodified.
  World::services.save_single_model = [&](bool valid) {
    ++saves;
    remained_valid = valid;
    return true;
  };
  World::model->Modify(/*solutions_remain_valid=*/true);
  const auto run_seconds = [&](int seconds) {
    for (int i = 0; i < seconds; ++i) stage_->engine().RunFrame(SecondsToTicks(1.0));
  };
  // The two runs straddle the interval: nothing at 29 s, one save by 31 s.
  run_seconds(29);
  EXPECT_EQ(saves, 0);
  run_seconds(2);
  EXPECT_EQ(saves, 1);
  EXPECT_TRUE(remained_valid);
  EXPECT_EQ(World::model->modified(), Model::Modified::No);
  // The interval at 60 s passes without a save, as the model is unmodified. The change made at 61
  // s is saved when 90 s is reached.
  run_seconds(30);
  EXPECT_EQ(saves, 1) << "nothing changed since";
  World::model->Modify(false);
  run_seconds(30);
  EXPECT_EQ(saves, 2);
  // The flag given to Modify reaches the save: false this time, true the first time.
  EXPECT_FALSE(remained_valid);
}

// Every edit makes a new World; the save clock is the level's, so a player
// who edits every ten seconds is still saved every thirty, and a save that
// failed is tried again at the next one.
TEST_F(WorldDisplay, EditsMoreOftenThanTheSaveIntervalAreSavedEveryThirtySecondsAndAFailedSaveAgain) {
  std::vector<int> saved_at;
  bool disk_full = true;
  World::services.save_single_model = [&](bool) {
    saved_at.push_back(static_cast<int>(std::lround(stage_->engine().clock().time())));
    // False reports a failed save, which must leave the model marked as modified.
    return !disk_full;
  };
  const int start = static_cast<int>(std::lround(stage_->engine().clock().time()));
  for (int second = 1; second <= 95; ++second) {
    // Edits fall at 10 and 20 s, each making a new World. A clock restarted by each World would
    // first save at about 50 s instead of 30.
    if (second % 10 == 0 && second < 30) {
      World::model->Modify(/*solutions_remain_valid=*/false);
      World::ReloadWorld();
    }
    // Mended between the two attempts, so the one at 30 s fails and the one at 60 s succeeds.
    if (second == 45) disk_full = false;
    stage_->engine().RunFrame(SecondsToTicks(1.0));
  }
  // The run goes on past 90 s, but by then nothing has changed since the successful save, so there
  // is no third.
  ASSERT_EQ(saved_at.size(), 2u) << "at 30 s (failed) and again at 60 s";
  EXPECT_NEAR(saved_at[0] - start, 30, 1);
  EXPECT_NEAR(saved_at[1] - start, 60, 1);
  EXPECT_EQ(World::model->modified(), Model::Modified::No);
}

TEST_F(WorldDisplay, AnUnknownSkyIsShownRed) {
  // A name without a sky falls back to the red one; the known name afterwards shows that the
  // fallback does not stick.
  World::level_file->background = "Nowhere";
  World::StartLoadingBackgroundScene();
  EXPECT_EQ(stage_->renderer().sky(), stage_->templates().SkyMaterial("Red"));
  World::level_file->background = "Night";
  World::StartLoadingBackgroundScene();
  EXPECT_EQ(stage_->renderer().sky(), stage_->templates().SkyMaterial("Night"));
}

TEST_F(WorldDisplay, EffectsOfACycleEmitSparksAndCappedDebris) {
  World& world = stage_->world();
  HandGeometry hand;
  hand.geom->welding_surfaces.push_back({Int3(0, 0, 0), UnitVector3Int::up});
  ProductBlock destroyed(1);
  destroyed.position = Int3(1, 0, 0);
  // The geometry keeps a plain pointer to this block, which therefore has to live until the
  // geometry has been shown.
  hand.geom->eviscerated_blocks.push_back(&destroyed);
  stage_->Show(hand.geom, /*show_effects=*/true);
  EXPECT_EQ(world.welding_particles().particles().size(), 60u);
  const WorldColl& cell = *world.cell(127 - 1);
  // Slot 0 is the emitter for still blocks and slot 1 the one for moving blocks. The second stays
  // null until a moving block is destroyed.
  ASSERT_NE(cell.evisceration_ps[0], nullptr);
  EXPECT_EQ(cell.evisceration_ps[0]->particles().size(), 90u) << "one destroyed block: 90 particles";
  EXPECT_EQ(cell.evisceration_ps[1], nullptr);

  // Four thousand at once: one particle each, moving ones on their own emitter.
  HandGeometry many;
  Group* moving = many.geom->NewGroup();
  moving->movement = UnitVector3Int::forward;
  std::vector<std::unique_ptr<ProductBlock>> gone;
  // Gives every block a cell of its own, five across and 800 deep; the first 1000 move and the
  // other 3000 stand still.
  for (int i = 0; i < 4000; ++i) {
    gone.push_back(std::make_unique<ProductBlock>(uint8_t{1}));
    gone.back()->position = Int3(i % 5, 0, i / 5);
    gone.back()->group = i < 1000 ? moving : nullptr;
    many.geom->eviscerated_blocks.push_back(gone.back().get());
  }
  stage_->Show(many.geom, /*show_effects=*/true);
  const WorldColl& again = *world.cell(127 - 1);
  ASSERT_NE(again.evisceration_ps[1], nullptr);
  EXPECT_EQ(again.evisceration_ps[1]->particles().size(), 1000u);
  // No frame has run since the first cycle, so its 90 particles are still alive and the 3000 new
  // ones join them.
  EXPECT_EQ(again.evisceration_ps[0]->particles().size(), 90u + 3000u) << "the same emitter: one each more";
}

TEST_F(WorldDisplay, TheSoundsOfACycleAreTheTwoNearestOfEachKind) {
  World& world = stage_->world();
  std::vector<std::tuple<std::string, Vec3, float>> played;
  float music = 1;
  // Records the requests instead of playing them, so that order, place and delay can be checked.
  World::services.play_3d = [&](std::string_view name, Vec3 at, float blend, float delay) {
    EXPECT_EQ(blend, 1.0f);
    played.emplace_back(std::string(name), at, delay);
  };
  World::services.reduce_music_volume = [&](float fraction) { music = fraction; };
  // The head sits just off the model's origin, so distance along x decides which sound is nearer.
  World::head = {world.node().TransformPoint(Vec3(0, 0, -0.1f)), Vec3(0, 0, 1)};
  Geometry geom;
  geom.sound_effects = {{Vec3(3, 0, 0), Fx::Weld}, {Vec3(1, 0, 0), Fx::Weld}, {Vec3(2, 0, 0), Fx::Weld}};
  world.PlayGeometrySounds(geom);
  // The sounds at 1 and 2 are played nearest first, whatever their order in the list; the one at 3
  // is dropped.
  ASSERT_EQ(played.size(), 2u);
  EXPECT_EQ(std::get<0>(played[0]), "Fx Weld");
  EXPECT_NEAR(glm::distance(std::get<1>(played[0]), world.node().TransformPoint(Vec3(1, 0, 0))), 0, 1e-5);
  EXPECT_EQ(std::get<2>(played[0]), 0.0f);
  EXPECT_NEAR(glm::distance(std::get<1>(played[1]), world.node().TransformPoint(Vec3(2, 0, 0))), 0, 1e-5);
  // The second sound of a kind starts 0.05 s after the first instead of together with it.
  EXPECT_EQ(std::get<2>(played[1]), 0.05f);
  EXPECT_EQ(music, 1.0f);
  geom.sound_effects = {{Vec3(0), Fx::IncorrectOutput}};
  world.PlayGeometrySounds(geom);
  // A fraction of 0 reached the music service; the welds before had left it at 1.
  EXPECT_EQ(music, 0.0f) << "a wrong product silences the music";
}

}  // namespace
}  // namespace quillmar
