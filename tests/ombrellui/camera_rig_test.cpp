// The headset's camera rig as the data in data/CameraRigs builds it.

#include <array>
#include <cstdlib>
#include <filesystem>

#include "engine/data_error.h"
#include "engine/engine_fixture.h"
#include "engine/render/render_backend.h"
#include "engine/render/render_components.h"
#include "engine/render/render_data.h"
#include "engine/render/renderer.h"
#include "ombrellui/camera_rig.h"
#include "ombrellui/ombrell.h"
#include "ombrellui/vr_fixture.h"

namespace quillmar::testing {
namespace {

// Runs the engine on the game data, since the rig is read from a template there, and renders
// through a headless 16 by 16 backend. Render data and the rig's components are registered in
// SetUp(), before a test loads the template that uses them.
class CameraRigTest : public EngineTest {
 protected:
  EngineOptions Options() override { return WithGameData(EngineTest::Options()); }
  void SetUp() override {
    RegisterRenderData(engine(), renderer_);
    Ombrell::ResetForTests();
    Ombrell::SetEngine(engine());  // makes the rig's components known
  }
  // Ombrell's state is static: without the reset it would still refer to this test's engine when
  // the next test starts.
  void TearDown() override { Ombrell::ResetForTests(); }

  // Returns the builder component on the loaded template's own root node; nothing is built yet. A
  // template without one throws, which fails the test before a null pointer is used.
  const OVRCameraRigBuilder& Builder() {
    rig_template_ = engine().resources().LoadTemplate("CameraRigs/OVRCameraRig");
    const OVRCameraRigBuilder* builder = rig_template_.root->GetComponent<OVRCameraRigBuilder>();
    if (!builder) throw std::logic_error("no builder on the rig template");
    return *builder;
  }

  // Members are built in the order of declaration and destroyed in reverse, so the backend has to
  // stand before the renderer that refers to it.
  std::unique_ptr<RenderBackend> backend_ = CreateHeadlessBackend({16, 16});
  Renderer renderer_{*backend_};
  Template rig_template_;
};

TEST_F(CameraRigTest, TheTemplateBuildsTheRigWithItsEyeCameras) {
  std::array<CameraComponent*, 3> cameras{};
  SceneNode& rig = Builder().Build(engine(), cameras);

  EXPECT_EQ(rig.name(), "InteractionRigOVR");
  ASSERT_NE(rig.GetComponent<OVRCameraRig>(), nullptr);
  // Build() fills the cameras in this order: centre, left, right. The target checks below rely on
  // it, with cameras[1] on eye 0 and cameras[2] on eye 1.
  const char* anchors[3] = {"CenterEyeAnchor", "LeftEyeAnchor", "RightEyeAnchor"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(anchors[i]);
    ASSERT_NE(cameras[i], nullptr);
    EXPECT_EQ(cameras[i]->node().name(), anchors[i]);
    EXPECT_EQ(cameras[i]->node().parent()->name(), "TrackingSpace");
    EXPECT_EQ(cameras[i]->node().parent()->parent(), &rig);
    EXPECT_FLOAT_EQ(cameras[i]->camera.near_plane, 0.05f);
    EXPECT_FLOAT_EQ(cameras[i]->camera.far_plane, 1000.0f);
  }
  // The eyes draw into the headset's two eye images, the centre eye into the window.
  EXPECT_EQ(cameras[0]->camera.target.kind, CameraTarget::Kind::Window);
  EXPECT_EQ(cameras[1]->camera.target.kind, CameraTarget::Kind::Eye);
  EXPECT_EQ(cameras[1]->camera.target.eye, 0);
  EXPECT_EQ(cameras[2]->camera.target.kind, CameraTarget::Kind::Eye);
  EXPECT_EQ(cameras[2]->camera.target.eye, 1);

  // The rig's anchors, the hands among them, are its template's nodes.
  OVRCameraRig& parts = *rig.GetComponent<OVRCameraRig>();
  // EnsureAnchors() has to find the nodes that came with the template. If it made its own, the
  // centre anchor would not be the node of cameras[0], and TrackingSpace would have more than five
  // children.
  parts.EnsureAnchors();
  EXPECT_EQ(parts.centerEyeAnchor.get(), &cameras[0]->node());
  ASSERT_TRUE(parts.leftHandAnchor);
  EXPECT_EQ(parts.leftHandAnchor->parent(), parts.trackingSpace.get());
  EXPECT_EQ(rig.FindChild("TrackingSpace")->children().size(), 5u) << "no anchor made twice";

  // The rig outlives scene loads.
  EXPECT_THAT(engine().kept_scene().RootNodes(), ::testing::Contains(&rig));
}

TEST_F(CameraRigTest, ARigTemplateWithoutTheRigIsRefused) {
  OVRCameraRigBuilder builder;
  // This is the template that carries the builder itself. It loads without trouble but has no
  // OVRCameraRig, so the refusal comes from Build() and not from the loading.
  builder.interactionRigTemplate = engine().resources().LoadTemplate("CameraRigs/OVRCameraRig");
  std::array<CameraComponent*, 3> cameras{};
  try {
    builder.Build(engine(), cameras);
    FAIL() << "built a rig from a template without one";
  } catch (const DataError& error) {
    EXPECT_THAT(error.what(), ::testing::HasSubstr("no OVRCameraRig"));
  }
  // A builder whose template was not set at all has to fail with the same kind of error.
  OVRCameraRigBuilder empty;
  EXPECT_THROW(empty.Build(engine(), cameras), DataError);
}

}  // namespace
}  // namespace quillmar::testing
