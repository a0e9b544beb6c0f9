// The headset manager against a stand-in runtime that the OpenXR loader finds
// and negotiates with as with a real one: start-up, the session's life, the
// two eyes drawn into the runtime's images, the layers of each frame,
// controllers, vibration, passthrough and the display's colour space.

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <stdexcept>

#include "apps/child_process.h"
#include "apps/virtual_display.h"
#include "engine/engine_fixture.h"
#include "engine/render/mesh_builders.h"
#include "engine/render/render_components.h"
#include "engine/render/render_data.h"
#include "engine/render/renderer.h"
#include "fake_runtime.h"
#include "stand_in_harness.h"
#include "ombrellui/controller.h"
#include "ombrellui/desktop_simulator.h"
#include "ombrellui/headset_backend.h"
#include "ombrellui/ombrell.h"
#include "ombrellui/vr_fixture.h"
#include "ombrellui/openxr_manager.h"
#include "ombrellui/vr_choice.h"

// The system's OpenXR loader keeps its record of each instance after
// xrDestroyInstance (it lets go of the pointer without deleting it): about
// 1.5 KB per instance, which LeakSanitizer would report in every test here.
extern "C" const char* __lsan_default_suppressions() { return "leak:libopenxr_loader.so\n"; }

namespace quillmar::testing {

// Where the windows stay reachable until the program ends: closing one
// unloads Mesa's GLX driver, which leaks a little on the way out.
std::vector<std::unique_ptr<RenderBackend>>* windows_kept_open = nullptr;

namespace {

namespace fake = fake_openxr;
using Manager = Ombrell_OculusVRManager;

constexpr int kEyeSize = 128;

// The loader takes its runtime from the manifest XR_RUNTIME_JSON names; the
// OpenXR project's validation layer watches every call on the way and
// writes what it finds to a file.
class StandInRuntime {
 public:
  StandInRuntime() {
    const std::string stem = "quillmar_fake_openxr_" + std::to_string(getpid()) + "_" + std::to_string(++made_);
    manifest_ = std::filesystem::temp_directory_path() / (stem + ".json");
    validation_ = std::filesystem::temp_directory_path() / (stem + "_validation.txt");
    fake::WriteManifest(manifest_);
    setenv("XR_RUNTIME_JSON", manifest_.c_str(), 1);
    SetEnvironment(fake::ValidationEnvironment(validation_));
    fake::Reset();
  }
  ~StandInRuntime() {
    unsetenv("XR_RUNTIME_JSON");
    fake::DisableValidation();
    std::filesystem::remove(manifest_);
    std::filesystem::remove(validation_);
  }
  std::vector<std::string> ValidationMessages(bool with_gaps = false) const {
    return fake::ValidationMessages(validation_, with_gaps);
  }

 private:
  static inline int made_ = 0;
  std::filesystem::path manifest_, validation_;
};

// The headset's session shares the desktop window's OpenGL context, a GLX
// one on a virtual X display, as on a PC headset; the display lasts as long
// as the program.
RenderBackend& SmallWindow() {
  static const VirtualDisplay display("320x240x24");
  if (!display.started()) throw std::runtime_error("Xvfb did not start");
  SetEnvironment(display.Environment());
  if (windows_kept_open == nullptr) windows_kept_open = new std::vector<std::unique_ptr<RenderBackend>>();
  WindowOptions options;
  options.title = "Quillmar headset test";
  options.size = {32, 32};
  options.vsync = false;
  windows_kept_open->push_back(CreateWindowBackend(options));
  return *windows_kept_open->back();
}

class OpenXrSessionTest : public EngineTest {
 protected:
  EngineOptions Options() override { return WithGameData(EngineTest::Options()); }
  void SetUp() override {
    if (!Installed("Xvfb")) GTEST_SKIP() << "Xvfb is not installed (package xvfb)";
    if (!fake::ValidationLayerInstalled()) GTEST_SKIP() << fake::kValidationLayerMissing;
    runtime_.emplace();
    desktop_ = &SmallWindow();
    display_.emplace(*desktop_);
    renderer_.emplace(*display_);
    scene_renderer_.emplace(*renderer_);
    fake::config().eye_width = fake::config().eye_height = kEyeSize;
    RegisterRenderData(engine(), *renderer_);
    engine().set_renderer(&*scene_renderer_);
    Ombrell::ResetForTests();
    Ombrell::SetEngine(engine());
  }
  void TearDown() override {
    if (!runtime_) return;
    Ombrell::ResetForTests();
    engine().set_renderer(nullptr);
    // Every call was valid, to the layer and to the runtime.
    EXPECT_THAT(runtime_->ValidationMessages(), ::testing::IsEmpty());
    EXPECT_THAT(fake::errors(), ::testing::IsEmpty());
    EXPECT_EQ(fake::session_binding(), expected_binding_);
  }

