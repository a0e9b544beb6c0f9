// The library's pictures drawn for real, headless: the desktop head's view
// with both controllers, the screen fade over it, and the debug lines.

#include <cstdlib>
#include <filesystem>

#include "engine/render/render_backend.h"
#include "engine/render/render_components.h"
#include "engine/render/render_data.h"
#include "engine/render/renderer.h"
#include "ombrellui/desktop_simulator.h"
#include "ombrellui/scripted_manager.h"
#include "ombrellui/timed.h"
#include "ombrellui/vr_fixture.h"

namespace quillmar::testing {
namespace {

class ScreenFadeRenderTest : public EngineTest {
 protected:
  EngineOptions Options() override { return WithGameData(EngineTest::Options()); }
  void TearDown() override { Ombrell::ResetForTests(); }
};

TEST_F(ScreenFadeRenderTest, AFadeToOpaqueRedCoversTheView) {
  std::unique_ptr<RenderBackend> backend = CreateHeadlessBackend({32, 32});
  Renderer renderer(*backend);
  RegisterRenderData(engine(), renderer);
  SceneRenderer scene_renderer(renderer);
  engine().set_renderer(&scene_renderer);
  Ombrell::ResetForTests();
  Ombrell::SetEngine(engine());
  Ombrell::SetVRManager(std::make_unique<DesktopVRManager>(engine()));
  ASSERT_EQ(Ombrell::GetControllers().size(), 2u);  // as the game starts the library
  // The fade runs on the library's clock: here a wall clock that follows the
  // test's frames.
  Timed::SetRealtimeSource([this] { return engine().clock().unscaled_time(); });
  Camera& eye = *Ombrell::GetAllCameras().at(0);
  eye.clear_color = Color(1, 1, 1, 1);

  RunFrames(1);
  const Image first = backend->ReadWindow(PixelFormat::Rgba8);
  EXPECT_EQ(first.At(16, 16), (Pixel{255, 255, 255, 255}));
  // Both simulated controllers are drawn, low left and low right.
  EXPECT_EQ(first.At(26, 26), (Pixel{26, 153, 51, 255}));
  EXPECT_EQ(first.At(5, 26), (Pixel{26, 153, 51, 255}));
  Ombrell::FadeToColor(Color(1, 0, 0, 1), 0.2f);
  RunFrames(1);  // half way from transparent black: (0.5, 0, 0) at alpha 0.5 over white
  const Pixel half = backend->ReadWindow(PixelFormat::Rgba8).At(16, 16);
  EXPECT_NEAR(half.r, 191, 3);
  EXPECT_NEAR(half.g, 128, 3);
  RunFrames(2);
  EXPECT_EQ(backend->ReadWindow(PixelFormat::Rgba8).At(16, 16), (Pixel{255, 0, 0, 255}));
  Ombrell::FadeToColor(Color(1, 0, 0, 0), 0.1f);
  RunFrames(2);
  EXPECT_EQ(backend->ReadWindow(PixelFormat::Rgba8).At(16, 16), (Pixel{255, 255, 255, 255})) << "faded out";
  engine().set_renderer(nullptr);
  Ombrell::ResetForTests();
}

// Draws a debug line from its Update, as game code does, while `color` is set
// (alpha 0: the line without a colour).
class LineDrawer : public SceneComponent {
 public:
  std::optional<Color> color;

 protected:
  void Update() override {
    if (!color) return;
    if (color->a == 0) {
      Ombrell::DrawLine(Vec3(-1, 0, 0), Vec3(1, 0, 0));
    } else {
      Ombrell::DrawLine(Vec3(-1, 0, 0), Vec3(1, 0, 0), *color);
    }
  }
};

TEST_F(ScreenFadeRenderTest, ADebugLineIsABoxSeenForOneFrame) {
  std::unique_ptr<RenderBackend> backend = CreateHeadlessBackend({32, 32});
  Renderer renderer(*backend);
  RegisterRenderData(engine(), renderer);
  SceneRenderer scene_renderer(renderer);
  engine().set_renderer(&scene_renderer);
  Ombrell::ResetForTests();
  Ombrell::SetEngine(engine());
  Ombrell::SetVRManager(std::make_unique<ScriptedVRManager>(engine()));
  ASSERT_EQ(Ombrell::GetControllers().size(), 2u);
  // 0.02 m across the picture: the line, 0.005 m thick, is a quarter of it.
  SceneNode& eye = engine().CreateNode("Camera");
  eye.set_position(Vec3(0, 0, -1));
  Camera& camera = eye.AddComponent<CameraComponent>().camera;
  camera.projection = Projection::Orthographic;
  camera.orthographic_size = 0.01f;
  camera.clear_color = Color(0, 0, 0, 1);
  LineDrawer& drawer = engine().CreateNode("Drawer").AddComponent<LineDrawer>();

  const Pixel black{0, 0, 0, 255};
  drawer.color = Color(1, 0, 0, 1);
  RunFrames(1);
  Image picture = backend->ReadWindow(PixelFormat::Rgba8);
  EXPECT_EQ(picture.At(4, 16), (Pixel{255, 0, 0, 255})) << "across the middle, in its colour";
  EXPECT_EQ(picture.At(4, 4), black);
  EXPECT_EQ(picture.At(4, 28), black);
  EXPECT_TRUE(Ombrell::FindPossiblyInactive("OmbrellUI drawings").GetComponentsInChildren<CollisionShape>(true).empty())
      << "a line has no collision";
  drawer.color = Color(0, 0, 0, 0);
  RunFrames(1);
  picture = backend->ReadWindow(PixelFormat::Rgba8);
  EXPECT_EQ(picture.At(4, 16), (Pixel{255, 255, 255, 255})) << "the new frame's line only, white";
  drawer.color.reset();
  RunFrames(1);
  EXPECT_EQ(backend->ReadWindow(PixelFormat::Rgba8).At(4, 16), black) << "gone once not drawn again";
  engine().set_renderer(nullptr);
  Ombrell::ResetForTests();
}

}  // namespace
}  // namespace quillmar::testing
