#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/mesh_builders.h"
#include "engine/render/render_fixture.h"

namespace quillmar {
namespace {

using testing::Describe;

// A white floor seen from straight above (the picture spans x and z from
// -2 to 2, +x to the right), a cube floating over its middle, and the main
// light falling at 45 degrees towards +x, so that the cube's shadow lies
// around x = 1 and the floor around x = -1 is in full light.
class ShadowTest : public testing::RenderTest {
 protected:
  static constexpr int kLitColumn = 16;     // x = -1
  static constexpr int kShadowColumn = 48;  // x = +1

  void SetUp() override {
    RenderTest::SetUp();
    camera_.projection = Projection::Orthographic;
    camera_.orthographic_size = 2;
    camera_.position = Vec3(0, 10, 0);
    camera_.rotation = glm::quatLookAtLH(Vec3(0, -1, 0), Vec3(0, 0, 1));
    Lighting& lighting = renderer_->lighting();
    lighting.ambient_mode = AmbientMode::Flat;
    lighting.ambient_color = Color(0.2f, 0.2f, 0.2f, 1);
    lighting.light_color = Color(0.8f, 0.8f, 0.8f, 1);
    lighting.light_direction = Vec3(1, -1, 0);
    lighting.shadow_map_size = 512;

    white_ = renderer_->NewMaterial("standard");
    floor_ = testing::Renderer(std::make_shared<const Mesh>(MakeBox(Vec3(4, 0.1f, 4))), white_,
                               glm::translate(Mat4(1), Vec3(0, -0.05f, 0)), 0);
    cube_ = testing::Renderer(std::make_shared<const Mesh>(MakeBox(Vec3(0.5f))), white_,
                              glm::translate(Mat4(1), Vec3(0, 1, 0)), 0);
    renderer_->Add(floor_);
    renderer_->Add(cube_);
  }

  struct Floor {
    int lit, shadow;
  };
  Floor Measure() {
    const Image image = Frame();
    return {image.At(kLitColumn, kSize / 2).g, image.At(kShadowColumn, kSize / 2).g};
  }

  std::shared_ptr<Material> white_;
  MeshRenderer floor_, cube_;
};

constexpr int kAmbientOnly = 51;  // 255 x 0.2
constexpr int kFullLight = 195;   // 255 x (0.2 + 0.8 cos 45 degrees)

TEST_F(ShadowTest, ACasterDarkensAReceiverUnlessAFlagOrTheLightSaysOtherwise) {
  const struct {
    const char* what;
    bool cast, receive, shadows, light;
    int lit, shadow;
  } cases[] = {
      {"both flags set", true, true, true, true, kFullLight, kAmbientOnly},
      {"the cube casts none", false, true, true, true, kFullLight, kFullLight},
      {"the floor receives none", true, false, true, true, kFullLight, kFullLight},
      {"shadows switched off", true, true, false, true, kFullLight, kFullLight},
      {"no light, no shadow to see", true, true, true, false, kAmbientOnly, kAmbientOnly},
  };
  for (const auto& c : cases) {
    cube_.shadows.cast = c.cast;
    floor_.shadows.receive = c.receive;
    renderer_->lighting().shadows = c.shadows;
    renderer_->lighting().light_enabled = c.light;
    const Floor floor = Measure();
    EXPECT_NEAR(floor.lit, c.lit, 3) << c.what;
    EXPECT_NEAR(floor.shadow, c.shadow, 3) << c.what;
  }
}

TEST_F(ShadowTest, InstancedDrawsCastWithTheirFlagsAndSeeThroughOnesCastNone) {
  renderer_->Remove(cube_);
  auto fade = renderer_->NewMaterial("fade");
  fade->set_color(Color(1, 1, 1, 0.5f));
  ShadowFlags flags;
  const Material* material = white_.get();
  renderer_->before_cull().Add([&](Camera& camera) {
    const Mat4 matrices[] = {cube_.local_to_world};
    renderer_->DrawMeshInstanced(camera, *cube_.mesh, 0, *material, matrices, 0, flags);
  });
  EXPECT_NEAR(Measure().shadow, kAmbientOnly, 3);
  EXPECT_EQ(renderer_->stats().shadow_casting_draws, 2) << "the floor and the cube";
  flags.cast = false;
  EXPECT_NEAR(Measure().shadow, kFullLight, 3);
  flags.cast = true;
  material = fade.get();
  EXPECT_NEAR(Measure().shadow, kFullLight, 3) << "a see-through cube";
}

// The floor does not shadow itself, though it is both caster and receiver,
// and the shadow of a lit face never falls on its own surface.
TEST_F(ShadowTest, SurfacesDoNotShadowThemselves) {
  renderer_->Remove(cube_);
  const Image image = Frame();
  for (int x = 4; x < kSize; x += 8) {
    for (int y = 4; y < kSize; y += 8) {
      ASSERT_NEAR(image.At(x, y).g, kFullLight, 3) << x << ", " << y << " " << Describe(image.At(x, y));
    }
  }
}

}  // namespace
}  // namespace quillmar
