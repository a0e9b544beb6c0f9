/*
 * Checks the frame clock, node lookup by path, the fallback manager without a headset, debug
 * lines, screen fades and the texels of component colours. The scene tests share a fixture that
 * gives Ombrell an engine but no VR manager; tests that need controllers or a clock that follows
 * the frames install a ScriptedVRManager and step it with RunFrames(). Timed and Ombrell keep
 * static state, so the tests that change it reset it around their work.
 */
#include <stdexcept>
#include <utility>

#include "engine/render/camera.h"
#include "ombrellui/missing_manager.h"
#include "ombrellui/screen_fade.h"
#include "ombrellui/timed.h"
#include "ombrellui/vr_fixture.h"

namespace quillmar::testing {
namespace {

using ::testing::HasSubstr;

// The time is sampled once per frame: moving the wall clock from 10 to 11 shows only after the
// frame counter has moved too.
TEST(TimedTest, OneTimePerFrameAndTimeArithmetic) {
  Timed::ResetForTests();
  int64_t frame = 1;
  Timed::SetFrameCounter([&] { return frame; });
  double wall = 10;
  Timed::SetRealtimeSource([&] { return wall; });
  const Timed::Time first = Timed::time();
  wall = 11;
  EXPECT_EQ(Timed::time(), first) << "same frame, same time";
  ++frame;
  EXPECT_EQ(Timed::time(), Timed::Time(11));
  // Drops the two lambdas, which refer to locals of this test, and brings back the real clock read
  // at the end.
  Timed::ResetForTests();

  const Timed::Time t(1.75);
  // 1.75 * 2 = 3.5, and 3.5 modulo 1 leaves 0.5. The next line gives -3.5 and -0.5, as std::fmod
  // does.
  EXPECT_FLOAT_EQ(t.MultiplyModulo(2, 1), 0.5f);
  EXPECT_FLOAT_EQ(Timed::Time(-1.75).MultiplyModulo(2, 1), -0.5f) << "sign of the dividend";
  EXPECT_FLOAT_EQ(Timed::Time(3) - Timed::Time(1.5), 1.5f);
  EXPECT_EQ(t + 0.25, Timed::Time(2));
  EXPECT_EQ(Timed::Time::Max(t, Timed::Time::Zero), t);
  EXPECT_LT(Timed::Time::NegativeInfinity, t);
  EXPECT_TRUE(Timed::Time::PositiveInfinity > t);
  // The real clock moves on.
  const double a = Timed::realtimeSinceStartup();
  EXPECT_GE(Timed::realtimeSinceStartup(), a);
}

// Resets Ombrell before and after each test because its engine and manager are static. No manager
// is set here, so a test that asks for one without installing it gets the fallback.
class OmbrellSceneTest : public EngineTest {
 protected:
  void SetUp() override {
    Ombrell::ResetForTests();
    Ombrell::SetEngine(engine());
  }
  void TearDown() override { Ombrell::ResetForTests(); }
};

TEST_F(OmbrellSceneTest, FindPossiblyInactiveSkipsEmptyPartsAndFindsInactiveNodes) {
  SceneNode& root = engine().CreateNode("Panels");
  SceneNode& settings = root.CreateChild("Settings");
  SceneNode& label = settings.CreateChild("Label");
  // Switches off a node in the middle of the path: the lookup must still find it and pass through
  // it to Label.
  settings.SetActive(false);
  EXPECT_EQ(&Ombrell::FindPossiblyInactive("Panels/Settings/Label"), &label);
  // Splitting this path at the slashes gives empty parts at the start, in the middle and at the
  // end, which are skipped. "//" further down has nothing but empty parts, names no node and is an
  // error.
  EXPECT_EQ(&Ombrell::FindPossiblyInactive("/Panels//Settings/"), &settings);
  SceneNode& kept = engine().CreateNode("Kept");
  // A kept node survives scene loads, and the lookup has to reach it as well as the nodes of the
  // loaded scene.
  kept.KeepAcrossSceneLoads();
  EXPECT_EQ(&Ombrell::FindPossiblyInactive("Kept"), &kept);
  try {
    Ombrell::FindPossiblyInactive("Panels/Missing");
    FAIL() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_THAT(error.what(), HasSubstr("'Panels/Missing'"));
  }
  EXPECT_THROW(Ombrell::FindPossiblyInactive("//"), std::runtime_error);
  EXPECT_EQ(Ombrell::FindPossiblyInactiveObjectsOfType<Target>().size(), 0u);
  label.AddComponent<Target>();
  EXPECT_EQ(Ombrell::FindPossiblyInactiveObjectsOfType<Target>().size(), 1u);
}

// With no manager installed, asking for one yields Ombrell_MissingManager. It has no controllers
// or play area, and one node named "MissingVR" serves as both head and camera rig, so callers
// still get a transform.
TEST_F(OmbrellSceneTest, WithoutAHeadsetTheMissingManagerExplains) {
  OmbrellVRManager& manager = Ombrell::GetOmbrellVRManager();
  EXPECT_NE(dynamic_cast<Ombrell_MissingManager*>(&manager), nullptr);
  EXPECT_EQ(Ombrell::GetStartupErrorMessage(),
            "No compatible VR headset detected.\n\nConnect it now and restart this program to try again.");
  EXPECT_TRUE(Ombrell::GetControllers().empty());
  EXPECT_EQ(Ombrell::GetHeadTransform()->name(), "MissingVR");
  EXPECT_EQ(Ombrell::GetHeadTransform(), Ombrell::GetCameraRigTransform());
  Vec2 size;
  EXPECT_FALSE(Ombrell::TryGetPlayAreaSize(size));
  // Trackers can still be registered, and the frame runs without controllers.
  Target& target = engine().CreateNode("t").AddComponent<Target>();
  ControllerTracker& tracker = Controller::GlobalTracker(target);
  Controller::GlobalTracker(engine().CreateNode("u").AddComponent<Target>());
  EXPECT_EQ(&Controller::GlobalTracker(target), &tracker) << "the registration is not forgotten";
  RunFrames(2);
  Ombrell::FadeToColor(Color(0, 0, 0, 1), 1);  // nothing to fade
}

TEST_F(OmbrellSceneTest, DebugLinesLastOneFrame) {
  Ombrell::SetVRManager(std::make_unique<ScriptedVRManager>(engine()));
  ASSERT_EQ(Ombrell::GetControllers().size(), 2u);
  RunFrames(1);
  Ombrell::DrawLine(Vec3(0), Vec3(0, 0, 2));
  SceneNode& drawings = Ombrell::FindPossiblyInactive("OmbrellUI drawings");
  ASSERT_EQ(drawings.children().size(), 1u);
  // The line runs from z = 0 to z = 2, so its node sits at the midpoint, z = 1, and is stretched
  // to length 2 along z with a thickness of 0.005.
  EXPECT_THAT(drawings.children()[0]->position(), Near(Vec3(0, 0, 1)));
  EXPECT_THAT(drawings.children()[0]->lossy_scale(), Near(Vec3(0.005f, 0.005f, 2)));
  RunFrames(1);  // drawn in this frame's picture
  EXPECT_EQ(&Ombrell::FindPossiblyInactive("OmbrellUI drawings"), &drawings);
  // Drawn between frames, the line lives through the next frame and is removed in the one after,
  // together with the node that held it.
  RunFrames(1);
  EXPECT_THROW(Ombrell::FindPossiblyInactive("OmbrellUI drawings"), std::runtime_error);

  // Drawn by a controller handler, after the poses: it is in that frame's
  // picture and gone at the next poses, like the line above.
  Target& tool = engine().CreateNode("tool").AddComponent<Target>();
  bool draw = true;
  Controller::GlobalTracker(tool).onControllersUpdate.Add([&](std::span<Controller* const>) {
    // The handler runs in each frame, but exchange() lets it draw in the first one only. A second
    // line would bring the drawings back and hide whether the first had gone.
    if (std::exchange(draw, false)) Ombrell::DrawLine(Vec3(0), Vec3(1, 0, 0));
  });
  RunFrames(1);
  SceneNode& handler_drawings = Ombrell::FindPossiblyInactive("OmbrellUI drawings");
  ASSERT_EQ(handler_drawings.children().size(), 1u);
  // A Ref turns false once its node is destroyed, so it can be tested after the next frame, when a
  // plain pointer would dangle.
  const Ref<SceneNode> handler_line = handler_drawings.children()[0].get();
  EXPECT_FALSE(handler_line->being_destroyed()) << "drawn in this frame's picture";
  RunFrames(1);
  EXPECT_FALSE(handler_line) << "a line lasts one frame";
}

// A frame lasts 0.1 s, so a fade of 0.4 s gains a quarter per frame. The steps add up to 1, 3, 4
// and 7 frames, which gives 0.25, 0.75, 1 and still 1: time past the end does not overshoot.
TEST_F(OmbrellSceneTest, ScreenFadeColoursOverTime) {
  Ombrell::SetVRManager(std::make_unique<ScriptedVRManager>(engine()));  // the clock follows the frames
  Camera left, right;
  ManualScreenFade fade;
  RunFrames(1);  // now 0.1 s
  fade.FadeToColor({&left, &right}, Color(1, 0, 0, 1), 0.4f);
  // The fade does its work in the cameras' before-cull callbacks. Both cameras call it in the same
  // frame, which must neither advance the colour twice nor add a second draw to a camera.
  auto cull_both = [&] {
    left.before_cull().Invoke(left);
    right.before_cull().Invoke(right);
  };
  struct Step {
    int frames;
    Color expected;
  };
  for (const Step& step : {Step{1, Color(0.25f, 0, 0, 0.25f)}, Step{2, Color(0.75f, 0, 0, 0.75f)},
                           Step{1, Color(1, 0, 0, 1)}, Step{3, Color(1, 0, 0, 1)}}) {
    RunFrames(step.frames);
    cull_both();
    EXPECT_THAT(fade.current_color(), Near(step.expected));
    EXPECT_EQ(left.after_transparent().size(), 1u) << "drawn once per camera";
    EXPECT_EQ(right.after_transparent().size(), 1u);
  }
  EXPECT_TRUE(fade.running()) << "an opaque fade stays drawn";

  // Starts from the opaque colour reached above: after one of two frames alpha is 0.5, after the
  // second it is 0. The fade then takes its draws off both cameras.
  fade.FadeToColor({&left, &right}, Color(1, 0, 0, 0), 0.2f);
  RunFrames(1);
  cull_both();
  EXPECT_THAT(fade.current_color(), Near(Color(1, 0, 0, 0.5f)));
  RunFrames(1);
  cull_both();
  EXPECT_FALSE(fade.running()) << "a transparent target ends the fade";
  EXPECT_TRUE(left.after_transparent().empty());
  EXPECT_TRUE(right.after_transparent().empty());
}

TEST(ComponentColorsTest, ChannelsAreClampedAndRoundedHalfToEven) {
  ComponentColors colors;
  // Channels are clamped to 0..1 before they are scaled to bytes, so 2 becomes 255 and -1 becomes
  // 0. Setting index 3 leaves 16 texels, and the untouched ones are opaque black.
  colors.SetComponentColor(3, Color(0.5f, 2, -1, 1));
  ASSERT_EQ(colors.cols.size(), 16u);
  EXPECT_TRUE(colors.modified);
  EXPECT_EQ(colors.cols[3], (ComponentColors::Texel{128, 255, 0, 255}));  // 127.5 rounds to even 128
  EXPECT_EQ(colors.cols[0], (ComponentColors::Texel{0, 0, 0, 255}));
  colors.modified = false;
  // Differs from the first colour as floats but gives the same bytes after clamping, so modified
  // must stay false: the comparison is made on the texels.
  colors.SetComponentColor(3, Color(0.5f, 1, 0, 1));
  EXPECT_FALSE(colors.modified) << "the same colour changes nothing";
}

}  // namespace
}  // namespace quillmar::testing
