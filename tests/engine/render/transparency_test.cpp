#include <gtest/gtest.h>

#include "engine/render/mesh_builders.h"
#include "engine/render/render_fixture.h"

namespace quillmar {
namespace {

using testing::Describe;
using testing::Near;

class TransparencyTest : public testing::RenderTest {};

TEST_F(TransparencyTest, FadeMaterialBlendsOverAnOpaqueQuad) {
  UseOrthographicView();
  const Mesh quad = MakeQuad();
  auto red = renderer_->NewMaterial("unlit_color");
  red->set_color(Color(1, 0, 0, 1));
  auto blue = renderer_->NewMaterial("unlit_color");
  blue->set_color(Color(0, 0, 1, 0.5f));
  blue->set_blend(BlendMode::Alpha);
  blue->set_render_queue(kQueueTransparent);
  blue->set_depth_write(false);
  // The transparent quad is issued first and nearer: it still draws after
  // the opaque one.
  renderer_->before_cull().Add([&](Camera& camera) {
    renderer_->DrawMesh(camera, quad, 0, *blue, glm::translate(Mat4(1), Vec3(0.25f, 0, -1)), 0);
    renderer_->DrawMesh(camera, quad, 0, *red, Mat4(1), 0);
  });
  const Image image = Frame();
  // The red quad covers x from -0.5 to 0.5, the half-blue one 0.25 further
  // right, in pixels 16..47 and 24..55 of 64.
  const struct {
    int x;
    Pixel expected;
  } cases[] = {
      {20, {255, 0, 0, 255}},  // red alone
      {40, {128, 0, 128, 255}},  // blue blended over red
      {52, {0, 0, 128, 255}},    // blue over the black background
      {5, {0, 0, 0, 255}},       // nothing
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(Near(image.At(c.x, 32), c.expected)) << "x " << c.x << ": " << Describe(image.At(c.x, 32));
  }
}

}  // namespace
}  // namespace quillmar
