// The panel of a solved store level, headless with scripted hands: where it
// is made, what it says, and the factory put back where the player left it.

#include <gtest/gtest.h>

#include <string>

#include "engine/ui/label.h"
#include "game/level_success.h"
#include "game/panel_nodes.h"
#include "game/run_fixture.h"
#include "tools/scaler_rotater.h"
#include "tools/tool_selection_ui.h"

namespace quillmar {
namespace {

using testing::kFirstBelts;
using testing::kFirstBeltsSolution;
using testing::RunTest;

// Drives the solved-level panel through its routine and checks both ends of its life: how it is
// placed and what it shows, then where the player goes on leaving it. Each test opens the solved
// level, sets the state the panel depends on (the head's pose or the factory's), starts the
// routine as a scene task and steps frames by hand, since nothing advances between frames. The
// panel replaces the factory's world while it is up, so World::current has to be read again after
// going back.
class SuccessPanel : public RunTest {
 protected:
  // The routine started as the run loop starts it; the panel once made.
  LevelSuccess* Show() {
    SceneLoader::StartCustomTask(LevelSuccess::ShowSuccessPanel());
    // Five frames give the routine time to make the panel; if it has not, the result is null, so
    // callers assert on it before use.
    for (int i = 0; i < 5; ++i) Frame(kRunFrame);
    const std::vector<LevelSuccess*> found = engine().FindComponentsOfType<LevelSuccess>();
    return found.empty() ? nullptr : found.front();
  }
};

TEST_F(SuccessPanel, ItIsMadeInFrontOfTheHeadAndBelowItFacingAlongTheHeadsHorizontalDirection) {
  struct Case {
    const char* what;
    Quat head;
    Vec3 expected_offset;  // from the head
    Vec3 facing;
  };
  // The 1.2 forward distance turned by 30 degrees gives x = 1.2 * 0.5 = 0.6 and z = 1.2 * 0.866 =
  // 1.04. The 50 degrees of pitch in that case must not shorten either.
  const float s = std::sin(glm::radians(30.0f)), c = std::cos(glm::radians(30.0f));
  const Case cases[] = {
      {"looking ahead", kIdentityQuat, Vec3(0, -0.8f, 1.2f), Vec3(0, 0, 1)},
      {"turned 30 degrees and looking down", EulerDegrees(Vec3(50, 30, 0)), Vec3(1.2f * s, -0.8f, 1.2f * c),
       Vec3(s, 0, c)},
      {"straight down", EulerDegrees(Vec3(90, 0, 0)), Vec3(0, -0.8f, 0), Vec3(0, 0, 1)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ASSERT_NO_FATAL_FAILURE(Open(kFirstBelts, kFirstBeltsSolution));
    const Vec3 head(0.3f, 1.6f, -0.2f);
    scripted().live.head_position = head;
    scripted().live.head_rotation = k.head;
    Frame(kRunFrame);
    SceneLoader::StartCustomTask(LevelSuccess::ShowSuccessPanel());
    LevelSuccess* panel = nullptr;
    // Stops at the first frame that has a panel, because it starts rising afterwards and the
    // offset below is that of its starting place. Show() would run past that moment.
    for (int i = 0; i < 4 && panel == nullptr; ++i) {
      Frame(kRunFrame);
      const auto found = engine().FindComponentsOfType<LevelSuccess>();
      if (!found.empty()) panel = found.front();
    }
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(engine().current_scene().name(), "Bkgnd Blue") << "the level's sky, without the factory";
    EXPECT_EQ(World::current.get(), nullptr);
    const Vec3 made = panel->node().position();
    EXPECT_NEAR(glm::length(made - (head + k.expected_offset)), 0, 0.02f);
    // Both directions have unit length, so a dot product of 1 means that they agree.
    EXPECT_NEAR(glm::dot(panel->node().forward(), k.facing), 1, 1e-3f);
    for (int i = 0; i < 240; ++i) Frame(kRunFrame);
    // It rises to the eyes' height, in front of them.
    EXPECT_NEAR(panel->node().position().y, head.y, 0.02f);
    // With the heights already equal, this distance is horizontal. It also holds for the head
    // looking straight down, where the panel starts directly below.
    EXPECT_NEAR(glm::length(panel->node().position() - head), 1.2f, 0.02f);
    panel->Finished(1);
    Frame(kRunFrame);
    Frame(kRunFrame);
    EXPECT_EQ(engine().current_scene().name(), "Intro") << "1 leaves to Intro";
    LoadScene("Bkgnd Red");
  }
}

TEST_F(SuccessPanel, ItNamesTheResultAndTheBackButtonPutsTheFactoryBackWhereItWas) {
  ASSERT_NO_FATAL_FAILURE(Open(kFirstBelts));  // no block list: 0 blocks
  World::solution_file->solved_cycles = 43;
  // Each half is a number padded to four characters and twenty '1's. The leading 3 is the bucket
  // size behind the marker checked below: 43 / 3 is 14 in whole numbers.
  World::level_file->score_stats = "   3" + std::string(20, '1') + "   1" + std::string(20, '1');
  // Scaled and turned by the player's grip.
  SceneNode& factory = World::current->node();
  factory.set_position(Vec3(0.2f, 0.9f, 0.4f));
  factory.set_rotation(EulerDegrees(Vec3(0, 40, 0)));
  factory.set_local_scale(Vec3(0.23f));
  if (ScalerRotater* gesture = SceneLoader::scaler_rotater()) gesture->PlaceAtTarget();
  // Read after the gesture has had its say, so the later comparisons use the position the factory
  // really had when the panel came up.
  const Vec3 was_at = factory.position();

  LevelSuccess* panel = Show();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(LabelOf(panel->node().FindNamed("Text")->GetComponent<ui::Label>()->node())->text,
            "<b>Solved!</b>\n43 cycles, 0 blocks");
  EXPECT_EQ(panel->ncyclesStats->marker_bucket(), 14) << "43 cycles in buckets of 3";
  EXPECT_EQ(panel->nblocksStats->marker_bucket(), -1) << "0 blocks: no bucket of 1 to 10";
  const auto shown = Events("success_shown");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0]["cycles"], 43);
  EXPECT_EQ(shown[0]["blocks"], 0);

  panel->node().FindNamed("Back Button")->GetComponent<ui::Button>()->on_click.Invoke();
  for (int i = 0; i < 6; ++i) Frame(kRunFrame);
  EXPECT_EQ(engine().current_scene().name(), "Bkgnd Blue");
  // `factory` refers to the node from before the panel, so the checks from here on go through
  // World::current instead.
  ASSERT_NE(World::current.get(), nullptr);
  EXPECT_NEAR(glm::length(World::current->node().position() - was_at), 0, 1e-4f);
  EXPECT_NEAR(World::current->node().local_scale().x, 0.23f, 1e-5f);
  // Compares the forward axis with +z turned by 40 degrees, about (0.64, 0, 0.77).
  EXPECT_NEAR(glm::dot(World::current->node().forward(), EulerDegrees(Vec3(0, 40, 0)) * Vec3(0, 0, 1)), 1, 1e-4f);
  ASSERT_NE(SceneLoader::tsel_ui(), nullptr) << "with the editing tool box";
  ASSERT_NE(SceneLoader::scaler_rotater(), nullptr);
  // More frames would reveal a gesture that still aims for another pose and drags the restored
  // factory away.
  for (int i = 0; i < 30; ++i) Frame(kRunFrame);
  EXPECT_NEAR(glm::length(World::current->node().position() - was_at), 0, 1e-4f) << "the grip holds it there";
}

}  // namespace
}  // namespace quillmar
