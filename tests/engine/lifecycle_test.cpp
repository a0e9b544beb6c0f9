/*
 * Fixes the order of a component's lifecycle calls and the moment at which creation, enabling and
 * destruction take effect. Recorder components append a line for each call to one journal that the
 * fixture owns; a test changes the scene, runs frames, and compares what Take() returns with the
 * exact sequence expected. A Recorder can also run a test's lambda from Update, which lets the
 * scene change in the middle of a frame.
 */
#include <functional>
#include <stdexcept>

#include "engine_fixture.h"

namespace quillmar {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using Journal = std::vector<std::string>;

// Writes each lifecycle call into a journal; runs `on_update` in Update.
class Recorder : public SceneComponent {
 public:
  Recorder(Journal& journal, std::string name) : journal_(journal), name_(std::move(name)) {}
  std::function<void()> on_update;

 protected:
  void OnCreate() override { Note("create"); }
  void OnEnable() override { Note("enable"); }
  void Start() override { Note("start"); }
  void Update() override {
    Note("update");
    if (on_update) on_update();
  }
  void OnDisable() override { Note("disable"); }
  void OnDestroy() override { Note("destroy"); }

 private:
  void Note(const char* event) { journal_.push_back(name_ + " " + event); }
  Journal& journal_;
  std::string name_;
};

class LifecycleTest : public testing::EngineTest {
 protected:
  // journal_ belongs to this class and is destroyed before the base destructor runs, so leaving
  // the reset to that destructor would have the recorders write through a dangling reference.
  ~LifecycleTest() override { engine_.reset(); }  // its last callbacks write the journal
  Recorder& Add(SceneNode& node, const std::string& name) {
    return node.AddComponent<Recorder>(journal_, name);
  }
  // Empties the journal as it hands it over, so the next expectation sees just the calls made
  // since.
  Journal Take() {
    Journal taken;
    taken.swap(journal_);
    return taken;
  }
  Journal journal_;
};

TEST_F(LifecycleTest, RunsTheCallbacksInLifecycleOrder) {
  SceneNode& node = engine().CreateNode("n");
  Recorder& a = Add(node, "a");
  EXPECT_THAT(Take(), ElementsAre("a create", "a enable"));

  // Creation and enabling ran inside AddComponent; Start waits for the next frame and comes before
  // the first Update.
  RunFrames(1);
  EXPECT_THAT(Take(), ElementsAre("a start", "a update"));
  RunFrames(1);
  EXPECT_THAT(Take(), ElementsAre("a update"));

  // Disabled for a whole frame, the component gets no update, and enabling it again does not bring
  // a second start.
  a.SetEnabled(false);
  RunFrames(1);
  a.SetEnabled(true);
  RunFrames(1);
  EXPECT_THAT(Take(), ElementsAre("a disable", "a enable", "a update"));

  Ref<SceneNode> ref(&node);
  node.Destroy();
  EXPECT_THAT(Take(), IsEmpty());  // only at the end of the frame
  EXPECT_TRUE(ref);
  RunFrames(1);
  EXPECT_THAT(Take(), ElementsAre("a disable", "a destroy"));
  EXPECT_FALSE(ref);
}

TEST_F(LifecycleTest, UpdatesInCreationOrderNotTreeOrder) {
  SceneNode& root = engine().CreateNode("root");
  SceneNode& child = root.CreateChild("child");
  Add(child, "first");
  Add(root, "second");
  Add(child, "third");
  Take();
  RunFrames(1);
  // The starts of the frame are finished before its first update. The root's component lies
  // between the child's two, as it was added second.
  EXPECT_THAT(Take(), ElementsAre("first start", "second start", "third start", "first update",
                                  "second update", "third update"));
}

TEST_F(LifecycleTest, DestructionDuringAnUpdateTakesEffectAtTheEndOfTheFrame) {
  SceneNode& a_node = engine().CreateNode("a");
  SceneNode& b_node = engine().CreateNode("b");
  Recorder& a = Add(a_node, "a");
  Add(b_node, "b");
  Recorder& c = Add(engine().CreateNode("c"), "c");
  RunFrames(1);
  Take();

  Ref<SceneNode> b_ref(&b_node);
  bool b_still_there_for_c = false;
  // This runs before b's turn, so b gets no update in this frame although it still exists for c.
  // The destruction then follows the order of the requests, b before a.
  a.on_update = [&] {
    b_node.Destroy();
    a.Destroy();  // a component can destroy itself too
  };
  c.on_update = [&] { b_still_there_for_c = b_ref && b_ref->being_destroyed(); };
  RunFrames(1);
  EXPECT_THAT(Take(), ElementsAre("a update", "c update", "b disable", "b destroy", "a disable",
                                  "a destroy"));
  EXPECT_TRUE(b_still_there_for_c);
  EXPECT_FALSE(b_ref);
  EXPECT_TRUE(a_node.components().empty());

  RunFrames(1);
  EXPECT_THAT(Take(), ElementsAre("c update"));
}

TEST_F(LifecycleTest, ComponentCreatedDuringAnUpdateStartsNextFrame) {
  Recorder& a = Add(engine().CreateNode("a"), "a");
  RunFrames(1);
  Take();
  a.on_update = [&] {
    Add(engine().CreateNode("d"), "d");
    a.on_update = nullptr;
  };
  RunFrames(1);
  EXPECT_THAT(Take(), ElementsAre("a update", "d create", "d enable"));
  RunFrames(1);
  // d gets its start at the head of the next frame, even before the older a is updated, but its
  // own update comes after a's.
  EXPECT_THAT(Take(), ElementsAre("d start", "a update", "d update"));
}

TEST_F(LifecycleTest, InactiveAncestorsHoldComponentsBack) {
  SceneNode& parent = engine().CreateNode("parent");
  parent.SetActive(false);
  SceneNode& child = parent.CreateChild("child");
  Add(child, "a");
  RunFrames(2);
  // OnCreate runs even under an inactive parent; OnEnable and Start are held back until the parent
  // is activated.
  EXPECT_THAT(Take(), ElementsAre("a create"));
  EXPECT_FALSE(child.active_in_hierarchy());
  EXPECT_TRUE(child.active_self());

  parent.SetActive(true);
  RunFrames(1);
  EXPECT_THAT(Take(), ElementsAre("a enable", "a start", "a update"));

  child.SetActive(false);
  EXPECT_THAT(Take(), ElementsAre("a disable"));
  parent.SetActive(false);
  child.SetActive(true);  // still under an inactive parent
  RunFrames(1);
  EXPECT_THAT(Take(), IsEmpty());
}

TEST_F(LifecycleTest, AnExceptionInAnUpdateIsLoggedAndTheFrameGoesOn) {
  Recorder& a = Add(engine().CreateNode("a"), "a");
  Add(engine().CreateNode("b"), "b");
  a.on_update = [] { throw std::runtime_error("boom"); };
  Take();
  RunFrames(1);
  EXPECT_THAT(Take(), ElementsAre("a start", "b start", "a update", "b update"));
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_EQ(Errors()[0], "std::runtime_error: boom");
  EXPECT_EQ(Messages()[0].type, LogType::Exception);
}

TEST_F(LifecycleTest, FindsComponentsByType) {
  SceneNode& root = engine().CreateNode("root");
  SceneNode& hidden = root.CreateChild("hidden");
  hidden.SetActive(false);
  Recorder& on_root = Add(root, "r");
  Recorder& on_hidden = Add(hidden, "h");
  CollisionShape& shape = root.AddComponent<CollisionShape>();

  EXPECT_EQ(root.GetComponent<Recorder>(), &on_root);
  EXPECT_EQ(root.GetComponent<CollisionShape>(), &shape);
  EXPECT_EQ(hidden.GetComponent<CollisionShape>(), nullptr);
  // Without the argument the search leaves out inactive nodes, so the hidden recorder is found by
  // passing true. Asking for SceneComponent matches derived types as well.
  EXPECT_THAT(root.GetComponentsInChildren<Recorder>(), ElementsAre(&on_root));
  EXPECT_THAT(root.GetComponentsInChildren<Recorder>(true), ElementsAre(&on_root, &on_hidden));
  EXPECT_THAT(root.GetComponentsInChildren<SceneComponent>(), ElementsAre(&on_root, &shape));
  EXPECT_EQ(hidden.GetComponentInParent<CollisionShape>(), &shape);
  EXPECT_THAT(engine().FindComponentsOfType<Recorder>(true), ElementsAre(&on_root, &on_hidden));
}

}  // namespace
}  // namespace quillmar
