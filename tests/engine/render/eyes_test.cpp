#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>
#include <memory>

#include "engine/render/mesh_builders.h"
#include "engine/render/render_fixture.h"

namespace quillmar {
namespace {

// A headset's two eyes: one scene drawn by two cameras into two eye images
// of the backend, each camera seeing it from its own place and getting its
// own per-camera draws.
TEST(EyesTest, TwoEyeCamerasDrawOneSceneIntoTheirOwnImages) {
  constexpr int kSize = 64;
  auto backend = CreateHeadlessBackend({kSize, kSize}, 2);
  ASSERT_EQ(backend->eye_count(), 2);
  EXPECT_EQ(backend->eye_size(1), (SurfaceSize{kSize, kSize}));
  Renderer renderer(*backend);

  Camera eyes[2];
  for (int eye = 0; eye < 2; ++eye) {
    eyes[eye].target = CameraTarget::Eye(eye);
    eyes[eye].position = Vec3(eye == 0 ? -0.3f : 0.3f, 0, 0);
    eyes[eye].clear_color = Color(0, 0, 0, 1);
    renderer.Add(eyes[eye]);
  }
  auto red = renderer.NewMaterial("unlit_color");
  red->set_color(Color(1, 0, 0, 1));
  const MeshRenderer shared = testing::Renderer(std::make_shared<const Mesh>(MakeQuad()), red,
                                                glm::translate(Mat4(1), Vec3(0, 0, 2)), 0);
  renderer.Add(shared);
  // A marker for the left eye alone, as a per-eye overlay would be.
  auto green = renderer.NewMaterial("unlit_color");
  green->set_color(Color(0, 1, 0, 1));
  const Mesh marker = MakeQuad();
  renderer.before_cull().Add([&](Camera& camera) {
    if (&camera == &eyes[0]) {
      renderer.DrawMesh(camera, marker, 0, *green, glm::translate(Mat4(1), Vec3(0, 0.5f, 2)), 0);
    }
  });

  renderer.RenderFrame();
  EXPECT_EQ(renderer.stats().cameras, 2);
  double red_x[2] = {0, 0};
  int greens[2] = {0, 0};
  for (int eye = 0; eye < 2; ++eye) {
    const Image image = backend->ReadEye(eye, PixelFormat::Rgba8);
    ASSERT_EQ(image.width(), kSize);
    int reds = 0;
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        const Pixel p = image.At(x, y);
        if (p.r > 200 && p.g < 50) {
          ++reds;
          red_x[eye] += x;
        }
        greens[eye] += p.g > 200 ? 1 : 0;
      }
    }
    ASSERT_GT(reds, 50) << "eye " << eye;
    red_x[eye] /= reds;
  }
  // The left eye sees the quad right of its centre, the right eye left of it.
  EXPECT_GT(red_x[0], kSize / 2.0 + 3);
  EXPECT_LT(red_x[1], kSize / 2.0 - 3);
  EXPECT_GT(greens[0], 50);
  EXPECT_EQ(greens[1], 0) << "the left eye's own draw stays out of the right eye";
  EXPECT_TRUE(backend->ReadEye(2, PixelFormat::Rgba8).empty());
}

}  // namespace
}  // namespace quillmar
