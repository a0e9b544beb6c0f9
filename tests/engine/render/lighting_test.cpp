/*
 * Draws a lit box or a bare sky headlessly and compares pixels read back with values worked out
 * from the light settings. SetUp gives a baseline of flat ambient 0.2 and a directional light of
 * 0.5. The tests then change lighting, material or camera state and draw again through Frame(),
 * mostly by way of Brightness(), whose results are checked to within 2 of 255 to allow for
 * rounding.
 */
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/mesh_builders.h"
#include "engine/render/render_fixture.h"

namespace quillmar {
namespace {

using testing::Describe;

// A white box whose front face (normal -z) fills the middle of the picture.
class LightingTest : public testing::RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    UseOrthographicView();
    box_.mesh = std::make_shared<const Mesh>(MakeBox(Vec3(1)));
    material_ = renderer_->NewMaterial("standard");
    box_.materials = {material_};
    renderer_->Add(box_);
    Lighting& lighting = renderer_->lighting();
    lighting.ambient_mode = AmbientMode::Flat;
    lighting.ambient_color = Color(0.2f, 0.2f, 0.2f, 1);
    lighting.light_color = Color(0.5f, 0.5f, 0.5f, 1);
    lighting.light_direction = Vec3(0, 0, 1);  // straight onto the front face
  }

  // The box spans pixels 16 to 48, so the centre lies on its front face. Lights and box are gray
  // here, so green stands for all three channels.
  int Brightness() { return Frame().At(kSize / 2, kSize / 2).g; }

  MeshRenderer box_;
  std::shared_ptr<Material> material_;
};

TEST_F(LightingTest, AmbientAndDirectionalIntensitiesScaleTheBrightness) {
  const struct {
    float ambient, light;
    int expected;  // 255 x (0.2 ambient + 0.5 light)
  } cases[] = {
      {0, 0, 0}, {1, 0, 51}, {2, 0, 102}, {0, 1, 128}, {0, 0.5f, 64}, {1, 1, 178}, {3, 2, 255},
  };
  // With 3 and 2 the sum is 0.6 + 1.0 = 1.6, which has to clamp at 255 instead of wrapping round.
  for (const auto& c : cases) {
    renderer_->lighting().ambient_intensity = c.ambient;
    renderer_->lighting().light_intensity = c.light;
    EXPECT_NEAR(Brightness(), c.expected, 2) << "ambient " << c.ambient << ", light " << c.light;
  }
}

TEST_F(LightingTest, LightFromBehindOrSwitchedOffLeavesTheAmbient) {
  // The light now travels towards -z and reaches the front face from behind. Its share must stop
  // at zero and not go negative, which leaves 255 x 0.2 = 51.
  renderer_->lighting().light_direction = Vec3(0, 0, -1);
  EXPECT_NEAR(Brightness(), 51, 2);
  // The light adds 255 x 0.5 x cos 45 degrees = 90. This vector is not of unit length, so a
  // product taken without normalising it would add 128.
  renderer_->lighting().light_direction = Vec3(0, -1, 1);  // 45 degrees
  EXPECT_NEAR(Brightness(), 51 + 90, 2);
  renderer_->lighting().light_enabled = false;
  EXPECT_NEAR(Brightness(), 51, 2);
}

TEST_F(LightingTest, AmbientFromTheSkyTakesItsHorizonForUprightFaces) {
  auto sky = renderer_->NewMaterial("sky");
  sky->properties().SetColor("zenith_color", Color(0, 0, 1, 1));
  sky->properties().SetColor("horizon_color", Color(0.4f, 0.4f, 0.4f, 1));
  sky->properties().SetColor("ground_color", Color(0, 0, 0, 1));
  renderer_->set_sky(sky);
  renderer_->lighting().ambient_mode = AmbientMode::Sky;
  // With the light out, only the sky's ambient is left: 0.4 x 255 = 102, which cannot be mistaken
  // for the 51 of the flat colour.
  renderer_->lighting().light_intensity = 0;
  EXPECT_NEAR(Brightness(), 102, 2);
}

TEST_F(LightingTest, GrayedVariantDrawsGray) {
  material_->set_color(Color(1, 0, 0, 1));
  material_->set_shader(renderer_->shaders().Get("standard_grayed"));
  const Pixel pixel = Frame().At(kSize / 2, kSize / 2);
  EXPECT_EQ(pixel.r, pixel.g) << Describe(pixel);
  EXPECT_EQ(pixel.g, pixel.b) << Describe(pixel);
  // Black would also pass the two equalities, so this makes sure that the face is lit.
  EXPECT_GT(pixel.r, 60) << Describe(pixel);
}

TEST_F(LightingTest, SkyFillsTheBackgroundWithThePassthroughAlpha) {
  auto sky = renderer_->NewMaterial("sky");
  sky->properties().SetColor("zenith_color", Color(0, 0, 1, 1));
  sky->properties().SetColor("horizon_color", Color(1, 1, 1, 1));
  sky->properties().SetColor("ground_color", Color(0, 1, 0, 1));
  renderer_->set_sky(sky);
  // A perspective camera looking at the horizon: sky above, ground below.
  camera_.projection = Projection::Perspective;
  camera_.field_of_view = 90;
  camera_.position = Vec3(0, 0, -10);
  camera_.clear = ClearMode::Sky;
  renderer_->Remove(box_);
  const Image image = Frame();
  // Row 0 is the top of the picture. With a 90 degree view it looks about 45 degrees up, where
  // some of the white horizon may mix in, so the test compares channels and not exact colours.
  const Pixel top = image.At(kSize / 2, 0);
  const Pixel bottom = image.At(kSize / 2, kSize - 1);
  EXPECT_GT(top.b, top.r + 60) << Describe(top);
  EXPECT_GT(bottom.g, bottom.r + 60) << Describe(bottom);
  EXPECT_EQ(top.a, 255);
  renderer_->globals().SetFloat("MBackgroundAlphaForPassthrough", 0.25f);
  // 0.25 x 255 = 63.75, read back as 64.
  EXPECT_NEAR(Frame().At(kSize / 2, 0).a, 64, 1);
}

}  // namespace
}  // namespace quillmar
