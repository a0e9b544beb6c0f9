/*
 * Checks the block container itself: which edits raise its modified state, how blocks are sorted,
 * how a level and a solution are merged, and how the centre and preview bounds are found. The
 * tests place walls and platforms by cell with the two helpers and read the result through the
 * model's accessors. Walls of two special kinds act as markers: they steer the centre and the
 * preview, and MakeUnion() can leave them out. Tests of the modified state call
 * MarkNoLongerModified() between steps, since the state otherwise stays raised and would hide what
 * the next call does.
 */
#include "sim/model.h"

#include <gtest/gtest.h>

namespace quillmar {
namespace {

using Modified = Model::Modified;

std::shared_ptr<BaseBlock> WallAt(Int3 cell, uint8_t kind = 0) {
  auto wall = std::make_shared<Wall>(kind);
  wall->position = cell;
  return wall;
}

std::shared_ptr<BaseBlock> PlatformAt(Int3 cell) {
  auto block = std::make_shared<PlatformBlock>();
  block->position = cell;
  return block;
}

TEST(Model, AddAndRemoveTrackModification) {
  Model model;
  EXPECT_EQ(model.modified(), Modified::No);
  model.AddBlock(PlatformAt({1, 0, 0}));
  EXPECT_EQ(model.modified(), Modified::Yes);
  // A taken cell is refused, not overwritten; replacing a block takes a RemoveBlock() first.
  EXPECT_THROW(model.AddBlock(PlatformAt({1, 0, 0})), CellTakenError);

  model.MarkNoLongerModified();
  // Removing from an empty cell returns false and must not count as an edit.
  EXPECT_FALSE(model.RemoveBlock({5, 5, 5}));
  EXPECT_EQ(model.modified(), Modified::No);
  EXPECT_TRUE(model.RemoveBlock({1, 0, 0}));
  EXPECT_EQ(model.modified(), Modified::Yes);

  model.MarkNoLongerModified();
  model.RemoveAllBlocks();  // already empty: unchanged
  EXPECT_EQ(model.modified(), Modified::No);
  model.AddBlock(PlatformAt({0, 0, 0}));
  model.MarkNoLongerModified();
  model.RemoveAllBlocks();
  EXPECT_TRUE(model.blocks().empty());
  EXPECT_EQ(model.modified(), Modified::Yes);
}

TEST(Model, ModifyNeverLowersYes) {
  const struct {
    Modified before;
    bool solutions_remain_valid;
    Modified after;
  } cases[] = {
      {Modified::No, true, Modified::SolutionsRemainValid},
      {Modified::No, false, Modified::Yes},
      {Modified::SolutionsRemainValid, true, Modified::SolutionsRemainValid},
      {Modified::SolutionsRemainValid, false, Modified::Yes},
      {Modified::Yes, true, Modified::Yes},
      {Modified::Yes, false, Modified::Yes},
  };
  for (const auto& c : cases) {
    Model model;
    // A new model starts at No, so one call to Modify() is enough to reach either of the other
    // states.
    if (c.before == Modified::Yes) model.Modify(false);
    if (c.before == Modified::SolutionsRemainValid) model.Modify(true);
    // Without this check, a wrong starting state could make the result below look right by chance.
    ASSERT_EQ(model.modified(), c.before);
    model.Modify(c.solutions_remain_valid);
    EXPECT_EQ(model.modified(), c.after);
  }
}

TEST(Model, ChangeMinInputStepsOnlyActsOnAChange) {
  Model model;
  // 0 is already the raw value of a new model, so this is no change.
  model.ChangeMinInputSteps(0, false);
  EXPECT_EQ(model.modified(), Modified::No);
  model.ChangeMinInputSteps(3, true);
  EXPECT_EQ(model.min_input_steps(), 3);
  EXPECT_EQ(model.MinInputSteps(), 3);
  EXPECT_EQ(model.modified(), Modified::SolutionsRemainValid);
  // Passing false for a real change would raise the state to Yes; the equal value makes the call
  // do nothing.
  model.ChangeMinInputSteps(3, false);
  EXPECT_EQ(model.modified(), Modified::SolutionsRemainValid);
  // Like the unset 0, a negative period reads as the default of 4 through MinInputSteps(). The
  // change still counts as an edit.
  model.ChangeMinInputSteps(-2, false);
  EXPECT_EQ(model.MinInputSteps(), 4);
  EXPECT_EQ(model.modified(), Modified::Yes);
}

TEST(Model, ReplacingKeepsInsertionOrderAndSortIsYThenZThenX) {
  std::vector<std::shared_ptr<BaseBlock>> list = {PlatformAt({2, 0, 0}), PlatformAt({0, 1, 0}),
                                                  PlatformAt({1, 0, 1}), PlatformAt({0, 0, 0})};
  // Height decides first: (0, 1, 0) goes last despite its x of 0. At y = 0, z puts (1, 0, 1)
  // behind the other two, and x then orders (0, 0, 0) before (2, 0, 0).
  Model::SortBaseBlocks(list);
  const Int3 expected[] = {{0, 0, 0}, {2, 0, 0}, {1, 0, 1}, {0, 1, 0}};
  for (size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i]->position, expected[i]);

