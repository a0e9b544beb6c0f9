/*
 * Checks which objects a camera shows, depending on its culling mask, on the renderers' visibility
 * and on whether the camera is enabled. Each test changes those settings between frames, draws
 * again and reduces the picture to three flags, one for each quad. Two quads are registered
 * renderers that stay until removed; the third is issued anew by a callback for whichever camera
 * is about to be culled.
 */
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/mesh_builders.h"
#include "engine/render/render_fixture.h"

namespace quillmar {
namespace {

// Three quads side by side: a renderer on layer 0, a renderer on layer 10
// and a draw issued before culling on layer 29.
class LayersTest : public testing::RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    UseOrthographicView();
    quad_ = std::make_shared<const Mesh>(MakeQuad());
    auto white = renderer_->NewMaterial("unlit_color");
    left_.mesh = quad_;
    left_.materials = {white};
    left_.local_to_world = Placed(-0.6f);
    left_.layer = 0;
    middle_.mesh = quad_;
    middle_.materials = {white};
    middle_.local_to_world = Placed(0.0f);
    middle_.layer = 10;
    renderer_->Add(left_);
    renderer_->Add(middle_);
    issued_material_ = white;
    // Passes on the camera it is given, so a second camera gets the layer 29 quad too and its own
    // mask decides whether it shows.
    renderer_->before_cull().Add([this](Camera& camera) {
      renderer_->DrawMesh(camera, *quad_, 0, *issued_material_, Placed(0.6f), 29);
    });
  }

  static Mat4 Placed(float x) {
    // Scaling is applied first and the move second, so x stays in world units and is not shrunk by
    // 0.4.
    return glm::translate(Mat4(1), Vec3(x, 0, 0)) * glm::scale(Mat4(1), Vec3(0.4f));
  }

  // Which of the three quads show, from left to right.
  std::array<bool, 3> Shown(const Image& image) {
    const auto lit = [&](float world_x) {
      // The view runs from -1 to 1 across the picture, so -0.6 falls at 0.2 of the width, 0 at the
      // middle and 0.6 at 0.8.
      const int x = static_cast<int>((world_x + 1.0f) * 0.5f * kSize);
      return image.At(x, kSize / 2).r > 128;
    };
    return {lit(-0.6f), lit(0.0f), lit(0.6f)};
  }

  std::shared_ptr<const Mesh> quad_;
  std::shared_ptr<Material> issued_material_;
  MeshRenderer left_, middle_;
};

TEST_F(LayersTest, CullingMaskHidesWhatItLeavesOut) {
  const struct {
    uint32_t mask;
    std::array<bool, 3> shown;
  } cases[] = {
      {kAllLayers, {true, true, true}},
      {1u << 0, {true, false, false}},
      {1u << 10, {false, true, false}},
      {1u << 29, {false, false, true}},
      {kAllLayers & 0x9fffffffu, {true, true, false}},  // layers 29 and 30 cleared
      {0, {false, false, false}},
  };
  for (const auto& c : cases) {
    camera_.culling_mask = c.mask;
    EXPECT_EQ(Shown(Frame()), c.shown) << "mask " << std::hex << c.mask;
  }
}

TEST_F(LayersTest, HiddenAndRemovedRenderersDrawNothing) {
  middle_.visible = false;
  EXPECT_EQ(Shown(Frame()), (std::array<bool, 3>{true, false, true}));
  // The middle quad is still hidden from the step before, so only the issued draw is left.
  renderer_->Remove(left_);
  EXPECT_EQ(Shown(Frame()), (std::array<bool, 3>{false, false, true}));
}

TEST_F(LayersTest, EachCameraSeesItsOwnLayers) {
  RenderTarget target({kSize, kSize});
  Camera second;
  second.projection = camera_.projection;
  second.orthographic_size = camera_.orthographic_size;
  second.position = camera_.position;
  second.clear_color = Color(0, 0, 0, 1);
  second.culling_mask = 1u << 10;
  second.target = CameraTarget::Offscreen(target);
  renderer_->Add(second);
  camera_.culling_mask = 1u << 0;
  EXPECT_EQ(Shown(Frame()), (std::array<bool, 3>{true, false, false}));
  EXPECT_EQ(Shown(target.Read(PixelFormat::Rgb8)), (std::array<bool, 3>{false, true, false}));
  // A disabled camera draws only on request.
  second.enabled = false;
  // The new mask makes a wrongly drawn frame visible: had Frame drawn the disabled camera, its
  // target would show the right quad instead of still holding the middle one.
  second.culling_mask = 1u << 29;
  Frame();
  EXPECT_EQ(Shown(target.Read(PixelFormat::Rgb8)), (std::array<bool, 3>{false, true, false}));
  // An explicit Render draws the camera although it is disabled, and the before-cull callback runs
  // for it too, since the issued quad shows.
  renderer_->Render(second);
  EXPECT_EQ(Shown(target.Read(PixelFormat::Rgb8)), (std::array<bool, 3>{false, false, true}));
  // The camera and its target are locals, while the renderer lives on in the fixture.
  renderer_->Remove(second);
}

}  // namespace
}  // namespace quillmar