  // Frames showing the room are refused by the validation layer of this
  // OpenXR version (a known gap): a test that submits them runs without it.
  void WithoutValidationForPassthroughFrames() { fake::DisableValidation(); }

  // The manager Ombrell picks on its own, the game's display given.
  Manager* Start() {
    Ombrell::SetManagerFactory(MakeVrManagerFactory(VrChoice{}, false, &*display_));
    auto* manager = dynamic_cast<Manager*>(&Ombrell::GetOmbrellVRManager());
    if (manager) {
      Ombrell::GetControllers();  // as the game starts the library
    } else {
      Manager::Attempt attempt;
      Manager::TryCreate(engine(), &attempt, &*display_);
      ADD_FAILURE() << "no headset: " << attempt.detail;
    }
    return manager;
  }

  // A red post straight ahead of the head, `distance` metres away.
  void AddPost(float distance) {
    SceneNode& post = engine().CreateNode("post");
    post.set_position(Vec3(0, 1.6f, distance));
    auto& drawn = post.AddComponent<MeshRendererComponent>();
    drawn.mesh = std::make_shared<const Mesh>(MakeBox(Vec3(0.01f, 2, 0.01f)));
    auto red = renderer_->NewMaterial("unlit_color");
    red->set_color(Color(1, 0, 0, 1));
    drawn.materials = {red};
  }

  // The picture in the image a swapchain released last, rows from the bottom.
  static std::vector<uint8_t> ReleasedPicture(XrSwapchain swapchain) {
    std::vector<uint8_t> pixels(static_cast<std::size_t>(kEyeSize * kEyeSize * 4));
    glBindTexture(GL_TEXTURE_2D, fake::released_texture(swapchain));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return pixels;
  }
  // The middle column of the red in the picture's middle row; -1 when none.
  static double RedColumn(const std::vector<uint8_t>& pixels) {
    const int row = kEyeSize / 2;
    int first = -1, last = -1;
    for (int x = 0; x < kEyeSize; ++x) {
      const uint8_t* p = &pixels[static_cast<std::size_t>((row * kEyeSize + x) * 4)];
      if (p[0] > 200 && p[1] < 60 && p[2] < 60) {
        if (first < 0) first = x;
        last = x;
      }
    }
    return first < 0 ? -1 : (first + last) / 2.0;
  }

  static int CountCalls(const std::string& name) {
    return static_cast<int>(std::count(fake::calls().begin(), fake::calls().end(), name));
  }
  // The position of the last call of that name; -1 when none.
  static int LastCall(const std::string& name) {
    const auto& calls = fake::calls();
    for (int i = static_cast<int>(calls.size()) - 1; i >= 0; --i) {
      if (calls[static_cast<std::size_t>(i)] == name) return i;
    }
    return -1;
  }

  std::optional<StandInRuntime> runtime_;
  std::string expected_binding_ = "GLX";
  RenderBackend* desktop_ = nullptr;
  std::optional<HeadsetBackend> display_;
  std::optional<Renderer> renderer_;
  std::optional<SceneRenderer> scene_renderer_;
};

// Headless, the session shares an EGL context (XR_MNDX_egl_enable). The
// validation layer of this OpenXR version refuses that binding as a stranger
// in the session's chain, its own gap: the stand-in, which checks the
// binding against the context current, takes the same call without the
// layer.
class OpenXrEglSessionTest : public EngineTest {
 protected:
  EngineOptions Options() override { return WithGameData(EngineTest::Options()); }
  void SetUp() override {
    if (!fake::ValidationLayerInstalled()) GTEST_SKIP() << fake::kValidationLayerMissing;
    runtime_.emplace();
    RegisterRenderData(engine(), renderer_);
    Ombrell::ResetForTests();
    Ombrell::SetEngine(engine());
  }
  void TearDown() override { Ombrell::ResetForTests(); }

