/*
 * Checks editing through the World's static functions: applying a step, undoing, redoing,
 * cancelling a preview and opening a level. An edit changes the model at once but is shown by a
 * new World, which needs frames to get ready, so tests call Rebuilt before looking at cells or
 * pixels. The undo stacks and the model are static and outlive the individual Worlds.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "engine/log.h"

#include "world/stage_fixture.h"

namespace quillmar {
namespace {

using testing::Difference;
using testing::StageTest;

class WorldEdit : public StageTest {
 protected:
  // Waits for the World an edit made to show its first Geometry.
  World& Rebuilt() {
    // Held as a Ref because frames run while waiting and a World can be destroyed in them; the
    // null test in the condition covers that.
    Ref<World> next = World::current;
    EXPECT_TRUE(RunFramesUntil([&] { return next && next->display_prepared(); }));
    return *next;
  }
  // Counts entries in the display cell for welders, which is what the World shows, not what the
  // model holds.
  static size_t WeldersShown(const World& world) { return world.cell(WelderBlock::TAG)->entries().size(); }
  static UndoStep PlaceWelder(Int3 at) {
    auto welder = std::make_shared<WelderBlock>();
    welder->position = at;
    UndoStep step;
    step.AddBlock(std::move(welder));
    return step;
  }
};

TEST_F(WorldEdit, AnEditRebuildsWhatIsDrawnAndUndoAndRedoFollowIt) {
  const auto [x, y] = PixelAt(Vec3(0, 0, 0));
  const Image before = stage_->Render(0);
  World* preview = World::current.get();

  const std::shared_ptr<const UndoStep> inverse = World::ApplyForwardStep(PlaceWelder(Int3(0, 0, 0)));
  ASSERT_NE(World::current.get(), preview) << "every edit makes a new World";
  // Read before Rebuilt(), since the old World is destroyed once its successor shows and this raw
  // pointer would dangle.
  EXPECT_EQ(WeldersShown(*preview), 0u) << "the old World stays as it was until the new one is ready";
  World& placed = Rebuilt();
  EXPECT_EQ(WeldersShown(placed), 1u);
  EXPECT_GT(Difference(stage_->Render(0).At(x, y), before.At(x, y)), 60) << "the welder is on screen";
  EXPECT_EQ(World::undo_redo->undos.size(), 1u);
  EXPECT_EQ(World::undo_redo->undos.back(), inverse);
  // The stored step is the inverse of the edit: taking back a placed welder means removing the
  // block in its cell.
  EXPECT_EQ(inverse->removed, std::vector<Int3>{Int3(0, 0, 0)});

  ASSERT_TRUE(World::UndoOrRedo(/*is_redo=*/false));
  World& undone = Rebuilt();
  EXPECT_EQ(WeldersShown(undone), 0u);
  EXPECT_TRUE(World::model->blocks().empty());
  EXPECT_LT(Difference(stage_->Render(0).At(x, y), before.At(x, y)), 6) << "gone from the screen again";

  ASSERT_TRUE(World::UndoOrRedo(/*is_redo=*/true));
  EXPECT_EQ(WeldersShown(Rebuilt()), 1u);
  // The redo above used up the only step, so another one reports false.
  EXPECT_FALSE(World::UndoOrRedo(/*is_redo=*/true)) << "nothing left to redo";
}

TEST_F(WorldEdit, CancellingALivePreviewTakesItBackOnlyWhileItIsTheLastStep) {
  std::mutex mutex;
  std::vector<std::string> warnings;
  const LogListenerId listener = Log::AddListener([&](const LogMessage& message) {
    std::lock_guard lock(mutex);
    if (message.type == LogType::Warning) warnings.push_back(message.text);
  });
  const auto older = World::ApplyForwardStep(PlaceWelder(Int3(0, 0, 0)));
  const auto latest = World::ApplyForwardStep(PlaceWelder(Int3(1, 0, 0)));
  // Neither call may change anything: the first step has another on top of it, and null names no
  // step. Just one warning results from the two.
  World::CancelLastStep(older.get());
  World::CancelLastStep(nullptr);
  // Removed before the warnings are read without the lock, and before the locals it captured go
  // out of scope.
  Log::RemoveListener(listener);
  EXPECT_EQ(warnings, std::vector<std::string>{"CancelLastStep: not the last step"});
  EXPECT_EQ(World::model->blocks().size(), 2u) << "another edit came in between: the model keeps both";
  World::CancelLastStep(latest.get());
  EXPECT_EQ(World::model->BlockAt(Int3(1, 0, 0)), nullptr);
  // A cancelled step is dropped altogether, unlike an undone one, which could be redone.
  EXPECT_TRUE(World::undo_redo->redos.empty());
  World::ReloadWorld();  // the cancelling tool rebuilds
  EXPECT_EQ(WeldersShown(Rebuilt()), 1u);
}

TEST_F(WorldEdit, OpeningALevelStartsNewUndoStacks) {
  World::ApplyForwardStep(PlaceWelder(Int3(0, 0, 0)));
  // Holding the old stacks keeps their address in use, so the comparison below cannot be fooled by
  // new ones allocated in the same place.
  const std::shared_ptr<UndoRedo> used = World::undo_redo;
  stage_->Open(testing::FloorLevel(), std::make_shared<Model>(), "Blue");
  EXPECT_NE(World::undo_redo, used);
  EXPECT_TRUE(World::undo_redo->undos.empty());
  EXPECT_EQ(World::level_editor_undo_redo, nullptr);
}

}  // namespace
}  // namespace quillmar
