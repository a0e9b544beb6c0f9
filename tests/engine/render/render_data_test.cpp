/*
 * Checks that data files become materials, meshes, mesh renderers and cameras with the right
 * values, and that bad files fail with a message naming the place. The fixture registers the
 * render data with the engine before a test loads anything through resources(). The last two tests
 * go further: they instantiate templates, hand the engine a SceneRenderer, run one frame and read
 * pixels from the 32 x 32 window.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/engine.h"
#include "engine/render/render_components.h"
#include "engine/render/render_data.h"
#include "engine/render/render_fixture.h"
#include "engine/resources.h"

namespace quillmar {
namespace {

// Without the environment variable the path is relative, so the tests then have to start in the
// folder that holds tests/data.
std::string RenderTestData() {
  const char* root = std::getenv("QUILLMAR_TEST_DATA");
  return std::string(root != nullptr ? root : "tests/data") + "/render";
}

// Materials, textures, meshes and mesh renderers set from the scene data of
// tests/data/render.
class RenderDataTest : public ::testing::Test {
 protected:
  RenderDataTest()
      : engine_(EngineOptions{.data_root = RenderTestData(), .data_dir = {}, .audio = {.output = AudioOutput::Null}}),
        backend_(CreateHeadlessBackend({32, 32})),
        renderer_(*backend_) {
    RegisterRenderData(engine_, renderer_);
  }

  // The order matters: renderer_ is built on *backend_, so the backend comes first and is
  // destroyed after it.
  Engine engine_;
  std::unique_ptr<RenderBackend> backend_;
  Renderer renderer_;
};

TEST_F(RenderDataTest, AMaterialFileSetsTheShaderItsValuesAndItsDrawingState) {
  const auto red = engine_.resources().Load<Material>("materials/Red");
  EXPECT_EQ(red->shader()->name(), "unlit_color");
  EXPECT_EQ(red->color(), Color(1, 0, 0, 1)) << "a colour without alpha is opaque";
  EXPECT_EQ(red->render_queue(), 3025);
  EXPECT_EQ(red->blend(), BlendMode::Alpha);
  EXPECT_EQ(red->cull(), CullMode::Off);
  EXPECT_FALSE(red->depth_write());
  EXPECT_TRUE(red->depth_test()) << "the shader's default";
  EXPECT_EQ(red->properties().GetFloat("line_width"), 0.1f);
  EXPECT_EQ(red->properties().GetVector("tint"), Vec4(0, 1, 0, 1));
  // This compares pointers: a second load returns the same object, so a change made through one
  // holder is seen by the others.
  EXPECT_EQ(engine_.resources().Load<Material>("materials/Red"), red) << "loaded once";

  const auto checker = engine_.resources().Load<Material>("materials/Checker");
  const auto texture = checker->properties().GetTexture(property::kMainTexture);
  // Stops the test here when there is no texture, since the next line dereferences it.
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->width(), 4);
}

TEST_F(RenderDataTest, MeshFilesMakeGeneratedShapes) {
  const auto slab = engine_.resources().Load<Mesh>("meshes/Slab");
  EXPECT_EQ(slab->vertices().size(), 24u);
  // The far corner is half the size, so the slab measures 2 x 0.5 x 1.
  EXPECT_EQ(slab->bounds().max, Vec3(1, 0.25f, 0.5f));
  EXPECT_EQ(engine_.resources().Load<Mesh>("meshes/Quad")->vertices().size(), 4u);
}

TEST_F(RenderDataTest, BadFilesNameTheFileAndThePlace) {
  const struct {
    const char* path;
    const char* message;
  } cases[] = {
      {"materials/BadBlend", "materials/BadBlend.json: at blend: unknown value \"mixed\""},
      {"materials/BadShader", "materials/BadShader.json: at shader: unknown shader \"shiny\""},
      {"materials/BadField", "materials/BadField.json: at colour: unknown material field"},
      {"meshes/Cone", "meshes/Cone.json: at shape: unknown shape \"cone\""},
  };
  // Each message is looked for as a part of what(), so text such as a folder may stand before the
  // file name.
  for (const auto& bad : cases) {
    SCOPED_TRACE(bad.path);
    try {
      // The type asked for has to fit the file, so the folder in the path selects it.
      if (std::string(bad.path).starts_with("meshes/")) {
        engine_.resources().Load<Mesh>(bad.path);
      } else {
        engine_.resources().Load<Material>(bad.path);
      }
      // Reached only when the load returns. An exception other than DataError is not caught here
      // and fails the test as well.
      ADD_FAILURE() << "no error";
    } catch (const DataError& error) {
      EXPECT_NE(std::string(error.what()).find(bad.message), std::string::npos) << error.what();
    }
  }
}

// A template with a mesh renderer, instantiated and drawn by the engine's
// frame through the SceneRenderer.
TEST_F(RenderDataTest, ATemplatesMeshRendererDrawsWhereItIsInstantiated) {
  SceneRenderer scene_renderer(renderer_);
  engine_.set_renderer(&scene_renderer);
  SceneNode& eye = engine_.CreateNode("Camera");
  eye.set_position(Vec3(0, 0, -10));
  Camera& camera = eye.AddComponent<CameraComponent>().camera;
  camera.projection = Projection::Orthographic;
  // Half the height of the view: 2 units on 32 pixels make 16 pixels a unit.
  camera.orthographic_size = 1;
  camera.clear_color = Color(0, 0, 0, 1);

  SceneNode& quad = engine_.Instantiate(engine_.resources().LoadTemplate("templates/Red Quad"));
  quad.set_position(Vec3(-0.5f, 0, 0));
  const auto* drawn = quad.GetComponent<MeshRendererComponent>();
  ASSERT_NE(drawn, nullptr);
  EXPECT_FALSE(drawn->shadows.cast);
  EXPECT_TRUE(drawn->shadows.receive);
  EXPECT_EQ(drawn->material(), engine_.resources().Load<Material>("materials/Red"));

  engine_.RunFrame(SecondsToTicks(1.0 / 60));
  const Image image = backend_->ReadWindow(PixelFormat::Rgba8);
  // x = -0.5 falls on pixel (-0.5 + 1) x 16 = 8. The count of 8 x 8 below means that the
  // template's quad is half a unit wide and high.
  EXPECT_GT(image.At(8, 16).r, 200) << "left half";
  EXPECT_EQ(image.At(24, 16).r, 0);
  EXPECT_EQ(testing::CountNot(image, {0, 0, 0, 255}), 8 * 8);
  // scene_renderer ends with this test while engine_ lives on in the fixture, so the engine must
  // let go of the pointer first.
  engine_.set_renderer(nullptr);
}

// A camera set from a template, copied into its instance, draws the frame.
TEST_F(RenderDataTest, ATemplatesCameraDrawsWithItsSettings) {
  SceneRenderer scene_renderer(renderer_);
  engine_.set_renderer(&scene_renderer);
  SceneNode& eye = engine_.Instantiate(engine_.resources().LoadTemplate("templates/Orthographic Camera"));
  // Refers to the camera of the instance and not of the template, so the checks show that the
  // settings survived the copying.
  const Camera& camera = eye.GetComponent<CameraComponent>()->camera;
  EXPECT_EQ(camera.projection, Projection::Orthographic);
  EXPECT_EQ(camera.near_plane, 0.5f);
  EXPECT_EQ(camera.far_plane, 50.0f);
  // All 32 bits are set: the camera sees every layer.
  EXPECT_EQ(camera.culling_mask, 0xffffffffu);
  EXPECT_EQ(camera.depth, 2.0f);
  EXPECT_EQ(camera.target.kind, CameraTarget::Kind::Window);
  engine_.Instantiate(engine_.resources().LoadTemplate("templates/Red Quad")).set_position(Vec3(-0.5f, 0, 0));

  engine_.RunFrame(SecondsToTicks(1.0 / 60));
  const Image image = backend_->ReadWindow(PixelFormat::Rgba8);
  EXPECT_GT(image.At(8, 16).r, 200) << "the quad, seen through the orthographic view";
  // x = 24 is outside the quad, which covers columns 4 to 12, so the background shows.
  EXPECT_GT(image.At(24, 16).b, 200) << "the camera's clear colour";
  engine_.set_renderer(nullptr);

  // The bad value must be reported by loading the template alone, before anything is instantiated.
  try {
    engine_.resources().LoadTemplate("templates/Bad Camera");
    ADD_FAILURE() << "no error";
  } catch (const DataError& error) {
    EXPECT_NE(std::string(error.what()).find("target: expected one of Window, LeftEye, RightEye"), std::string::npos)
        << error.what();
  }
}

}  // namespace
}  // namespace quillmar
