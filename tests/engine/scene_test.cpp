/*
 * Checks when the engine swaps scenes and what outlives the swap. LoadScene only records a
 * request; the scene is read and replaces the current one at the end of the frame, so each test
 * runs a frame before it looks at the result. Counter is registered by the fixture before any
 * load, since scene data refers to component types by name. Its update count shows in which frames
 * a component ran.
 */
#include "engine_fixture.h"

namespace quillmar {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

struct Counter : SceneComponent {
  std::string label;
  SceneNode* watch = nullptr;
  int updates = 0;
  void Update() override { ++updates; }
};

class SceneTest : public testing::EngineTest {
 protected:
  SceneTest() {
    engine().component_types().Register<Counter>("Counter")
        .Field("label", &Counter::label)
        .Field("watch", &Counter::watch);
  }
  std::vector<std::string> RootNames() {
    std::vector<std::string> names;
    for (SceneNode* root : engine().RootNodesAllScenes()) names.push_back(root->name());
    return names;
  }
};

TEST_F(SceneTest, LoadsAtTheEndOfTheFrameAndKeepsWhatSurvives) {
  SceneNode& before = engine().CreateNode("Before");
  engine().LoadScene("First");
  EXPECT_THAT(RootNames(), ElementsAre("Before"));
  RunFrames(1);
  EXPECT_THAT(RootNames(), ElementsAre("Loader", "Keeper"));
  EXPECT_EQ(engine().current_scene().name(), "First");
  (void)before;

  SceneNode* keeper = engine().FindNode("Keeper");
  ASSERT_NE(keeper, nullptr);
  keeper->KeepAcrossSceneLoads();
  EXPECT_NE(engine().FindNode("Keeper/Inside"), nullptr);  // inactive, still found

  // A task on the kept node goes on; one on the scene's node ends.
  int kept_rounds = 0, lost_rounds = 0;
  // The coroutine keeps a reference to the caller's counter, so that integer must outlive the last
  // time the task is resumed. Each frame adds one round.
  auto count = [](int& rounds) -> FrameTask {
    for (;;) {
      co_await NextFrame();
      ++rounds;
    }
  };
  keeper->GetComponent<Counter>()->StartTask(count(kept_rounds));
  engine().FindNode("Loader")->GetComponent<Counter>()->StartTask(count(lost_rounds));
  Ref<Counter> loader(engine().FindNode("Loader")->GetComponent<Counter>());

  RunFrames(1);
  engine().LoadScene("Second");
  RunFrames(1);
  EXPECT_FALSE(loader);
  EXPECT_THAT(RootNames(), ElementsAre("Second Root", "Keeper"));
  // One update in the frame before the request and one in the frame that ended with the load.
  EXPECT_EQ(keeper->GetComponent<Counter>()->updates, 2);
  RunFrames(2);
  EXPECT_EQ(kept_rounds, 4);
  // Two frames ran before Loader was destroyed with its scene, and none counted after; the kept
  // task went on for two more, to 4.
  EXPECT_EQ(lost_rounds, 2);

  // Node fields of a scene name a root first.
  SceneNode* second = engine().FindNode("Second Root");
  EXPECT_EQ(second->GetComponent<Counter>()->watch, second->FindChild("Child"));
  EXPECT_EQ(second->GetComponent<Counter>()->updates, 2);  // starts the frame after its load
  EXPECT_TRUE(Errors().empty());
}

TEST_F(SceneTest, TheLastRequestOfAFrameWins) {
  engine().LoadScene("Second");
  // Both requests fall in the same frame, so this one replaces the first before anything is
  // loaded.
  engine().LoadScene("First");
  RunFrames(1);
  EXPECT_EQ(engine().current_scene().name(), "First");
}

TEST_F(SceneTest, ABadOrMissingSceneIsLoggedAndNothingChanges) {
  engine().LoadScene("First");
  RunFrames(1);
  engine().LoadScene("Broken");
  RunFrames(1);
  engine().LoadScene("Nowhere");
  RunFrames(1);
  // Each failed load leaves the nodes of First in place.
  EXPECT_THAT(RootNames(), ElementsAre("Loader", "Keeper"));
  const auto errors = Errors();
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0],
            "Cannot load scene \"Broken\": scenes/Broken.json: at /nodes/1/components/0/type: "
            "unknown component type \"Countr\"");
  EXPECT_THAT(errors[1], HasSubstr("Cannot load scene \"Nowhere\": scenes/Nowhere.json: no such file"));
  // FirstError holds on to the earliest error, even after the second one is logged.
  EXPECT_EQ(Log::FirstError()->text, errors[0]);
}

}  // namespace
}  // namespace quillmar
