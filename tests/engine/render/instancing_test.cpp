/*
 * Draws many copies of one cube through the instanced calls and checks both the pictures and the
 * draw statistics. The fixture lays the cubes out so that each one's centre falls on a known
 * pixel, which lets a test tell exactly which cube is absent. Draws are issued from before-cull
 * callbacks, either the renderer's or a single camera's, and the tests pin down the batch size,
 * the limit of one call, and which camera and frame a draw belongs to.
 */
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>
#include <vector>

#include "engine/render/mesh_builders.h"
#include "engine/render/render_fixture.h"

namespace quillmar {
namespace {

using testing::CountNot;
using testing::Describe;

// 1,001 cubes on a grid of 32 x 32 cells of 8 pixels, seen from the front
// by an orthographic camera on a 256 x 256 picture.
class InstancingTest : public testing::RenderTest {
 protected:
  static constexpr int kCubes = 1001;
  static constexpr int kPicture = 256;
  static constexpr int kGrid = 32;

  // Does not call the base SetUp, since it makes its own backend with a larger picture and its own
  // renderer.
  void SetUp() override {
    backend_ = CreateHeadlessBackend({kPicture, kPicture});
    renderer_ = std::make_unique<Renderer>(*backend_);
    camera_.clear_color = Color(0, 0, 0, 1);
    camera_.projection = Projection::Orthographic;
    // The orthographic size is half the height of the view, so 16 shows 32 units on 256 pixels: 8
    // pixels to a unit.
    camera_.orthographic_size = kGrid / 2.0f;
    camera_.position = Vec3(kGrid / 2.0f, kGrid / 2.0f, -10);
    renderer_->Add(camera_);
    cube_ = std::make_unique<Mesh>(MakeBox(Vec3(0.5f)));
    material_ = renderer_->NewMaterial("unlit_color");
    material_->set_color(Color(0, 1, 0, 1));
    for (int i = 0; i < kCubes; ++i) {
      matrices_.push_back(glm::translate(Mat4(1), CellCenter(i)));
    }
  }

  static Vec3 CellCenter(int i) {
    // Cells fill row by row from the bottom left: cube 33 is at (1.5, 1.5).
    return Vec3(static_cast<float>(i % kGrid) + 0.5f, static_cast<float>(i / kGrid) + 0.5f, 0);
  }
  // The pixel at the centre of cube i (rows run from the top).
  static std::pair<int, int> CenterPixel(int i) {
    // Cube 33 comes to (12, 12) in pixels from the bottom left. World y runs up and image rows run
    // down, so its row is 255 - 12 = 243.
    const Vec3 center = CellCenter(i) * (static_cast<float>(kPicture) / kGrid);
    return {static_cast<int>(center.x), kPicture - 1 - static_cast<int>(center.y)};
  }

  std::unique_ptr<Mesh> cube_;
  std::shared_ptr<Material> material_;
  std::vector<Mat4> matrices_;
};

TEST_F(InstancingTest, ThousandAndOneCubesDrawInThreeCallsAndAllShow) {
  renderer_->before_cull().Add([&](Camera& camera) {
    renderer_->DrawMeshInstancedBatches(camera, *cube_, 0, *material_, matrices_, 0);
  });
  const Image image = Frame();

  std::vector<int> calls;
  for (const DrawStats::Call& call : renderer_->stats().calls) calls.push_back(call.instances);
  EXPECT_EQ(calls, (std::vector<int>{500, 500, 1}));

  for (int i = 0; i < kCubes; ++i) {
    const auto [x, y] = CenterPixel(i);
    ASSERT_EQ(image.At(x, y), (Pixel{0, 255, 0, 255})) << "cube " << i << " at " << x << ", " << y;
  }
  // Between cubes, and in the free cells after the last one, the background.
  const auto [x0, y0] = CenterPixel(0);
  // Three pixels are 0.375 of a unit, past the cube's edge at 0.25 and short of the next cube.
  EXPECT_EQ(image.At(x0 + 3, y0), (Pixel{0, 0, 0, 255})) << Describe(image.At(x0 + 3, y0));
  // Index 1001 is the first cell without a cube: column 9 of row 31, the top row.
  const auto [x_free, y_free] = CenterPixel(kCubes);
  EXPECT_EQ(image.At(x_free, y_free), (Pixel{0, 0, 0, 255}));
}

TEST_F(InstancingTest, OneCallTakesAtMostFiveHundredMatrices) {
  EXPECT_THROW(renderer_->DrawMeshInstanced(camera_, *cube_, 0, *material_,
                                            std::span(matrices_).first(501), 0),
               DrawError);
  EXPECT_NO_THROW(renderer_->DrawMeshInstanced(camera_, *cube_, 0, *material_,
                                               std::span(matrices_).first(500), 0));
}

TEST_F(InstancingTest, DrawsIssuedForOneCameraShowOnlyInItsPicture) {
  RenderTarget other_target({kPicture, kPicture});
  Camera other;
  other.projection = camera_.projection;
  other.orthographic_size = camera_.orthographic_size;
  other.position = camera_.position;
  other.clear_color = Color(0, 0, 0, 1);
  other.target = CameraTarget::Offscreen(other_target);
  renderer_->Add(other);
  // Registered on this camera and not on the renderer, so the callback does not run for the other
  // one, which has the same view and would show the cubes in the same place.
  camera_.before_cull().Add([&](Camera& camera) {
    renderer_->DrawMeshInstanced(camera, *cube_, 0, *material_, std::span(matrices_).first(10), 0);
  });
  const Image main = Frame();
  const Image offscreen = other_target.Read(PixelFormat::Rgba8);
  const auto [x, y] = CenterPixel(0);
  EXPECT_EQ(main.At(x, y), (Pixel{0, 255, 0, 255}));
  EXPECT_EQ(offscreen.At(x, y), (Pixel{0, 0, 0, 255}));
  // Issued draws last one frame.
  renderer_->before_cull().Add([](Camera&) {});
  camera_.before_cull() = {};
  EXPECT_EQ(Frame().At(x, y), (Pixel{0, 0, 0, 255}));
  // The renderer belongs to the fixture and outlives this local camera and its target.
  renderer_->Remove(other);
}

}  // namespace
}  // namespace quillmar
