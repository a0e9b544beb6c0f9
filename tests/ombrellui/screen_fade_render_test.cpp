// The desktop head's view drawn for real, headless: both controllers are
// seen, and the screen fade covers the view.

#include <cstdlib>
#include <filesystem>

#include "engine/render/render_backend.h"
#include "engine/render/render_components.h"
#include "engine/render/render_data.h"
#include "engine/render/renderer.h"
#include "ombrellui/desktop_simulator.h"
#include "ombrellui/vr_fixture.h"

namespace quillmar::testing {
namespace {

class ScreenFadeRenderTest : public EngineTest {
 protected:
  EngineOptions Options() override {
    EngineOptions options = EngineTest::Options();
    const char* root = std::getenv("QUILLMAR_TEST_DATA");
    options.data_root = std::filesystem::path(root ? root : "tests/data") / ".." / ".." / "data";
    return options;
  }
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

}  // namespace
}  // namespace quillmar::testing
