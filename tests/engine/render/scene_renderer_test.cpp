/*
 * Runs whole engine frames and checks that components on scene nodes end up in the picture:
 * meshes, the camera and particles. The fixture attaches a SceneRenderer to the engine, and
 * Frame() advances the engine by 1/60 second and reads back the window, so each call both draws
 * and lets time pass. Tests move or switch nodes between frames and look for red or for pixels
 * that are not black. In this view x maps to pixel (x + 1) x 32 and y to (1 - y) x 32.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/engine.h"
#include "engine/render/mesh_builders.h"
#include "engine/render/render_components.h"
#include "engine/render/render_fixture.h"

namespace quillmar {
namespace {

using testing::CountNot;

// An engine whose frames draw through a SceneRenderer into a 64 x 64
// headless picture, seen by a camera on a node: orthographic, from -z, the
// square (-1, -1) to (1, 1) filling the picture.
class SceneRendererTest : public ::testing::Test {
 protected:
  static constexpr int kSize = 64;

  SceneRendererTest()
      : engine_(EngineOptions{.data_root = "data", .data_dir = {}, .audio = {.output = AudioOutput::Null}}),
        backend_(CreateHeadlessBackend({kSize, kSize})),
        renderer_(*backend_),
        scene_renderer_(renderer_) {
    engine_.set_renderer(&scene_renderer_);
    SceneNode& eye = engine_.CreateNode("Camera");
    eye.set_position(Vec3(0, 0, -10));
    camera_ = &eye.AddComponent<CameraComponent>();
    camera_->camera.projection = Projection::Orthographic;
    camera_->camera.orthographic_size = 1;
    camera_->camera.clear_color = Color(0, 0, 0, 1);

    red_ = renderer_.NewMaterial("unlit_color");
    red_->set_color(Color(1, 0, 0, 1));
    quad_ = std::make_shared<const Mesh>(MakeQuad());
  }
  // Members are destroyed in reverse order, scene_renderer_ before engine_, so the engine must
  // drop its pointer while both still exist.
  ~SceneRendererTest() override { engine_.set_renderer(nullptr); }

  // A red half-size quad on a new node at `position`.
  MeshRendererComponent& AddQuad(SceneNode& node, Vec3 position) {
    node.set_local_position(position);
    // Half of the unit quad is 0.5 units, or 16 pixels a side.
    node.set_local_scale(Vec3(0.5f));
    auto& drawn = node.AddComponent<MeshRendererComponent>();
    drawn.mesh = quad_;
    drawn.materials = {red_};
    return drawn;
  }

  Image Frame() {
    engine_.RunFrame(SecondsToTicks(1.0 / 60));
    return backend_->ReadWindow(PixelFormat::Rgba8);
  }
  static bool RedAt(const Image& image, int x, int y) { return image.At(x, y).r > 200; }

  Engine engine_;
  std::unique_ptr<RenderBackend> backend_;
  Renderer renderer_;
  SceneRenderer scene_renderer_;
  // Points to the component added to the camera's node; the fixture does not own it.
  CameraComponent* camera_ = nullptr;
  std::shared_ptr<Material> red_;
  std::shared_ptr<const Mesh> quad_;
};

TEST_F(SceneRendererTest, AMeshShowsWhereItsNodeIsAndFollowsItsParent) {
  SceneNode& parent = engine_.CreateNode("Parent");
  SceneNode& child = parent.CreateChild("Quad");
  AddQuad(child, Vec3(0.5f, 0.5f, 0));
  Image image = Frame();
  // (0.5, 0.5) maps to pixel (48, 16), because rows count downwards from the top.
  EXPECT_TRUE(RedAt(image, 48, 16)) << "top right";
  EXPECT_FALSE(RedAt(image, 16, 48));
  EXPECT_EQ(CountNot(image, {0, 0, 0, 255}), 16 * 16);

  parent.set_local_position(Vec3(-1, -1, 0));  // the child now at (-0.5, -0.5)
  image = Frame();
  EXPECT_TRUE(RedAt(image, 16, 48)) << "bottom left";
  EXPECT_FALSE(RedAt(image, 48, 16));
}

TEST_F(SceneRendererTest, InactiveNodesDisabledComponentsAndHiddenLayersDrawNothing) {
  SceneNode& node = engine_.CreateNode("Quad");
  MeshRendererComponent& drawn = AddQuad(node, Vec3(0));
  // Shows first that the quad is visible; without this the zero counts below would prove nothing.
  ASSERT_GT(CountNot(Frame(), {0, 0, 0, 255}), 0);

  node.SetActive(false);
  EXPECT_EQ(CountNot(Frame(), {0, 0, 0, 255}), 0) << "inactive node";
  // Each switch is turned back before the next one is tried, so that an empty picture has a single
  // cause.
  node.SetActive(true);
  drawn.SetEnabled(false);
  EXPECT_EQ(CountNot(Frame(), {0, 0, 0, 255}), 0) << "disabled component";
  drawn.SetEnabled(true);
  node.set_layer(5);
  // Clears bit 5 only. The mask further down is the opposite, bit 5 alone, and shows that the
  // layer was the reason.
  camera_->camera.culling_mask = kAllLayers & ~(1u << 5);
  EXPECT_EQ(CountNot(Frame(), {0, 0, 0, 255}), 0) << "layer the camera does not see";
  camera_->camera.culling_mask = 1u << 5;
  EXPECT_GT(CountNot(Frame(), {0, 0, 0, 255}), 0) << "the camera sees only that layer";
}

TEST_F(SceneRendererTest, TheCameraFollowsItsNodeAndPerCameraDrawsReachIt) {
  SceneNode& node = engine_.CreateNode("Quad");
  AddQuad(node, Vec3(0));
  camera_->node().set_position(Vec3(0.5f, 0.5f, -10));  // the quad moves down left on screen
  int for_this_camera = 0;
  renderer_.before_cull().Add([&](Camera& camera) {
    // Compares addresses: the callback must receive the component's own Camera and not a copy, and
    // exactly once in the frame.
    if (&camera == &camera_->camera) ++for_this_camera;
  });
  const Image image = Frame();
  EXPECT_EQ(for_this_camera, 1);
  EXPECT_TRUE(RedAt(image, 16, 48));
  // The quad now covers columns 8 to 24 and rows 40 to 56, so the centre, where it was drawn
  // before the camera moved, is empty.
  EXPECT_FALSE(RedAt(image, 32, 32));
}

TEST_F(SceneRendererTest, ParticlesOfAnEmitterComponentShowAndAge) {
  SceneNode& node = engine_.CreateNode("Sparks");
  node.set_position(Vec3(0.5f, 0, 0));
  auto& sparks = node.AddComponent<ParticleEmitterComponent>();
  // Equal minimum and maximum leave nothing to chance. Without speed or gravity the particle stays
  // where it is emitted, and without fading its brightness can be checked.
  sparks.emitter.settings.speed_min = sparks.emitter.settings.speed_max = 0;
  sparks.emitter.settings.gravity = Vec3(0);
  sparks.emitter.settings.size_min = sparks.emitter.settings.size_max = 0.5f;
  sparks.emitter.settings.lifetime_min = sparks.emitter.settings.lifetime_max = 0.1f;
  sparks.emitter.settings.fade_out = false;
  auto material = renderer_.NewMaterial("particle");
  sparks.emitter.material = material;
  Frame();  // the component starts
  // Emit is called between frames, so the test gives the emitter its node's matrix itself; the
  // particle is then expected at x = 0.5, pixel 48.
  sparks.emitter.local_to_world = node.LocalToWorld();
  sparks.emitter.Emit(1, Vec3(0));
  // This frame takes about 0.017 s of the particle's 0.1 s, so it is still alive.
  const Image image = Frame();
  EXPECT_GT(image.At(48, 32).r, 200) << "the particle shows at its node";
  EXPECT_EQ(image.At(16, 32).r, 0);
  // Ten more frames make 11/60, about 0.18 s in all, well past the lifetime.
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_TRUE(sparks.emitter.particles().empty()) << "its life is over after 0.1 s of frames";
}

}  // namespace
}  // namespace quillmar
