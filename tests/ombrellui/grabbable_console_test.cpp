// Grabbing objects with a scripted hand, and the log console: what it
// shows, in which order, and never more than fits.

#include <thread>

#include "engine/rigid_body.h"
#include "ombrellui/console_viewer.h"
#include "ombrellui/dialog_fixture.h"
#include "ombrellui/grabbable_object.h"

namespace quillmar::testing {
namespace {

// Drives the grabbing and console components through whole engine frames and checks what a user
// would see. The grabbing tests place a cube at this point, move a scripted hand to it, pull the
// trigger, and compare the cube's transform, velocity or materials afterwards. The console tests
// instantiate the log console, write to the log, and read the displayed rows back after a frame.
// Both fixtures build on DialogTest, and a change to a hand or the log is judged only once frames
// have run.
constexpr Vec3 kCubeAt{0, 1, 0.5f};

class GrabbableTest : public DialogTest {
 protected:
  // Builds the cube with its mesh, material and shape, and adds the grabbable last, so the other
  // components are already there. A simulated cube gets a body without gravity, so that only the
  // hand's velocity moves it after a release.
  GrabbableObject& MakeCube(bool simulated, bool outline = true) {
    SceneNode& cube = engine().CreateNode("Cube");
    cube.set_position(kCubeAt);
    cube.set_local_scale(Vec3(0.1f));
    auto& drawn = cube.AddComponent<MeshRendererComponent>();
    drawn.mesh = engine().resources().Load<Mesh>("OmbrellUI/Demo/Cube");
    drawn.materials = {engine().resources().Load<Material>("OmbrellUI/Demo/Cube Material")};
    cube.AddComponent<CollisionShape>();
    if (simulated) cube.AddComponent<RigidBody>().use_gravity = false;
    auto& grabbable = cube.AddComponent<GrabbableObject>();
    grabbable.showOutline = outline;
    return grabbable;
  }
  static int Outlines(const SceneNode& node) {
    int count = 0;
    // The comparison adds 0 or 1 for each child. Nodes already marked for destruction are skipped,
    // since they can still be in the list.
    for (const auto& child : node.children()) count += child->name() == "Outline" && !child->being_destroyed();
    return count;
  }
};

TEST_F(GrabbableTest, AGrabbedObjectFollowsTheHandWithoutDrift) {
  GrabbableObject& cube = MakeCube(false);
  // The hand grips off centre and turned, so an object that merely snapped to the hand's pose
  // would fail the comparison below.
  hand(1).position = kCubeAt + Vec3(0.02f, 0.01f, -0.03f);
  hand(1).rotation = glm::angleAxis(0.3f, glm::normalize(Vec3(1, 2, 3)));
  RunFrames(2);
  Trigger(1, true);
  // The cube's transform as seen from the hand's hotspot. While the cube is held rigidly this
  // matrix stays constant, however the hand moves.
  const Mat4 relative = glm::inverse(controller(1).hotspot()->LocalToWorld()) * cube.node().LocalToWorld();
  // 120 frames of moving and turning let small errors add up, if each frame's pose were built on
  // the last one.
  for (int i = 0; i < 120; ++i) {
    const float t = static_cast<float>(i);
    hand(1).position = Vec3(0.3f * std::sin(t * 0.1f), 1 + 0.2f * std::cos(t * 0.13f), 0.5f);
    hand(1).rotation = glm::angleAxis(t * 0.05f, glm::normalize(Vec3(std::sin(t), 1, 0.5f)));
    RunFrames(1);
  }
  const Mat4 now = glm::inverse(controller(1).hotspot()->LocalToWorld()) * cube.node().LocalToWorld();
  // The first three columns hold rotation and scale, the fourth the position, so all of them are
  // compared.
  for (int c = 0; c < 4; ++c) {
    EXPECT_THAT(Vec3(now[c]), Near(Vec3(relative[c]))) << "column " << c;
  }
}

TEST_F(GrabbableTest, AReleasedSimulatedObjectFliesOnWithTheHandsVelocityAKinematicOneStays) {
  GrabbableObject& thrown = MakeCube(true);
  hand(1).position = kCubeAt;
  RunFrames(2);
  Trigger(1, true);
  EXPECT_TRUE(thrown.node().GetComponent<RigidBody>()->is_kinematic) << "held";
  for (int i = 1; i <= 5; ++i) {
    hand(1).position = kCubeAt + Vec3(0.1f * static_cast<float>(i), 0, 0);  // 1 m/s at 0.1 s a frame
    RunFrames(1);
  }
  // The trigger is let go directly, so that the release and the last 0.1 m step fall in the same
  // frame and the hand is still moving at 1 m/s.
  hand(1).state.trigger_pressed = false;
  hand(1).position = kCubeAt + Vec3(0.6f, 0, 0);
  RunFrames(1);
  auto* body = thrown.node().GetComponent<RigidBody>();
  EXPECT_FALSE(body->is_kinematic);
  EXPECT_THAT(body->velocity, Near(Vec3(1, 0, 0)));
  const float released_at = thrown.node().position().x;
  RunFrames(3);
  // Three frames of 0.1 s at 1 m/s give about 0.3 m, so 0.2 m leaves a margin.
  EXPECT_GT(thrown.node().position().x, released_at + 0.2f) << "it flies on";

  // A kinematic body stays where the hand lets it go.
  for (SceneNode* old : {&thrown.node()}) old->Destroy();
  RunFrames(1);
  GrabbableObject& fixed = MakeCube(false);
  // MakeCube(false) adds no body, so the kinematic one is added here.
  fixed.node().AddComponent<RigidBody>().is_kinematic = true;
  hand(1).position = kCubeAt;
  RunFrames(2);
  Trigger(1, true);
  hand(1).position = kCubeAt + Vec3(0.1f, 0, 0);
  RunFrames(1);
  Trigger(1, false);
  const Vec3 left_at = fixed.node().position();
  RunFrames(5);
  // Compared exactly, not with a tolerance: a body let go must not move at all.
  EXPECT_EQ(fixed.node().position(), left_at);
}

TEST_F(GrabbableTest, TouchingAndLeavingRestoresTheSameMaterialsAndRemovesTheOutlines) {
  // Runs both ways of highlighting: an added outline node, or tinted copies of the materials.
  for (bool outline : {true, false}) {
    GrabbableObject& cube = MakeCube(false, outline);
    auto* drawn = cube.node().GetComponent<MeshRendererComponent>();
    // A copy of the list, so the later comparison shows whether the very same materials came back,
    // not just equal-looking ones.
    const auto original = drawn->materials;
    hand(1).position = kCubeAt;
    RunFrames(2);
    if (outline) {
      EXPECT_EQ(Outlines(cube.node()), 1);
      auto* outline_renderer = cube.node().FindChild("Outline")->GetComponent<MeshRendererComponent>();
      EXPECT_EQ(outline_renderer->materials[0]->properties().GetVector("g_vOutlineColor"), cube.highlightColor);
      EXPECT_EQ(drawn->materials, original) << "the object's own materials are untouched";
    } else {
      ASSERT_NE(drawn->materials, original) << "tinted copies";
      EXPECT_THAT(Vec3(drawn->materials[0]->color()),
                  Near(Vec3(GrabbableObject::ColorCombine(original[0]->color(), cube.highlightColor))));
    }
    // A grab and release in the middle of the touch must not make the highlight forget the
    // original materials.
    Trigger(1, true);
    Trigger(1, false);
    hand(1).position = kAway;
    RunFrames(1);
    EXPECT_EQ(drawn->materials, original) << "outline " << outline;
    EXPECT_EQ(Outlines(cube.node()), 0);
    cube.node().Destroy();
    RunFrames(1);
  }
  // The second colour is mixed in by its alpha, and the first one's alpha is kept: 0 * 0.75 + 1 *
  // 0.25 = 0.25, with alpha 0.5.
  EXPECT_EQ(GrabbableObject::ColorCombine(Color(0, 0, 0, 0.5f), Color(1, 1, 1, 0.25f)), Color(0.25f, 0.25f, 0.25f, 0.5f));
}

// --- The log console

class ConsoleTest : public DialogTest {
 protected:
  ConsoleViewer& MakeConsole() {
    SceneNode& panel = engine().Instantiate(engine().resources().LoadTemplate("OmbrellUI/Log Console"));
    panel.GetComponent<Dialog>()->DisplayDialog();
    RunFrames(2);  // what was logged at its start is shown
    return *panel.GetComponent<ConsoleViewer>();
  }
  // Texts in the order of console.items, oldest first. Each row needs its "Text" child, as the
  // result of FindChild is used unchecked.
  std::vector<std::string> Rows(ConsoleViewer& console) {
    std::vector<std::string> texts;
    for (const Ref<SceneNode>& row : console.items) texts.push_back(row->FindChild("Text")->GetComponent<ui::Label>()->text);
    return texts;
  }
};

TEST_F(ConsoleTest, TheConsoleNeverHoldsMoreRowsThanFitTheNewestAtTheBottom) {
  ConsoleViewer& console = MakeConsole();
  // Messages logged while the console started count too, so the total is checked against this
  // value and not against zero.
  const int before = console.total_entries;
  for (int i = 0; i < 30; ++i) Log::Info("line " + std::to_string(i));
  RunFrames(1);
  const float view = console.node().FindChild("Viewport")->GetComponent<ui::RectTransform>()->rect().height;
  const float row = console.rowTemplate->GetComponent<ui::RectTransform>()->rect().height;
  // A row that fits only in part still counts: a view of 100 with rows of 30 would hold 4.
  ASSERT_EQ(console.items.size(), static_cast<std::size_t>(std::ceil(view / row)));
  EXPECT_EQ(Rows(console).back(), "line 29");
  EXPECT_EQ(console.items.back()->GetComponent<ui::RectTransform>()->anchored_position.y, 0) << "the newest at the bottom";
  EXPECT_EQ(console.total_entries, before + 30);
}

TEST_F(ConsoleTest, EachRowShowsTheIconOfItsTypeAndEverySecondHasNoBackground) {
  ConsoleViewer& console = MakeConsole();
  Log::Info("plain");
  Log::Warning("careful");
  Log::Error("broken");
  RunFrames(1);
  const std::size_t n = console.items.size();
  ASSERT_GE(n, 3u);
  // Counts from the newest row, 1 being the last, because older messages may fill the rows above.
  auto icon = [&](std::size_t from_end) {
    return console.items[n - from_end]->FindChild("Image")->GetComponent<ui::UiImage>()->texture;
  };
  EXPECT_EQ(icon(3), console.logSprite);
  EXPECT_EQ(icon(2), console.warningSprite);
  EXPECT_EQ(icon(1), console.errorSprite);
  for (std::size_t k = 1; k <= 3; ++k) {
    // The zero-based number of the entry in the whole log. With 13 entries the newest is 12, which
    // is even and has no background; tying it to the entry and not the row keeps the stripes with
    // their messages as they scroll.
    const int entry = console.total_entries - static_cast<int>(k);
    EXPECT_EQ(console.items[n - k]->GetComponent<ui::UiImage>()->enabled(), entry % 2 == 1) << entry;
  }
}

TEST_F(ConsoleTest, MessagesOfOtherThreadsAreShownInOrderByTheNextUpdate) {
  ConsoleViewer& console = MakeConsole();
  std::thread worker([] { Log::Info("from a worker"); });
  // Joining before the main thread logs fixes the order of the two messages, so the rows can be
  // compared exactly.
  worker.join();
  Log::Info("from the main thread");
  // Read before any frame has run: the message must wait for the console's update. An empty
  // console passes as well.
  EXPECT_NE(Rows(console).empty() ? "" : Rows(console).back(), "from the main thread") << "not inside the log call";
  RunFrames(1);
  const std::vector<std::string> rows = Rows(console);
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[rows.size() - 2], "from a worker");
  EXPECT_EQ(rows.back(), "from the main thread");
}

TEST_F(ConsoleTest, ARowTemplateWithoutItsChildrenIsAnErrorSaidOnce) {
  ConsoleViewer& console = MakeConsole();
  // Breaks the template itself, so rows made from it later lack the child.
  console.rowTemplate->FindChild("Text")->Destroy();
  RunFrames(1);
  Log::Info("one");
  RunFrames(2);
  // The second message gives the console another chance to complain, and the count below must
  // still be one.
  Log::Info("two");
  RunFrames(2);
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_NE(Errors()[0].find("Row"), std::string::npos) << Errors()[0];
  EXPECT_NE(Errors()[0].find("\"Text\""), std::string::npos) << Errors()[0];
}

}  // namespace
}  // namespace quillmar::testing