  // A pusher and its extension share a cell; the sort keeps the pusher first.
  auto pusher = std::make_shared<PusherBlock>();
  auto extension = std::make_shared<PusherExtensionBlock>();
  // The platform starts in front and has to move behind the pair, so the sort has work to do while
  // the two blocks with equal cells keep their order.
  std::vector<std::shared_ptr<BaseBlock>> pair = {PlatformAt({0, 1, 0}), pusher, extension};
  Model::SortBaseBlocks(pair);
  EXPECT_EQ(pair[0], pusher);
  EXPECT_EQ(pair[1], extension);
}

TEST(Model, UnionSharesBlocksAndTheLevelWins) {
  Model level;
  const auto level_wall = WallAt({0, 0, 0});
  level.AddBlock(level_wall);
  level.AddBlock(WallAt({1, 0, 0}, Wall::KIND_CENTER));
  level.AddBlock(WallAt({2, 0, 0}, Wall::KIND_PREVIEW_BOUNDS));
  level.ChangeMinInputSteps(6, false);

  Model solution;
  const auto under_level = PlatformAt({0, 0, 0});
  const auto under_marker = PlatformAt({1, 0, 0});
  solution.AddBlock(under_level);
  solution.AddBlock(under_marker);
  solution.AddBlock(PlatformAt({5, 0, 0}));

  // With true, the centre and preview markers of the level are left out, and a solution block
  // under a marker stays. Three blocks remain, at x = 0, 1 and 5. They are the same objects as in
  // the sources, so a change to one shows in both models.
  const Model played = Model::MakeUnion(level, solution, true);
  EXPECT_EQ(played.BlockAt({0, 0, 0}), level_wall.get());
  EXPECT_EQ(played.BlockAt({1, 0, 0}), under_marker.get());  // the marker is dropped
  EXPECT_EQ(played.BlockAt({2, 0, 0}), nullptr);
  EXPECT_EQ(played.blocks().size(), 3u);
  // The solution had no input period: it takes the level's and keeps it.
  EXPECT_EQ(played.min_input_steps(), 6);
  // MakeUnion() writes to the solution passed in: its unset period becomes 6 there too.
  EXPECT_EQ(solution.min_input_steps(), 6);

  // With false the markers stay and win their cells like other level blocks: three walls of the
  // level plus the platform at (5, 0, 0).
  const Model edited = Model::MakeUnion(level, solution, false);
  EXPECT_EQ(edited.blocks().size(), 4u);
  EXPECT_NE(dynamic_cast<const Wall*>(edited.BlockAt({1, 0, 0})), nullptr);

  Model own_period;
  own_period.ChangeMinInputSteps(2, false);
  EXPECT_EQ(Model::MakeUnion(level, own_period, true).min_input_steps(), 2);
}

TEST(Model, BoundsAndCentre) {
  Model empty;
  // Values other than zero show that GetBounds() writes both results for an empty model too.
  Int3 min{9, 9, 9}, max{9, 9, 9};
  empty.GetBounds(min, max);
  EXPECT_EQ(min, Int3());
  EXPECT_EQ(max, Int3());

  Model model;
  model.AddBlock(PlatformAt({-2, 1, 3}));
  model.AddBlock(PlatformAt({3, 4, 3}));
  model.GetBounds(min, max);
  EXPECT_EQ(min, Int3(-2, 1, 3));
  EXPECT_EQ(max, Int3(3, 4, 3));
  Int3 centre;
  // Without a centre marker this overload reports false, while the one without arguments falls
  // back to the exact middle of the bounds: (-2 + 3) / 2 = 0.5 and (1 + 4) / 2 = 2.5.
  EXPECT_FALSE(model.LocateCenter(centre));
  EXPECT_EQ(model.LocateCenter(), Vec3(0.5f, 2.5f, 3.0f));

  model.AddBlock(WallAt({7, 7, 7}, Wall::KIND_CENTER));
  model.AddBlock(WallAt({8, 8, 8}, Wall::KIND_CENTER));
  EXPECT_TRUE(model.LocateCenter(centre));
  EXPECT_EQ(centre, Int3(7, 7, 7));  // the first marker in enumeration order
  EXPECT_EQ(model.LocateCenter(), Vec3(7.0f, 7.0f, 7.0f));
}

TEST(Model, PreviewBounds) {
  // Two platforms are enough to set the bounds along x; y and z stay at 0.
  const auto span_x = [](int from, int to) {
    Model model;
    model.AddBlock(PlatformAt({from, 0, 0}));
    model.AddBlock(PlatformAt({to, 0, 0}));
    return model;
  };
  Int3 min, max;
  // The preview reaches at most 11 cells from the centre in x, so -20 to 20 around 0 is cut to -11
  // to 11.
  span_x(-20, 20).LocatePreviewBounds(min, max);
  EXPECT_EQ(min, Int3(-11, 0, 0));
  EXPECT_EQ(max, Int3(11, 0, 0));
  span_x(-20, 19).LocatePreviewBounds(min, max);  // centre floor(-0.5) = -1
  EXPECT_EQ(min, Int3(-12, 0, 0));
  EXPECT_EQ(max, Int3(10, 0, 0));

  // One preview marker: the full bounds, around the centre marker.
  Model one_marker = span_x(-20, 20);
  // A single marker gives no box, but as a block it still widens the full bounds to z = 5. Around
  // x = 15 the range is 4 to 26, and the bounds end it at 20.
  one_marker.AddBlock(WallAt({0, 0, 5}, Wall::KIND_PREVIEW_BOUNDS));
  one_marker.AddBlock(WallAt({15, 0, 0}, Wall::KIND_CENTER));
  one_marker.LocatePreviewBounds(min, max);
  EXPECT_EQ(min, Int3(4, 0, 0));
  EXPECT_EQ(max, Int3(20, 0, 5));

  // Two markers: their box, around its own middle (the centre marker is ignored).
  Model two_markers = span_x(-20, 20);
  // The middle in y is floor((-1 + 20) / 2) = 9, with a reach of 8 cells. In x the box from -2 to
  // 3 lies within reach of its middle 0; around the centre marker at 15 it would begin at 4, past
  // its own end.
  two_markers.AddBlock(WallAt({-2, -1, 0}, Wall::KIND_PREVIEW_BOUNDS));
  two_markers.AddBlock(WallAt({3, 20, 1}, Wall::KIND_PREVIEW_BOUNDS));
  two_markers.AddBlock(WallAt({15, 0, 0}, Wall::KIND_CENTER));
  two_markers.LocatePreviewBounds(min, max);
  EXPECT_EQ(min, Int3(-2, 1, 0));  // y clamped to 9 - 8
  EXPECT_EQ(max, Int3(3, 17, 1));  // y clamped to 9 + 8
}

}  // namespace
}  // namespace quillmar