  std::optional<StandInRuntime> runtime_;
  std::unique_ptr<RenderBackend> desktop_ = CreateHeadlessBackend({32, 32});
  HeadsetBackend display_{*desktop_};
  Renderer renderer_{display_};
};

TEST_F(OpenXrEglSessionTest, TheLayersOnlyReportIsItsGapForTheEglBinding) {
  Manager::Attempt attempt;
  EXPECT_EQ(Manager::TryCreate(engine(), &attempt, &display_), nullptr);
  EXPECT_EQ(attempt.detail, "xrCreateSession failed: XR_ERROR_VALIDATION_FAILURE");
  EXPECT_EQ(std::count(fake::calls().begin(), fake::calls().end(), "xrCreateSession"), 0) << "refused by the layer";
  EXPECT_THAT(runtime_->ValidationMessages(), ::testing::IsEmpty()) << "nothing but the gap";
  EXPECT_EQ(fake::FirstLines(runtime_->ValidationMessages(true)), fake::KnownGapsOf("xrCreateSession")) << "the gap is still there; once a layer knows the EGL binding, headless tests can run under it";

  fake::DisableValidation();
  ASSERT_NE(Manager::TryCreate(engine(), &attempt, &display_), nullptr) << attempt.detail;
  EXPECT_EQ(fake::session_binding(), "EGL");
  EXPECT_THAT(fake::errors(), ::testing::IsEmpty());
}

TEST_F(OpenXrSessionTest, StartsTheSessionAndDrawsBothEyesIntoTheRuntimesImages) {
  AddPost(0.5f);
  Manager* manager = Start();
  ASSERT_NE(manager, nullptr) << "the headset manager, not the fallback";
  EXPECT_GT(CountCalls("xrNegotiateLoaderRuntimeInterface"), 0) << "found through the loader";
  EXPECT_FALSE(manager->session_running()) << "the runtime has not said READY yet";

  RunFrames(1);
  EXPECT_TRUE(manager->session_running());
  // One frame, in the order the runtime expects.
  std::vector<int> order;
  for (const char* call : {"xrBeginSession", "xrWaitFrame", "xrBeginFrame", "xrLocateViews", "xrAcquireSwapchainImage",
                           "xrWaitSwapchainImage", "xrReleaseSwapchainImage", "xrEndFrame"}) {
    order.push_back(LastCall(call));
    EXPECT_GE(order.back(), 0) << call;
  }
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << ::testing::PrintToString(fake::calls());

  ASSERT_EQ(fake::frames().size(), 1u);
  const fake::SubmittedFrame& frame = fake::frames().back();
  EXPECT_EQ(frame.layers, (std::vector<XrStructureType>{XR_TYPE_COMPOSITION_LAYER_PROJECTION}));
  ASSERT_EQ(frame.swapchains.size(), 2u) << "a view per eye";
  EXPECT_NE(frame.swapchains[0], frame.swapchains[1]);
  for (int eye = 0; eye < 2; ++eye) {
    EXPECT_EQ(frame.rects[eye].extent.width, kEyeSize);
    EXPECT_EQ(frame.rects[eye].extent.height, kEyeSize);
    EXPECT_EQ(fake::swapchain_format(frame.swapchains[eye]), GL_SRGB8_ALPHA8) << "sRGB preferred to the first offered";
  }
  EXPECT_NEAR(frame.poses[1].position.x - frame.poses[0].position.x, 0.064f, 1e-5f);

  // The post is in both pictures, to the right of the middle for the left
  // eye and to the left for the right one, by the eye's offset in the view:
  // 0.032 m at 0.5 m over the half-width tan(0.7) of the view.
  const double shift = 0.032 / 0.5 / std::tan(0.7) * (kEyeSize / 2.0);
  const double middle = (kEyeSize - 1) / 2.0;
  const double left = RedColumn(ReleasedPicture(frame.swapchains[0]));
  const double right = RedColumn(ReleasedPicture(frame.swapchains[1]));
  EXPECT_NEAR(left, middle + shift, 1.5);
  EXPECT_NEAR(right, middle - shift, 1.5);

  // The head and hands stand where the runtime sees them, in the engine's
  // left-handed world (OpenXR's -z ahead is the engine's +z).
  EXPECT_NEAR(Ombrell::GetHeadTransform()->position().y, 1.6f, 1e-5f);
  const Vec3 right_hand = Ombrell::GetControllers()[1]->node().position();
  EXPECT_NEAR(right_hand.x, 0.2f, 1e-5f);
  EXPECT_NEAR(right_hand.z, 0.4f, 1e-5f);
  EXPECT_THAT(Errors(), ::testing::IsEmpty());
}

TEST_F(OpenXrSessionTest, AFrameTheRuntimeWillNotShowIsEndedWithoutLayers) {
  WithoutValidationForPassthroughFrames();
  Manager* manager = Start();
  ASSERT_NE(manager, nullptr);
  RunFrames(1);
  fake::config().should_render = false;
  const int acquired = CountCalls("xrAcquireSwapchainImage");
  RunFrames(2);
  ASSERT_EQ(fake::frames().size(), 3u);
  EXPECT_TRUE(fake::frames()[1].layers.empty());
  EXPECT_TRUE(fake::frames()[2].layers.empty());
  EXPECT_EQ(CountCalls("xrAcquireSwapchainImage"), acquired) << "no image taken for a frame not shown";
  EXPECT_EQ(manager->SetPassthrough(true), true);
  RunFrames(1);
  EXPECT_TRUE(fake::frames().back().layers.empty()) << "not even the room";

  fake::config().should_render = true;
  RunFrames(1);
  EXPECT_EQ(fake::frames().back().layers.size(), 2u);
}

TEST_F(OpenXrSessionTest, StoppingEndsTheSessionAndExitingTearsItDownInReverseOrder) {
  WithoutValidationForPassthroughFrames();
  Manager* manager = Start();
  ASSERT_NE(manager, nullptr);
  ASSERT_TRUE(manager->SetPassthrough(true));
  RunFrames(2);
  ASSERT_TRUE(manager->session_running());

  fake::AnnounceState(XR_SESSION_STATE_STOPPING);
  const int waited = CountCalls("xrWaitFrame");
  RunFrames(2);
  EXPECT_FALSE(manager->session_running());
  EXPECT_EQ(CountCalls("xrEndSession"), 1);
  EXPECT_EQ(CountCalls("xrWaitFrame"), waited) << "no frames once stopped";

  fake::AnnounceState(XR_SESSION_STATE_EXITING);
  EXPECT_FALSE(manager->BeginFrame()) << "the game is told to leave";
  EXPECT_TRUE(manager->exit_requested());
  EXPECT_EQ(CountCalls("xrDestroySession"), 1);
  EXPECT_EQ(CountCalls("xrEndSession"), 1) << "not ended twice";
  RunFrames(1);  // the engine's frame goes on without the headset
  Ombrell::ResetForTests();

  // Everything destroyed, the latest made first.
  std::vector<uint64_t> made, destroyed;
  for (const fake::ObjectEvent& event : fake::objects()) {
    if (event.kind == "action") continue;  // they go with their action set
    (event.created ? made : destroyed).push_back(event.id);
  }
  std::reverse(made.begin(), made.end());
  EXPECT_EQ(destroyed, made);
  EXPECT_EQ(fake::objects().back().kind, "instance");
  EXPECT_THAT(Errors(), ::testing::IsEmpty());
}

TEST_F(OpenXrSessionTest, ControllerButtonsAndVibrationGoThroughTheRuntimesActions) {
  Manager* manager = Start();
  ASSERT_NE(manager, nullptr);
  RunFrames(1);
  Controller& left = *Ombrell::GetControllers()[0];
  Controller& right = *Ombrell::GetControllers()[1];
  const std::string L = "/user/hand/left", R = "/user/hand/right";

  struct Case {
    float trigger, grip, stylus;
    bool primary, secondary;
    bool trigger_pressed, grip_pressed, stylus_pressed;
  };
  for (const Case& c : {Case{0.6f, 0.8f, 0.001f, false, false, false, false, false},
                        Case{0.61f, 0.81f, 0.002f, true, false, true, true, true},
                        Case{1, 1, 1, false, true, true, true, true}}) {
    SCOPED_TRACE(c.trigger);
    fake::SetFloat("trigger", L, c.trigger);
    fake::SetFloat("grip", L, c.grip);
    fake::SetFloat("stylus", L, c.stylus);
    fake::SetBoolean("primary", L, c.primary);
    fake::SetBoolean("secondary", L, c.secondary);
    fake::SetVector("thumbstick", L, {0.5f, -0.25f});
    ControllerState state;
    ASSERT_TRUE(manager->UpdateControllerState(left, state));
    EXPECT_FLOAT_EQ(state.trigger_variable_pressure, c.trigger);
    EXPECT_EQ(state.trigger_pressed, c.trigger_pressed);
    EXPECT_EQ(state.grip_pressed, c.grip_pressed);
    EXPECT_EQ(state.stylus_pressed, c.stylus_pressed);
    EXPECT_EQ(state.touchpad_pressed, c.primary);
    EXPECT_EQ(state.menu_pressed, c.secondary);
    EXPECT_FALSE(state.touchpad_touched);
    EXPECT_EQ(state.touchpad_or_joystick_position, Vec2(0.5f, -0.25f));
    ControllerState other;
    ASSERT_TRUE(manager->UpdateControllerState(right, other));
    EXPECT_FALSE(other.trigger_pressed) << "the other hand is untouched";
  }

  manager->HapticPulse(right, 200);
  manager->HapticPulse(left, 5000);
  ASSERT_EQ(fake::vibrations().size(), 2u);
  EXPECT_EQ(fake::vibrations()[0].hand, R);
  EXPECT_FLOAT_EQ(fake::vibrations()[0].amplitude, 0.25f);
  EXPECT_EQ(fake::vibrations()[0].duration, 20'000'000);
  EXPECT_EQ(fake::vibrations()[1].hand, L);
  EXPECT_FLOAT_EQ(fake::vibrations()[1].amplitude, 1.0f);

  Vec2 area;
  EXPECT_TRUE(Ombrell::TryGetPlayAreaSize(area));
  EXPECT_EQ(area, Vec2(3.0f, 2.5f));
}

TEST_F(OpenXrSessionTest, PassthroughGoesUnderTheSceneOnlyWhileSwitchedOn) {
  WithoutValidationForPassthroughFrames();
  Manager* manager = Start();
  ASSERT_NE(manager, nullptr);
  ASSERT_TRUE(manager->passthrough_offered());
  RunFrames(1);
  EXPECT_EQ(CountCalls("xrCreatePassthroughFB"), 0) << "made when first wanted";

  EXPECT_TRUE(manager->SetPassthrough(true));
  RunFrames(1);
  const fake::SubmittedFrame& on = fake::frames().back();
  ASSERT_EQ(on.layers, (std::vector<XrStructureType>{XR_TYPE_COMPOSITION_LAYER_PASSTHROUGH_FB,
                                                      XR_TYPE_COMPOSITION_LAYER_PROJECTION}));
  EXPECT_TRUE(on.layer_flags[1] & XR_COMPOSITION_LAYER_BLEND_TEXTURE_SOURCE_ALPHA_BIT) << "the scene by its alpha";
  EXPECT_EQ(Ombrell::GetAllCameras()[1]->clear_color.a, 0.0f) << "the eyes clear to the room";
  EXPECT_EQ(CountCalls("xrPassthroughStartFB"), 0) << "made running";
  EXPECT_EQ(CountCalls("xrPassthroughLayerResumeFB"), 0);

  EXPECT_FALSE(manager->SetPassthrough(false));
  RunFrames(1);
  EXPECT_EQ(fake::frames().back().layers, (std::vector<XrStructureType>{XR_TYPE_COMPOSITION_LAYER_PROJECTION}));
  EXPECT_EQ(fake::frames().back().layer_flags[0], 0u);
  EXPECT_EQ(Ombrell::GetAllCameras()[1]->clear_color.a, 1.0f);
  EXPECT_EQ(CountCalls("xrPassthroughPauseFB"), 1);
  EXPECT_EQ(CountCalls("xrPassthroughLayerPauseFB"), 1);

  EXPECT_TRUE(manager->SetPassthrough(true));
  RunFrames(1);
  EXPECT_EQ(fake::frames().back().layers.size(), 2u);
  EXPECT_EQ(CountCalls("xrCreatePassthroughFB"), 1) << "made once";
  EXPECT_EQ(CountCalls("xrPassthroughStartFB"), 1) << "started again";
  EXPECT_EQ(CountCalls("xrPassthroughLayerResumeFB"), 1);
}

TEST_F(OpenXrSessionTest, TheLayersOnlyReportOfAFrameShowingTheRoomIsItsGap) {
  Manager* manager = Start();
  ASSERT_NE(manager, nullptr);
  ASSERT_TRUE(manager->SetPassthrough(true));
  RunFrames(1);
  EXPECT_TRUE(fake::frames().empty()) << "refused by the layer";
  EXPECT_THAT(runtime_->ValidationMessages(), ::testing::IsEmpty()) << "nothing but the gap";
  EXPECT_EQ(fake::FirstLines(runtime_->ValidationMessages(true)), fake::KnownGapsOf("xrEndFrame"))
      << "the gap is still there; once a layer takes the passthrough layer, its tests can run under it";
}

TEST_F(OpenXrSessionTest, WithoutPassthroughOnOfferTheSwitchStaysOff) {
  fake::config().offer_passthrough = false;
  Manager* manager = Start();
  ASSERT_NE(manager, nullptr);
  EXPECT_FALSE(manager->passthrough_offered());
  EXPECT_FALSE(manager->SetPassthrough(true));
  RunFrames(1);
  EXPECT_EQ(fake::frames().back().layers, (std::vector<XrStructureType>{XR_TYPE_COMPOSITION_LAYER_PROJECTION}));
}

TEST_F(OpenXrSessionTest, TheDisplaysColourSpaceFollowsTheHeadset) {
  struct Case {
    const char* name;
    XrColorSpaceFB native;
    XrColorSpaceFB chosen;
  };
  for (const Case& c : {Case{"Oculus Quest", XR_COLOR_SPACE_QUEST_FB, XR_COLOR_SPACE_REC2020_FB},
                        Case{"Oculus Quest", XR_COLOR_SPACE_REC2020_FB, XR_COLOR_SPACE_REC2020_FB},  // over the link
                        Case{"Oculus Quest2", XR_COLOR_SPACE_REC2020_FB, XR_COLOR_SPACE_REC709_FB},
                        Case{"Meta Quest 3", XR_COLOR_SPACE_REC2020_FB, XR_COLOR_SPACE_REC709_FB}}) {
    SCOPED_TRACE(c.name);
    Ombrell::ResetForTests();
    Ombrell::SetEngine(engine());
    fake::Reset();
    fake::config().eye_width = fake::config().eye_height = kEyeSize;
    fake::config().system_name = c.name;
    fake::config().native_color_space = c.native;
    ASSERT_NE(Start(), nullptr);
    EXPECT_EQ(fake::color_space_set(), c.chosen);
  }
}

TEST_F(OpenXrSessionTest, TheLibrarysControllerModelStandsInForTheRuntimes) {
  ASSERT_NE(Start(), nullptr);
  Controller& left = *Ombrell::GetControllers()[0];
  SceneNode* model = left.node().FindChild("Model");
  ASSERT_NE(model, nullptr);
  EXPECT_NE(model->GetComponent<MeshRendererComponent>(), nullptr);
  EXPECT_TRUE(model->active_self());
  Ombrell::TrySetDefaultCtrlModelActive(left, false);
  EXPECT_FALSE(model->active_self());
  Ombrell::TrySetDefaultCtrlModelActive(left, true);
  EXPECT_TRUE(model->active_self());
}

TEST_F(OpenXrSessionTest, ALostSessionIsTornDownAndTheFrameGoesOn) {
  Manager* manager = Start();
  ASSERT_NE(manager, nullptr);
  RunFrames(1);
  fake::AnnounceState(XR_SESSION_STATE_LOSS_PENDING);
  RunFrames(1);
  EXPECT_TRUE(manager->exit_requested());
  EXPECT_EQ(CountCalls("xrDestroySession"), 1);
  EXPECT_EQ(CountCalls("xrDestroySwapchain"), 2);
  const std::size_t frames = fake::frames().size();
  RunFrames(2);  // drawn on the desktop alone
  EXPECT_EQ(fake::frames().size(), frames);
  EXPECT_FALSE(display_->attached());
}

TEST_F(OpenXrSessionTest, AnotherVendorsHeadsetIsRefusedByName) {
  fake::config().system_name = "Valve Index";
  Ombrell::SetManagerFactory(MakeVrManagerFactory(VrChoice{}, false, &*display_));
  EXPECT_EQ(dynamic_cast<Manager*>(&Ombrell::GetOmbrellVRManager()), nullptr);
  EXPECT_THAT(Errors(), ::testing::ElementsAre("Headset device name unsupported: Valve Index"));
  EXPECT_EQ(CountCalls("xrCreateSession"), 0);
  EXPECT_EQ(fake::objects().back().kind, "instance");
  EXPECT_FALSE(fake::objects().back().created) << "the instance is let go";
  expected_binding_ = "";
}

// A runtime that offers no OpenGL binding, or refuses the session: the game
// is told why in one line, every object of the runtime's is let go, and the
// choice's fallback takes over (the desktop simulator beside a display when
// the game picks, the missing headset when the headset was asked for).
TEST_F(OpenXrSessionTest, WithoutOpenGlOrASessionTheChoicesFallbackTakesOverInOneLine) {
  struct Case {
    const char* what;
    bool offer_opengl;
    XrResult refusal;
    VrChoice::Kind choice;
    std::string line;
    bool desktop;
  };
  const std::string no_opengl = "OpenXR headset not available: the runtime offers no OpenGL";
  const std::string refused = "OpenXR headset not available: xrCreateSession failed: XR_ERROR_LIMIT_REACHED";
  const Case cases[] = {
      {"no OpenGL, the game picks", false, XR_SUCCESS, VrChoice::Kind::Auto, no_opengl, true},
      {"no OpenGL, the headset asked for", false, XR_SUCCESS, VrChoice::Kind::OpenXr, no_opengl, false},
      {"session refused, the game picks", true, XR_ERROR_LIMIT_REACHED, VrChoice::Kind::Auto, refused, true},
      {"session refused, the headset asked for", true, XR_ERROR_LIMIT_REACHED, VrChoice::Kind::OpenXr, refused, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Ombrell::ResetForTests();
    fake::Reset();
    fake::config().offer_opengl = c.offer_opengl;
    fake::config().session_refusal = c.refusal;
    Ombrell::SetEngine(engine());
    const std::size_t logged = Messages().size();
    Ombrell::SetManagerFactory(MakeVrManagerFactory(VrChoice{c.choice, {}}, true, &*display_));
    OmbrellVRManager& manager = Ombrell::GetOmbrellVRManager();
    EXPECT_EQ(dynamic_cast<DesktopVRManager*>(&manager) != nullptr, c.desktop);
    EXPECT_EQ(Ombrell::GetStartupErrorMessage().has_value(), !c.desktop);
    std::vector<std::string> lines;
    for (std::size_t i = logged; i < Messages().size(); ++i) {
      if (Messages()[i].type != LogType::Log) lines.push_back(Messages()[i].text);
    }
    EXPECT_THAT(lines, ::testing::ElementsAre(c.line));
    std::set<uint64_t> alive;
    for (const fake::ObjectEvent& event : fake::objects()) {
      if (event.created) alive.insert(event.id);
      else alive.erase(event.id);
    }
    EXPECT_THAT(alive, ::testing::IsEmpty()) << "everything made is let go";
    EXPECT_EQ(fake::errors(), c.refusal == XR_SUCCESS ? std::vector<std::string>{}
                                                      : std::vector<std::string>{"xrCreateSession XR_ERROR_LIMIT_REACHED"});
  }
  fake::Reset();  // the refusal was expected
  expected_binding_ = "";
}

}  // namespace
}  // namespace quillmar::testing
